/*
 * Turns Python arguments into the values the sort and the sweeps take, raising ValueError or
 * TypeError for what it refuses. Both k_of and threads_of go through clamped_index, which
 * saturates where a plain conversion would overflow. interruptible() gives the poll that ends a
 * sweep by throwing Interrupted, which without_gil in the header turns back into the pending
 * Python exception.
 */
#include "Convert.h"

#include <stdexcept>

namespace setsort::python {

Kernel kernel_of(const std::optional<std::string>& name, Kernel chosen) {
    if (!name) return chosen;
    const std::optional<Kernel> kernel = kernel_named(*name);
    if (!kernel || !kernel_supported(*kernel)) {
        throw py::value_error("kernel must be one of " + supported_kernel_names() + " (setsort.kernels()) or None, not '" +
                              *name + "'");
    }
    return *kernel;
}

long long clamped_index(const py::handle& value, long long low, long long high, const char* what) {
    // bool is a subclass of int, so without this test True would pass PyNumber_Index and act as 1.
    if (PyBool_Check(value.ptr()) || py::isinstance(value, py::module_::import("numpy").attr("bool_"))) {
        throw py::type_error(std::string(what) + " must be an integer, not a bool");
    }
    const py::object index = py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr()));
    if (!index) throw py::error_already_set();
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
    // An int too big for long long sets overflow to its sign rather than raising: 10**30 given as
    // k returns high, INT_MAX.
    if (overflow != 0) return overflow < 0 ? low : high;
    // -1 is also a valid value, so only a pending error makes it a failure.
    if (v == -1 && PyErr_Occurred()) throw py::error_already_set();
    return v < low ? low : v > high ? high : v;
}

int k_of(const py::handle& k) { return static_cast<int>(clamped_index(k, 1, INT_MAX, "k")); }

int threads_of(const py::handle& threads) {
    // The whole long long range is let through so that a negative count reaches the check below
    // instead of being clamped to 0.
    const long long t = clamped_index(threads, LLONG_MIN, LLONG_MAX, "threads");
    if (t < 0) throw py::value_error("threads must be 0 (every core) or more, not " + std::to_string(t));
    return static_cast<int>(std::min<long long>(t, 1 << 20));
}

std::function<void()> interruptible() {
    return [] {
        const py::gil_scoped_acquire gil;
        if (PyErr_CheckSignals() != 0) throw Interrupted{};
    };
}

std::vector<int> values_of(const py::array_t<int, py::array::c_style>& values) {
    return std::vector<int>(values.data(), values.data() + values.size());
}

Shape shape_of(const std::string& shape) {
    const std::optional<Shape> named = shape_named(shape);
    if (!named) throw py::value_error("shape must be one of random, ascending, descending, few-distinct, "
                                      "nearly-sorted, organ-pipe or sawtooth, not '" + shape + "'");
    return *named;
}

SavedRun run_of_document(const std::string& document) {
    try {
        return run_from_json(document);
    } catch (const std::invalid_argument& e) {
        throw py::value_error(e.what());
    }
}

}  // namespace setsort::python

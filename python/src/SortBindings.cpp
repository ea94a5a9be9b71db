// The sort's bindings: the counted hybrid sort of an array in place (int32
// on the kernels, any other integer or float dtype on the generic sort),
// its counts, what a random order would give, and the split tree's depths
// and exact counts.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Bindings.h"
#include "Convert.h"
#include "SortingRegistry.h"
#include "setsort/analysis.h"
#include "setsort/hybrid_sort.h"
#include "setsort/values.h"

namespace setsort::python {

namespace {

// What the in-place sort accepts, for messages.
constexpr const char* accepted =
    "hybrid_sort sorts a one-dimensional, C-contiguous, writable array of integers or floats (int8 to int64, "
    "uint8 to uint64, float32 or float64) in place";

// True when dtype is one the sorts take: the integers of 8 to 64 bits,
// signed or not, and float32 and float64, in this machine's byte order.
bool sortable_dtype(const py::dtype& dtype) {
    const char kind = dtype.kind();
    const auto size = dtype.itemsize();
    const bool native = dtype.byteorder() != '>' && dtype.byteorder() != '<';
    if ((kind == 'i' || kind == 'u') && (size == 1 || size == 2 || size == 4 || size == 8)) return native || size == 1;
    return kind == 'f' && (size == 4 || size == 8) && native;
}

// A dtype as plain values, to dispatch on without the GIL.
struct TypeCode {
    char kind;
    py::ssize_t size;
};

TypeCode type_code(const py::dtype& dtype) { return {dtype.kind(), dtype.itemsize()}; }

// Calls body with a null pointer of the C++ type a dtype's code names (one
// that sortable_dtype takes). Touches no Python object.
template <class Body>
auto with_value_type(TypeCode code, Body&& body) {
    const char kind = code.kind;
    switch (code.size) {
        case 1: return kind == 'i' ? body(static_cast<std::int8_t*>(nullptr)) : body(static_cast<std::uint8_t*>(nullptr));
        case 2: return kind == 'i' ? body(static_cast<std::int16_t*>(nullptr)) : body(static_cast<std::uint16_t*>(nullptr));
        case 4:
            if (kind == 'f') return body(static_cast<float*>(nullptr));
            return kind == 'i' ? body(static_cast<std::int32_t*>(nullptr)) : body(static_cast<std::uint32_t*>(nullptr));
        default:
            if (kind == 'f') return body(static_cast<double*>(nullptr));
            return kind == 'i' ? body(static_cast<std::int64_t*>(nullptr)) : body(static_cast<std::uint64_t*>(nullptr));
    }
}

// The array a, checked to be what hybrid_sort sorts in place.
py::array checked_array(const py::handle& a) {
    if (!py::isinstance<py::array>(a)) {
        throw py::type_error(std::string(accepted) + "; got " + std::string(py::str(py::type::of(a).attr("__name__"))) +
                             " (sort a copy with setsort.sorted_counts, or convert with np.asarray(a, dtype=np.int32))");
    }
    const py::array array = py::reinterpret_borrow<py::array>(a);
    if (!sortable_dtype(array.dtype())) {
        const char kind = array.dtype().kind();
        const std::string what = kind == 'c' ? "complex numbers, which have no order" : kind == 'O' ? "objects"
                               : kind == 'V' ? "a structured dtype" : kind == 'b' ? "bools" : "dtype " + std::string(py::str(array.dtype()));
        throw py::type_error(std::string(accepted) + "; got " + what + " (dtype " + std::string(py::str(array.dtype())) +
                             "; convert with a.astype(...), or sort a copy with setsort.sorted_counts)");
    }
    if (array.ndim() != 1) {
        throw py::value_error(std::string(accepted) + "; got " + std::to_string(array.ndim()) +
                              " dimensions (sort a.ravel() or each row)");
    }
    if (!(array.flags() & py::array::c_style)) {
        throw py::value_error(std::string(accepted) + "; got a strided view (copy it with np.ascontiguousarray(a))");
    }
    if (!array.writeable()) throw py::value_error(std::string(accepted) + "; got a read-only array (sort a.copy())");
    if (array.size() > INT_MAX) throw py::value_error("hybrid_sort sorts at most 2147483647 values at once");
    return array;
}

// SortCounts, a struct sequence (as os.stat_result): a named tuple that C
// makes in a few nanoseconds, where collections.namedtuple takes a call into
// Python (bench/README.md, the Python table).
PyStructSequence_Field sort_counts_fields[] = {
    {"merge_comparisons", "key comparisons made by the merges"},
    {"insertion_shifts", "values moved one place right by insertion sort"},
    {nullptr, nullptr}};
PyStructSequence_Desc sort_counts_desc = {"setsort.SortCounts", "What one sort did, counted apart.",
                                          sort_counts_fields, 2};
PyTypeObject* sort_counts_type = nullptr;

py::object sort_counts(const SortCounts& counts) {
    PyObject* result = PyStructSequence_New(sort_counts_type);
    if (result == nullptr) throw py::error_already_set();
    PyStructSequence_SetItem(result, 0, PyLong_FromLongLong(counts.merge_comparisons));
    PyStructSequence_SetItem(result, 1, PyLong_FromLongLong(counts.insertion_shifts));
    return py::reinterpret_steal<py::object>(result);
}

// Arrays shorter than this are sorted without releasing the GIL: releasing
// and taking it back costs more than sorting them (bench/README.md).
constexpr py::ssize_t min_unlocked_values = 4096;

// The largest scratch memory a thread keeps between sorts: enough for 64
// million values, so that a notebook's arrays reuse it, and no more.
constexpr std::size_t max_kept_scratch_ints = std::size_t{64} << 20;

// Sorts a (checked) in place: int32 on the kernels, any other dtype by the
// generic sort in NumberLess's order (NaN last), which refuses a kernel.
// The GIL is let go for a large array.
SortCounts sort_array(py::array& a, int k, int threads, std::optional<Kernel> kernel, bool stable) {
    void* const data = a.mutable_data();
    const auto n = static_cast<std::size_t>(a.size());
    const bool ints = a.dtype().is(py::dtype::of<int>());
    if (!ints && kernel) {
        throw py::value_error("a kernel sorts int32 arrays; this one is " + std::string(py::str(a.dtype())) +
                              ", which the generic sort sorts (kernel=None)");
    }
    SortOptions options;
    options.threads = threads;
    options.kernel = ints ? kernel : std::nullopt;
    options.stable = stable;
    // Kept from call to call, per thread: memory touched once costs no page
    // faults the next time, and a notebook sorts arrays of one size again
    // and again (bench/README.md, the Python table).
    thread_local SortScratch kept;
    options.scratch = &kept;
    sorting().enter(data, n * static_cast<std::size_t>(a.itemsize()));
    const TypeCode code = type_code(a.dtype());  // Read with the GIL held.
    const bool unlock = a.size() >= min_unlocked_values;
    SortCounts counts;
    try {
        std::optional<py::gil_scoped_release> unlocked;
        if (unlock) unlocked.emplace();
        counts = with_value_type(code, [&](auto* type) {
            using T = std::remove_pointer_t<decltype(type)>;
            if constexpr (std::is_same_v<T, int>) {
                return hybrid_sort(std::span<int>(static_cast<int*>(data), n), k, options);
            } else {
                return hybrid_sort(std::span<T>(static_cast<T*>(data), n), k, options, NumberLess{});
            }
        });
    } catch (...) {
        sorting().leave(data);
        throw;
    }
    sorting().leave(data);
    if (kept.capacity() > max_kept_scratch_ints) kept.release();
    return counts;
}

// The depths of a split tree as columns, a row per depth.
py::dict levels_result(const std::vector<LevelCounts>& levels) {
    const auto col = [&](const auto& value) { return rows_column(levels, value); };
    py::dict c;
    c["depth"] = col([](const LevelCounts& l) { return static_cast<long long>(l.depth); });
    c["ranges"] = col([](const LevelCounts& l) { return l.ranges; });
    c["min_length"] = col([](const LevelCounts& l) { return static_cast<long long>(l.min_length); });
    c["max_length"] = col([](const LevelCounts& l) { return static_cast<long long>(l.max_length); });
    c["leaves"] = col([](const LevelCounts& l) { return l.leaves; });
    c["merge_comparisons"] = col([](const LevelCounts& l) { return static_cast<long long>(l.merge_comparisons); });
    c["insertion_shifts"] = col([](const LevelCounts& l) { return static_cast<long long>(l.insertion_shifts); });
    c["insertion_comparisons"] = col([](const LevelCounts& l) { return static_cast<long long>(l.insertion_comparisons); });
    require_columns(c, columns::levels, {"set", "k"});
    return c;
}

// The exact counts as columns, a row per k, with the best over every k.
py::dict counts_result(const ExactCounts& counts) {
    const auto col = [&](const auto& value) { return rows_column(counts.at, value); };
    py::dict c;
    c["n"] = col([&](const CountsAtK&) { return counts.n; });
    c["k"] = col([](const CountsAtK& a) { return static_cast<long long>(a.k); });
    c["group"] = col([](const CountsAtK& a) { return a.group; });
    c["merge_comparisons"] = col([](const CountsAtK& a) { return static_cast<long long>(a.counts.merge_comparisons); });
    c["insertion_shifts"] = col([](const CountsAtK& a) { return static_cast<long long>(a.counts.insertion_shifts); });
    c["total"] = col([](const CountsAtK& a) { return static_cast<long long>(a.counts.total()); });
    c["insertion_comparisons"] =
        col([](const CountsAtK& a) { return static_cast<long long>(a.counts.insertion_comparisons); });
    c["key_comparisons"] = col([](const CountsAtK& a) { return static_cast<long long>(a.counts.key_comparisons()); });
    c["least_work_k_every"] = col([&](const CountsAtK&) { return static_cast<long long>(counts.best.least_work_k); });
    c["fewest_comparisons_k_every"] =
        col([&](const CountsAtK&) { return static_cast<long long>(counts.best.fewest_comparisons_k); });
    c["best_merge_comparisons"] = col([](const CountsAtK& a) { return static_cast<long long>(a.bounds.best_merge_comparisons); });
    c["worst_merge_comparisons"] = col([](const CountsAtK& a) { return static_cast<long long>(a.bounds.worst_merge_comparisons); });
    c["best_insertion_shifts"] = col([](const CountsAtK& a) { return static_cast<long long>(a.bounds.best_insertion_shifts); });
    c["worst_insertion_shifts"] = col([](const CountsAtK& a) { return static_cast<long long>(a.bounds.worst_insertion_shifts); });
    py::list bounds_for;
    for (const CountsAtK& a : counts.at) bounds_for.append(bounds_of_name(a.bounds.of));
    c["bounds_for"] = py::array(bounds_for);
    require_columns(c, columns::counts, {"set"});
    return c;
}

}  // namespace

// The sort, its counts, what a random order would give, and the split tree's depths.
void bind_sort(py::module_& m, Kernel chosen) {
    static PyTypeObject counts_storage{};
    if (PyStructSequence_InitType2(&counts_storage, &sort_counts_desc) != 0) throw py::error_already_set();
    sort_counts_type = &counts_storage;
    m.attr("SortCounts") = py::reinterpret_borrow<py::object>(reinterpret_cast<PyObject*>(sort_counts_type));

    m.def("make_values", [](const std::string& shape, long long n, std::uint32_t seed, int distinct, double swapped,
                            long long run_length) {
        const std::vector<int> values = make_values(shape_of(shape), n, seed, {distinct, swapped, run_length});
        py::array_t<int> out(static_cast<py::ssize_t>(values.size()));
        std::copy(values.begin(), values.end(), out.mutable_data());
        return out;
    });

    m.def("kernels", [] {
        std::vector<std::string> names;
        for (const Kernel kernel : supported_kernels()) names.emplace_back(kernel_name(kernel));
        return names;
    });

    m.def("sort", [chosen](const py::handle& a, const py::handle& k, const py::handle& threads,
                           const std::optional<std::string>& kernel, bool stable) {
        py::array array = checked_array(a);
        const std::optional<Kernel> named = kernel ? std::optional<Kernel>(kernel_of(kernel, chosen)) : std::nullopt;
        if (!named && array.dtype().is(py::dtype::of<int>())) return sort_counts(sort_array(array, k_of(k), threads_of(threads), chosen, stable));
        return sort_counts(sort_array(array, k_of(k), threads_of(threads), named, stable));
    });

    m.def("expected", [](long long n, const py::handle& k) {
        const int threshold = k_of(k);
        const ExpectedCounts<double> e = expected_counts<double>(n, threshold);
        const ExpectedCounts<double> sd = count_sds(n, threshold);
        return py::make_tuple(e.merge_comparisons, e.insertion_shifts, sd.merge_comparisons, sd.insertion_shifts,
                              std::hypot(sd.merge_comparisons, sd.insertion_shifts));
    });

    m.def("insertion_comparisons", [](const py::array_t<int, py::array::c_style>& values, const py::handle& k) {
        const std::vector<int> data = values_of(values);
        const int threshold = k_of(k);
        return without_gil([&] { return insertion_comparisons(data, threshold); });
    });

    m.def("expected_comparisons", [](long long n, const py::handle& k) {
        const int threshold = k_of(k);
        const ExpectedCounts<double> e = expected_comparisons<double>(n, threshold);
        const ExpectedCounts<double> v = comparison_variances<double>(n, threshold);
        return py::make_tuple(e.merge_comparisons, e.insertion_shifts, std::sqrt(v.merge_comparisons),
                              std::sqrt(v.insertion_shifts), std::sqrt(v.merge_comparisons + v.insertion_shifts));
    });

    m.def("levels", [](const py::array_t<int, py::array::c_style>& values, const py::handle& k) {
        const std::vector<int> data = values_of(values);
        const int threshold = k_of(k);
        return levels_result(without_gil([&] { return count_levels(data, threshold); }));
    });

    m.def("exact_counts", [](const py::array_t<int, py::array::c_style>& values, const std::vector<int>& ks) {
        const std::vector<int> data = values_of(values);
        const ExactCounts counts = without_gil([&] { return exact_counts(data, ks); });
        const BestOverEveryK& best = counts.best;
        return py::make_tuple(counts_result(counts), py::make_tuple(best.least_work_k, best.least_work,
                                                                    best.fewest_comparisons_k, best.fewest_comparisons));
    });
}

}  // namespace setsort::python

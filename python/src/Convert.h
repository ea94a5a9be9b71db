#pragma once

// The conversion layer of the extension setsort._setsort: Python's
// arguments (checked by the package already) as the library's values, and
// the library's results as NumPy columns; the kernel of a name; a sweep run
// without the GIL that Ctrl-C can end. Every area's bindings convert
// through it.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "setsort/analysis/Shapes.h"
#include "setsort/analysis/Sweep.h"
#include "setsort/hybrid_sort.h"
#include "setsort/runs/SavedRun.h"

namespace setsort::python {

namespace py = pybind11;

// The kernel of a name the package has checked; the one the environment
// chose for None.
Kernel kernel_of(const std::optional<std::string>& name, Kernel chosen);

// An int of Python's (any object with __index__ but a bool, which is no
// count) as a long long, clamped to the range [low, high]; an error of the
// object's own passes on. what names the argument.
long long clamped_index(const py::handle& value, long long low, long long high, const char* what);

// k as the sort takes it: any int, below 1 acting as 1 and past INT_MAX as
// INT_MAX (both sort alike).
int k_of(const py::handle& k);

// threads as the sort takes them: 0 (every core) or more, at most 2^20.
int threads_of(const py::handle& threads);

// Thrown by a sweep's poll when Python has a signal to handle (Ctrl-C):
// the sweep ends, and the binding raises what the signal handler set.
struct Interrupted {};

// A poll for a sweep that runs without the GIL: takes it to let Python
// handle its signals, and ends the sweep when a handler raised.
std::function<void()> interruptible();

// Runs body without the GIL, as interruptible() polls it; a signal's
// exception is raised once the GIL is back.
template <class Body>
auto without_gil(Body body) {
    try {
        const py::gil_scoped_release unlocked;
        return body();
    } catch (const Interrupted&) {
        throw py::error_already_set();
    }
}

// One column of a sweep's CSV as an array: a row per k and, within it, per
// kernel, as ksweep writes them; value(point, times, index) gives a cell.
template <class T, class Value>
py::array_t<T> column(const SetSweep& sweep, const Value& value) {
    py::array_t<T> out(static_cast<py::ssize_t>(sweep.points.size() * sweep.kernels.size()));
    py::ssize_t row = 0;
    for (std::size_t at = 0; at < sweep.points.size(); ++at) {
        for (const KernelTimes& kt : sweep.kernels) out.mutable_at(row++) = static_cast<T>(value(sweep.points[at], kt, at));
    }
    return out;
}

// A column of text cells as a NumPy array of str.
inline py::object text_column(const std::vector<std::string>& cells) {
    return py::module_::import("numpy").attr("array")(py::cast(cells));
}

// A column of a sweep's text cells, a row per k and kernel as column()
// makes them: text(times) of the row's kernel.
template <class Text>
py::object text_cells(const SetSweep& sweep, const Text& text) {
    std::vector<std::string> cells;
    for (std::size_t at = 0; at < sweep.points.size(); ++at) {
        for (const KernelTimes& kt : sweep.kernels) cells.emplace_back(text(kt));
    }
    return text_column(cells);
}

// Throws std::logic_error unless result has every one of names but those
// of left_out: the columns of the CSV, which the results must give too.
template <class Names>
void require_columns(const py::dict& result, const Names& names, std::initializer_list<std::string_view> left_out) {
    for (const char* name : names) {
        if (std::find(left_out.begin(), left_out.end(), name) != left_out.end()) continue;
        if (!result.contains(name)) throw std::logic_error(std::string("a result lacks its column ") + name);
    }
}

// A Python range's first and last k and its step as a range of k, each
// clamped to an int.
inline KRange k_range_of(const std::tuple<long long, long long, long long>& range) {
    const auto clamp = [](long long v) { return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX)); };
    return {clamp(std::get<0>(range)), clamp(std::get<1>(range)), std::max(1, clamp(std::get<2>(range)))};
}

// The ks of points first to last as a pair.
inline py::tuple k_span(const SetSweep& sweep, std::size_t first, std::size_t last) {
    return py::make_tuple(sweep.points[first].k, sweep.points[last].k);
}

// A column of rows as an array of long long: value(row) for each.
template <class Row, class Value>
py::array_t<long long> rows_column(const std::vector<Row>& rows, const Value& value) {
    py::array_t<long long> out(static_cast<py::ssize_t>(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) out.mutable_at(static_cast<py::ssize_t>(i)) = value(rows[i]);
    return out;
}

// The values of a checked, contiguous one-dimensional int32 array.
std::vector<int> values_of(const py::array_t<int, py::array::c_style>& values);

// The shape of that name; a ValueError naming the shapes when there is none.
Shape shape_of(const std::string& shape);

// The run that a saved run's text holds; a ValueError saying why not.
SavedRun run_of_document(const std::string& document);

}  // namespace setsort::python

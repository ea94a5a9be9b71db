// The setsort extension module: the counted hybrid sort, the counts to
// expect for random input and the k sweep, on NumPy arrays. Every function
// calls the core and ksweep's sweep as the programs do; nothing here sorts,
// times or judges on its own.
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

#include "setsort/analysis.h"
#include "setsort/hybrid_sort.h"

namespace py = pybind11;

namespace setsort {
namespace {

// What the in-place sort accepts, for messages.
constexpr const char* accepted =
    "hybrid_sort sorts a one-dimensional, C-contiguous, writable numpy.int32 array in place";

// The kernel named name, or the sort's own choice for None; ValueError for
// a name that is not a kernel this CPU runs.
Kernel kernel_of(const std::optional<std::string>& name) {
    if (!name) return fastest_kernel();
    const std::optional<Kernel> path = kernel_named(*name);
    if (!path || !kernel_supported(*path)) {
        throw py::value_error("kernel must be one of " + supported_kernel_names() +
                              " (the kernels this CPU runs) or None, not '" + *name + "'");
    }
    return *path;
}

// k as the sort takes it: any Python int, k below 1 acting as 1 and k past
// INT_MAX as INT_MAX (both sort alike).
int k_of(const py::int_& k) {
    const long long v = PyLong_AsLongLong(k.ptr());
    if (v == -1 && PyErr_Occurred()) {
        PyErr_Clear();
        return PyObject_RichCompareBool(k.ptr(), py::int_(0).ptr(), Py_LT) == 1 ? 1 : INT_MAX;
    }
    return v < 1 ? 1 : v > INT_MAX ? INT_MAX : static_cast<int>(v);
}

int threads_of(int threads) {
    if (threads < 0) throw py::value_error("threads must be 0 (every core) or more, not " + std::to_string(threads));
    return threads;
}

// The array a, checked to be what hybrid_sort sorts in place.
py::array_t<int> checked_array(const py::handle& a) {
    if (!py::isinstance<py::array>(a)) {
        throw py::type_error(std::string(accepted) + "; got " + std::string(py::str(py::type::of(a).attr("__name__"))) +
                             " (sort a copy with setsort.sorted_counts, or convert with np.asarray(a, dtype=np.int32))");
    }
    const py::array array = py::reinterpret_borrow<py::array>(a);
    if (!array.dtype().is(py::dtype::of<int>())) {
        throw py::type_error(std::string(accepted) + "; got dtype " + std::string(py::str(array.dtype())) +
                             " (convert with a.astype(np.int32), or sort a copy with setsort.sorted_counts)");
    }
    if (array.ndim() != 1) {
        throw py::value_error(std::string(accepted) + "; got " + std::to_string(array.ndim()) +
                              " dimensions (sort a.ravel() or each row)");
    }
    if (!(array.flags() & py::array::c_style)) {
        throw py::value_error(std::string(accepted) + "; got a strided view (copy it with np.ascontiguousarray(a))");
    }
    if (!array.writeable()) {
        throw py::value_error(std::string(accepted) + "; got a read-only array (sort a.copy())");
    }
    return py::reinterpret_borrow<py::array_t<int>>(a);
}

py::object make_named_tuple(const char* name, const char* fields) {
    return py::module_::import("collections").attr("namedtuple")(name, fields);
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

py::object sort_counts(std::int64_t m_cmp, std::int64_t i_cmp) {
    PyObject* counts = PyStructSequence_New(sort_counts_type);
    if (counts == nullptr) throw py::error_already_set();
    PyStructSequence_SetItem(counts, 0, PyLong_FromLongLong(m_cmp));
    PyStructSequence_SetItem(counts, 1, PyLong_FromLongLong(i_cmp));
    return py::reinterpret_steal<py::object>(counts);
}

// Arrays shorter than this are sorted without releasing the GIL: releasing
// and taking it back costs more than sorting them (bench/README.md).
constexpr py::ssize_t min_unlocked_values = 4096;

// The largest scratch buffer a thread keeps between sorts: enough for 64
// million values, so that a notebook's arrays reuse it, and no more.
constexpr std::size_t max_kept_scratch_bytes = std::size_t{256} << 20;

// Sorts n ints at data on kernel without the GIL; the counts.
std::pair<std::int64_t, std::int64_t> sort_ints(int* data, py::ssize_t n, int k, int threads, Kernel kernel) {
    if (n > INT_MAX) throw py::value_error("hybrid_sort sorts at most 2147483647 values at once");
    SortOptions options;
    options.threads = threads;
    options.kernel = kernel;
    std::optional<py::gil_scoped_release> unlocked;
    if (n >= min_unlocked_values) unlocked.emplace();
    // Kept from call to call, per thread: memory touched once costs no page
    // faults the next time, and a notebook sorts arrays of one size again
    // and again (bench/README.md, the Python table).
    thread_local SortScratch kept;
    options.scratch = &kept;
    const SortCounts counts = hybrid_sort(std::span<int>(data, static_cast<std::size_t>(n)), k, options);
    if (kept.capacity() * sizeof(int) > max_kept_scratch_bytes) kept.release();
    return {counts.merge_comparisons, counts.insertion_shifts};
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

py::dict sweep_columns(py::array_t<int, py::array::c_style | py::array::forcecast> values, const std::vector<py::int_>& ks,
                       int repeat, const py::object& kernel) {
    if (repeat < 1) throw py::value_error("repeat must be at least 1, not " + std::to_string(repeat));
    if (values.ndim() != 1 || values.size() < 1) throw py::value_error("sweep takes a one-dimensional array of at least one value");
    if (values.size() > INT_MAX) throw py::value_error("sweep takes at most 2147483647 values");
    SweepSettings settings;
    settings.repeat = repeat;
    for (const py::int_& k : ks) settings.ks.push_back(k_of(k));
    std::sort(settings.ks.begin(), settings.ks.end());
    settings.ks.erase(std::unique(settings.ks.begin(), settings.ks.end()), settings.ks.end());
    if (settings.ks.empty()) throw py::value_error("sweep needs at least one k");
    if (kernel.is_none() || py::isinstance<py::str>(kernel)) {
        settings.kernels = {kernel_of(kernel.is_none() ? std::nullopt : std::optional(kernel.cast<std::string>()))};
    } else {
        for (const py::handle& name : kernel) settings.kernels.push_back(kernel_of(name.cast<std::string>()));
    }
    const std::vector<int> data(values.data(), values.data() + values.size());
    SetSweep sweep;
    {
        py::gil_scoped_release unlocked;
        sweep = sweep_set(1, data, settings);
    }
    using Point = const SweepPoint&;
    using Times = const KernelTimes&;
    const auto whole = [](double v) { return static_cast<long long>(std::llround(v)); };
    py::list kernels;
    for (std::size_t at = 0; at < sweep.points.size(); ++at) {
        for (const KernelTimes& kt : sweep.kernels) kernels.append(kernel_name(kt.kernel));
    }
    py::dict columns;
    columns["set"] = column<long long>(sweep, [&](Point, Times, std::size_t) { return sweep.set; });
    columns["n"] = column<long long>(sweep, [&](Point, Times, std::size_t) { return sweep.n; });
    columns["k"] = column<long long>(sweep, [](Point p, Times, std::size_t) { return p.k; });
    columns["merge_comparisons"] = column<long long>(sweep, [](Point p, Times, std::size_t) { return p.merge_comparisons; });
    columns["insertion_shifts"] = column<long long>(sweep, [](Point p, Times, std::size_t) { return p.insertion_shifts; });
    columns["total"] = column<long long>(sweep, [](Point p, Times, std::size_t) { return p.total(); });
    columns["ns"] = column<long long>(sweep, [&](Point, Times t, std::size_t at) { return whole(t.ns[at].median); });
    columns["ns_min"] = column<long long>(sweep, [&](Point, Times t, std::size_t at) { return whole(t.ns[at].min); });
    columns["ns_q1"] = column<long long>(sweep, [&](Point, Times t, std::size_t at) { return whole(t.ns[at].q1); });
    columns["ns_q3"] = column<long long>(sweep, [&](Point, Times t, std::size_t at) { return whole(t.ns[at].q3); });
    columns["as_fast"] = column<bool>(sweep, [](Point, Times t, std::size_t at) { return bool(t.as_fast[at]); });
    columns["expected_merge_comparisons"] =
        column<double>(sweep, [](Point p, Times, std::size_t) { return p.expected.merge_comparisons; });
    columns["expected_insertion_shifts"] =
        column<double>(sweep, [](Point p, Times, std::size_t) { return p.expected.insertion_shifts; });
    columns["kernel"] = py::module_::import("numpy").attr("array")(kernels);
    columns["sd_merge_comparisons"] = column<double>(sweep, [](Point p, Times, std::size_t) { return p.sd.merge_comparisons; });
    columns["sd_insertion_shifts"] = column<double>(sweep, [](Point p, Times, std::size_t) { return p.sd.insertion_shifts; });
    columns["sd_total"] = column<double>(sweep, [](Point p, Times, std::size_t) { return p.sd_total(); });
    columns["z_total"] =
        column<double>(sweep, [](Point p, Times, std::size_t) { return p.sd_total() > 0 ? p.z_total() : std::nan(""); });
    columns["fastest"] = column<bool>(sweep, [](Point, Times t, std::size_t at) { return t.fastest == at; });
    return columns;
}

}  // namespace
}  // namespace setsort

PYBIND11_MODULE(setsort, m) {
    using namespace setsort;
    using namespace pybind11::literals;
    m.doc() = R"(Counted hybrid merge sort on NumPy arrays.

The sort insertion-sorts every range of at most k values and merge-sorts every
longer one, splitting it in two (the left half takes the extra value of an odd
length). It counts, apart, the key comparisons of its merges (one per value
placed while both runs hold values; on equal keys the right run's value goes
first) and the shifts of its insertions (one per value moved one place right).

Functions
---------
hybrid_sort(a, k, *, threads=1, kernel=None)
    Sort an int32 array in place; return its counts.
sorted_counts(values, k, *, threads=1, kernel=None)
    Sort a copy of any sequence of ints; return the sorted array and the counts.
expected_counts(n, k)
    The counts expected for n distinct values in random order.
sweep(values, ks, *, repeat=15, kernel=None)
    Sort and time values at every k of ks, as ksweep does: a dict of arrays.
kernels()
    The sort kernels this CPU runs.

The programs setsorter and ksweep give the same counts for the same values.)";
    m.attr("__version__") = SETSORT_VERSION;
    static PyTypeObject counts_storage{};
    if (PyStructSequence_InitType2(&counts_storage, &sort_counts_desc) != 0) throw py::error_already_set();
    sort_counts_type = &counts_storage;
    static py::object counts_type = py::reinterpret_borrow<py::object>(reinterpret_cast<PyObject*>(sort_counts_type));
    static py::object expected_type = make_named_tuple(
        "ExpectedCounts", "merge_comparisons insertion_shifts sd_merge_comparisons sd_insertion_shifts sd_total");
    m.attr("SortCounts") = counts_type;
    m.attr("ExpectedCounts") = expected_type;

    m.def(
        "hybrid_sort",
        [](const py::handle& a, const py::int_& k, int threads, const std::optional<std::string>& kernel) {
            py::array_t<int> array = checked_array(a);
            const auto [m_cmp, i_cmp] =
                sort_ints(array.mutable_data(), array.size(), k_of(k), threads_of(threads), kernel_of(kernel));
            return sort_counts(m_cmp, i_cmp);
        },
        py::arg("a"), py::arg("k"), py::kw_only(), py::arg("threads") = 1, py::arg("kernel") = py::none(),
        R"(Sort a in place with the hybrid merge sort and count its work.

Parameters
----------
a : numpy.ndarray
    One-dimensional, C-contiguous, writable, of dtype numpy.int32. Anything
    else raises TypeError (another dtype: convert with ``a.astype(np.int32)``)
    or ValueError (another shape, a strided view, a read-only array). To sort
    a list or another array as a copy, use ``sorted_counts``.
k : int
    Ranges of at most k values are insertion-sorted, longer ones split. Any
    int: k below 1 sorts as 1 (a pure merge sort).
threads : int, optional
    Threads for the top levels (0 for every core); the counts are the same on
    any number. The literal kernel always runs on one.
kernel : {None, 'avx512', 'plain', 'literal'}, optional
    The kernel that carries out the steps; None for the fastest this CPU runs
    (or SETSORT_SORT_PATH's). See ``kernels()``.

Returns
-------
SortCounts
    Named tuple (merge_comparisons, insertion_shifts) of Python ints.

The GIL is released while the values are sorted.)");

    m.def(
        "sorted_counts",
        [](const py::object& values, const py::int_& k, int threads, const std::optional<std::string>& kernel) {
            py::module_ np = py::module_::import("numpy");
            py::array wide = np.attr("asarray")(values, "dtype"_a = "int64").attr("ravel")();
            if (wide.size() > 0 &&
                (py::int_(wide.attr("min")()).cast<long long>() < INT_MIN || py::int_(wide.attr("max")()).cast<long long>() > INT_MAX)) {
                throw py::value_error("sorted_counts sorts 32-bit ints; a value lies outside -2147483648..2147483647");
            }
            py::array_t<int> copy = np.attr("array")(wide, "dtype"_a = "int32");
            const auto [m_cmp, i_cmp] =
                sort_ints(copy.mutable_data(), copy.size(), k_of(k), threads_of(threads), kernel_of(kernel));
            return py::make_tuple(copy, sort_counts(m_cmp, i_cmp));
        },
        py::arg("values"), py::arg("k"), py::kw_only(), py::arg("threads") = 1, py::arg("kernel") = py::none(),
        R"(Sort a copy of values and count the work.

Parameters
----------
values : array_like of int
    Any sequence or array of ints within the int32 range (flattened).
k, threads, kernel
    As for ``hybrid_sort``.

Returns
-------
(numpy.ndarray, SortCounts)
    A new sorted int32 array, and the counts.)");

    m.def(
        "expected_counts",
        [](long long n, const py::int_& k) {
            if (n < 0) throw py::value_error("n must be 0 or more, not " + std::to_string(n));
            const ExpectedCounts<double> e = expected_counts<double>(n, k_of(k));
            const ExpectedCounts<double> sd = count_sds(n, k_of(k));
            return expected_type(e.merge_comparisons, e.insertion_shifts, sd.merge_comparisons, sd.insertion_shifts,
                                 std::sqrt(sd.merge_comparisons * sd.merge_comparisons +
                                           sd.insertion_shifts * sd.insertion_shifts));
        },
        py::arg("n"), py::arg("k"),
        R"(The counts expected for n distinct values in uniformly random order.

Parameters
----------
n : int
    The number of values.
k : int
    The threshold, as for ``hybrid_sort``.

Returns
-------
ExpectedCounts
    Named tuple of floats: merge_comparisons and insertion_shifts, the means
    over every ordering, and sd_merge_comparisons, sd_insertion_shifts and
    sd_total, their exact standard deviations, summed over the split tree as
    ksweep does.)");

    m.def("sweep", &sweep_columns, py::arg("values"), py::arg("ks"), py::kw_only(), py::arg("repeat") = 15,
          py::arg("kernel") = py::none(),
          R"(Sort and time values at every k of ks, as ksweep does.

Parameters
----------
values : array_like of int
    The set (converted to int32).
ks : iterable of int
    The values of k (each below 1 as 1; repeats count once).
repeat : int, optional
    Timed rounds after the warm-up, each one sample per k and kernel.
kernel : str, list of str or None, optional
    The kernel, or kernels timed side by side in the same rounds.

Returns
-------
dict of numpy.ndarray
    One array per column of ksweep's CSV (set, n, k, merge_comparisons,
    insertion_shifts, total, ns, ns_min, ns_q1, ns_q3, as_fast,
    expected_merge_comparisons, expected_insertion_shifts, kernel,
    sd_merge_comparisons, sd_insertion_shifts, sd_total, z_total), one row
    per k and kernel, and ``fastest``, true at each kernel's fastest k.
    ``as_fast`` is the band of k as fast as it within noise.
    ``pandas.DataFrame(sweep(...))`` takes it as it is.)");

    m.def(
        "kernels",
        [] {
            std::vector<std::string> names;
            for (const Kernel kernel : supported_kernels()) names.emplace_back(kernel_name(kernel));
            return names;
        },
        R"(The sort kernels this CPU runs, fastest first.

Returns
-------
list of str
    Some of 'avx512', 'plain' and 'literal'.)");
}

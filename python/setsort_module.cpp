// setsort._setsort, the extension under the setsort package: the counted
// hybrid sort of an int32 array in place, and the analysis (expectations,
// levels, the sweep and best k against n) on int32 arrays the package has
// already checked and converted. Every function calls the sort's and the
// analysis's public API; nothing here sorts, times or judges on its own.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <sys/sysmacros.h>
#include <sys/types.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <tuple>
#include <string>
#include <string_view>
#include <initializer_list>
#include <utility>
#include <vector>

#include "setsort/base/Threads.h"
#include "setsort/analysis.h"
#include "setsort/charts/Charts.h"
#include "setsort/runs.h"
#include "setsort/hybrid_sort.h"
#include "setsort/values.h"

namespace py = pybind11;

namespace setsort {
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

// The kernel of a name the package has checked; the one the environment
// chose for None.
Kernel kernel_of(const std::optional<std::string>& name, Kernel chosen) {
    if (!name) return chosen;
    const std::optional<Kernel> kernel = kernel_named(*name);
    if (!kernel || !kernel_supported(*kernel)) {
        throw py::value_error("kernel must be one of " + supported_kernel_names() + " (setsort.kernels()) or None, not '" +
                              *name + "'");
    }
    return *kernel;
}

// An int of Python's (any object with __index__ but a bool, which is no
// count) as a long long, clamped to the range [low, high]; an error of the
// object's own passes on. what names the argument.
long long clamped_index(const py::handle& value, long long low, long long high, const char* what) {
    if (PyBool_Check(value.ptr()) || py::isinstance(value, py::module_::import("numpy").attr("bool_"))) {
        throw py::type_error(std::string(what) + " must be an integer, not a bool");
    }
    const py::object index = py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr()));
    if (!index) throw py::error_already_set();
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
    if (overflow != 0) return overflow < 0 ? low : high;
    if (v == -1 && PyErr_Occurred()) throw py::error_already_set();
    return v < low ? low : v > high ? high : v;
}

// k as the sort takes it: any int, below 1 acting as 1 and past INT_MAX as
// INT_MAX (both sort alike).
int k_of(const py::handle& k) { return static_cast<int>(clamped_index(k, 1, INT_MAX, "k")); }

int threads_of(const py::handle& threads) {
    const long long t = clamped_index(threads, LLONG_MIN, LLONG_MAX, "threads");
    if (t < 0) throw py::value_error("threads must be 0 (every core) or more, not " + std::to_string(t));
    return static_cast<int>(std::min<long long>(t, 1 << 20));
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

// A stretch of memory as what it is: the addresses of this process, or,
// for a shared mapping of a file, the file's bytes (two memory maps of one
// file, at different addresses, are the same memory).
struct MemoryPiece {
    bool file = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::uint64_t from = 0;  // Addresses, or offsets in the file.
    std::uint64_t to = 0;
    bool overlaps(const MemoryPiece& o) const {
        return file == o.file && device == o.device && inode == o.inode && from < o.to && o.from < to;
    }
};

// What the memory [begin, end) is, from the process's mappings
// (/proc/self/maps): a piece per shared file mapping it lies in, and its
// addresses as one piece beside them.
std::vector<MemoryPiece> what_memory_is(std::uintptr_t begin, std::uintptr_t end) {
    std::vector<MemoryPiece> pieces{{.from = begin, .to = end}};
    std::FILE* maps = std::fopen("/proc/self/maps", "re");
    if (maps == nullptr) return pieces;
    char line[4096];
    while (std::fgets(line, sizeof line, maps) != nullptr) {
        unsigned long long start = 0, stop = 0, offset = 0, inode = 0;
        unsigned major = 0, minor = 0;
        char perms[8] = {};
        if (std::sscanf(line, "%llx-%llx %7s %llx %x:%x %llu", &start, &stop, perms, &offset, &major, &minor,
                        &inode) != 7) {
            continue;
        }
        if (stop <= begin || start >= end || perms[3] != 's' || inode == 0) continue;
        const std::uint64_t from = std::max<std::uint64_t>(start, begin);
        const std::uint64_t to = std::min<std::uint64_t>(stop, end);
        pieces.push_back({.file = true, .device = makedev(major, minor), .inode = static_cast<ino_t>(inode),
                          .from = offset + (from - start), .to = offset + (to - start)});
    }
    std::fclose(maps);
    return pieces;
}

// The memory of the arrays being sorted right now, so that a second sort
// of one of them (from another thread, while the first has let the GIL go)
// is refused instead of both corrupting it: the same addresses, a view
// that overlaps them, or another memory map of the same bytes of a file.
// What memory is (its mappings) is looked up only when two sorts meet,
// which is rare. Touched with the GIL held only.
class SortingRegistry {
public:
    // Marks [data, data + bytes) as being sorted; ValueError when it
    // overlaps memory that is.
    void enter(const void* data, std::size_t bytes) {
        const auto from = reinterpret_cast<std::uintptr_t>(data);
        if (!sorting_.empty()) {
            const std::vector<MemoryPiece> mine = what_memory_is(from, from + bytes);
            for (const Entry& other : sorting_) {
                for (const MemoryPiece& theirs : what_memory_is(other.from, other.to)) {
                    for (const MemoryPiece& piece : mine) {
                        if (piece.overlaps(theirs)) {
                            throw py::value_error(
                                "this array is being sorted by another thread; wait for that sort to end");
                        }
                    }
                }
            }
        }
        sorting_.push_back({from, from + bytes});
    }
    void leave(const void* data) {
        const auto from = reinterpret_cast<std::uintptr_t>(data);
        for (auto it = sorting_.begin(); it != sorting_.end(); ++it) {
            if (it->from == from) {
                sorting_.erase(it);
                return;
            }
        }
    }

private:
    struct Entry {
        std::uintptr_t from;
        std::uintptr_t to;
    };
    std::vector<Entry> sorting_;
};

SortingRegistry& sorting() {
    static SortingRegistry registry;  // The module's own, like its other Python state.
    return registry;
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

// Thrown by a sweep's poll when Python has a signal to handle (Ctrl-C):
// the sweep ends, and the binding raises what the signal handler set.
struct Interrupted {};

// A poll for a sweep that runs without the GIL: takes it to let Python
// handle its signals, and ends the sweep when a handler raised.
std::function<void()> interruptible() {
    return [] {
        const py::gil_scoped_acquire gil;
        if (PyErr_CheckSignals() != 0) throw Interrupted{};
    };
}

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
py::object text_column(const std::vector<std::string>& cells) {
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
KRange k_range_of(const std::tuple<long long, long long, long long>& range) {
    const auto clamp = [](long long v) { return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX)); };
    return {clamp(std::get<0>(range)), clamp(std::get<1>(range)), std::max(1, clamp(std::get<2>(range)))};
}

// The ks of points first to last as a pair.
py::tuple k_span(const SetSweep& sweep, std::size_t first, std::size_t last) {
    return py::make_tuple(sweep.points[first].k, sweep.points[last].k);
}

// What a kernel's samples answer, as plain values: the fastest k and its
// time, the band as (first k, last k) runs, the trials each group won, the
// bootstrap's shares by group, the edges, and the warnings, each a pair of
// its kind and its text.
py::dict kernel_answers(const SetSweep& sweep, const KernelTimes& kt) {
    const SweepAdvice advice{"widen ks", kt.statistic == Statistic::min ? "" : "rank by statistic=\"min\"",
                             "take more samples (repeat=)", "pin to a core (os.sched_setaffinity)"};
    py::dict out;
    out["fastest_k"] = sweep.points[kt.fastest].k;
    out["fastest_ns"] = kt.fastest_ns;
    py::list band;
    for (const auto& [first, last] : band_runs(kt.as_fast)) band.append(k_span(sweep, first, last));
    out["band"] = band;
    out["band_text"] = band_text(sweep.points, kt.as_fast);
    const std::string groups = band_groups_text(sweep.points, kt.as_fast);
    out["band_groups_text"] = groups.empty() ? out["band_text"] : py::str(groups);
    py::list trials;
    for (const TrialWins& w : trial_wins(sweep.points, kt)) trials.append(py::make_tuple(k_span(sweep, w.first, w.last), w.trials));
    out["trials"] = trials;
    out["trials_text"] = trials_text(sweep, kt);
    out["trials_disagree"] = kt.trials_disagree;
    py::dict shares;
    for (const GroupShare& g : group_shares(sweep.points, kt)) shares[k_span(sweep, g.first, g.last)] = g.share;
    out["shares"] = shares;
    out["fastest_edge"] = edge_name(kt.fastest_edge);
    out["band_edge"] = edge_name(kt.band_edge);
    out["fit_edge"] = edge_name(kt.fit_edge);
    out["unsteady"] = static_cast<long long>(std::count(kt.unsteady.begin(), kt.unsteady.end(), true));
    py::list warnings;
    const std::string name = kernel_name(kt.kernel);
    for (const SweepWarning& w : sweep_warnings(sweep, kt, advice)) warnings.append(py::make_tuple(w.kind, name + ": " + w.text));
    out["warnings"] = warnings;
    return out;
}

// The null as numbers: where it came from, and the largest deviation over
// the ks (its z, p and k), and whether that is far from random; None for z,
// p and k when every order sorts alike.
py::dict null_numbers(const SetSweep& sweep) {
    py::dict out;
    out["source"] = sweep.distinct ? "exact" : "shuffles";
    out["shuffles"] = sweep.shuffles;
    const NullVerdict verdict = null_verdict(sweep);
    const SweepPoint* far = verdict.defined ? &sweep.points[verdict.at] : nullptr;
    out["p_sweep"] = verdict.defined ? py::object(py::float_(verdict.p)) : py::none();
    out["groups"] = verdict.groups;
    out["p_from_shuffles"] = verdict.from_shuffles;
    out["family_shuffles"] = sweep.family.shuffles;
    out["family_stopped"] = sweep.family.stopped;
    out["z"] = far ? py::object(py::float_(far->z_total())) : py::none();
    out["p"] = far ? py::object(py::float_(far->deviation.p)) : py::none();
    out["k"] = far ? py::object(py::int_(far->k)) : py::none();
    out["p_resolution"] = far ? far->deviation.p_resolution : 0.0;
    out["far_from_random"] = far != nullptr && std::abs(far->z_total()) > far_from_random_sd;
    out["far_from_random_sd"] = far_from_random_sd;
    return out;
}

// The Python package's advice in saved warnings and its answers.
const SweepAdvice python_advice{"widen ks", "rank by statistic=\"min\"", "take more samples (repeat=)",
                                "pin to a core (os.sched_setaffinity)"};

// The columns of a sweep, as ksweep's CSV has them (and the group, the
// fitted time, and whether a row is its kernel's fastest), with what is not
// per row beside them: each kernel's cost fit, the null's source, the text
// that judges the set against it and the answers as ksweep's text ends.
py::dict sweep_result(const SetSweep& sweep) {
    using Point = const SweepPoint&;
    using Times = const KernelTimes&;
    const auto whole = [](double v) { return static_cast<long long>(std::llround(v)); };
    const double nan = std::nan("");
    py::dict c;
    c["set"] = column<long long>(sweep, [&](Point, Times, std::size_t) { return sweep.set; });
    c["n"] = column<long long>(sweep, [&](Point, Times, std::size_t) { return sweep.n; });
    c["k"] = column<long long>(sweep, [](Point p, Times, std::size_t) { return p.k; });
    c["merge_comparisons"] = column<long long>(sweep, [](Point p, Times, std::size_t) { return p.merge_comparisons; });
    c["insertion_shifts"] = column<long long>(sweep, [](Point p, Times, std::size_t) { return p.insertion_shifts; });
    c["total"] = column<long long>(sweep, [](Point p, Times, std::size_t) { return p.total(); });
    c["ns"] = column<long long>(sweep, [&](Point, Times t, std::size_t at) { return whole(t.ns[at].median); });
    c["ns_min"] = column<long long>(sweep, [&](Point, Times t, std::size_t at) { return whole(t.ns[at].min); });
    c["ns_q1"] = column<long long>(sweep, [&](Point, Times t, std::size_t at) { return whole(t.ns[at].q1); });
    c["ns_q3"] = column<long long>(sweep, [&](Point, Times t, std::size_t at) { return whole(t.ns[at].q3); });
    c["as_fast"] = column<bool>(sweep, [](Point, Times t, std::size_t at) { return bool(t.as_fast[at]); });
    c["expected_merge_comparisons"] = column<double>(sweep, [](Point p, Times, std::size_t) { return p.expected.merge_comparisons; });
    c["expected_insertion_shifts"] = column<double>(sweep, [](Point p, Times, std::size_t) { return p.expected.insertion_shifts; });
    c["kernel"] = text_cells(sweep, [](Times t) { return kernel_name(t.kernel); });
    c["sd_merge_comparisons"] = column<double>(sweep, [](Point p, Times, std::size_t) { return p.sd.merge_comparisons; });
    c["sd_insertion_shifts"] = column<double>(sweep, [](Point p, Times, std::size_t) { return p.sd.insertion_shifts; });
    c["sd_total"] = column<double>(sweep, [](Point p, Times, std::size_t) { return p.sd_total(); });
    c["z_total"] = column<double>(sweep, [&](Point p, Times, std::size_t) { return p.deviation.defined ? p.z_total() : nan; });
    c["p_total"] = column<double>(sweep, [&](Point p, Times, std::size_t) { return p.deviation.defined ? p.deviation.p : nan; });
    c["null"] = text_cells(sweep, [&](Times) { return sweep.distinct ? "exact" : "shuffles"; });
    c["shuffles"] = column<long long>(sweep, [&](Point, Times, std::size_t) { return sweep.shuffles; });
    c["statistic"] = text_cells(sweep, [](Times t) { return statistic_name(t.statistic); });
    c["fastest_share"] = column<double>(sweep, [](Point, Times t, std::size_t at) { return t.fastest_share[at]; });
    c["unsteady"] = column<bool>(sweep, [](Point, Times t, std::size_t at) { return bool(t.unsteady[at]); });
    c["insertion_comparisons"] = column<long long>(sweep, [](Point p, Times, std::size_t) { return p.insertion_comparisons; });
    c["key_comparisons"] = column<long long>(sweep, [](Point p, Times, std::size_t) { return p.key_comparisons(); });
    c["expected_insertion_comparisons"] =
        column<double>(sweep, [](Point p, Times, std::size_t) { return p.expected_insertion_comparisons; });
    c["expected_key_comparisons"] = column<double>(sweep, [](Point p, Times, std::size_t) { return p.expected_key_comparisons(); });
    c["sd_insertion_comparisons"] = column<double>(sweep, [](Point p, Times, std::size_t) { return p.sd_insertion_comparisons; });
    c["sd_key_comparisons"] = column<double>(sweep, [](Point p, Times, std::size_t) { return p.sd_key_comparisons; });
    c["trials"] = column<long long>(sweep, [](Point, Times t, std::size_t) { return static_cast<long long>(t.trial_fastest.size()); });
    c["trials_fastest"] = column<long long>(sweep, [&](Point, Times t, std::size_t at) { return trials_won(sweep.points, t, at); });
    c["fastest_edge"] = text_cells(sweep, [](Times t) { return edge_name(t.fastest_edge); });
    c["band_edge"] = text_cells(sweep, [](Times t) { return edge_name(t.band_edge); });
    c["fit_status"] = text_cells(sweep, [](Times t) { return fit_status_name(t.fit.status); });
    const auto every_row = [&](long long v) { return column<long long>(sweep, [v](Point, Times, std::size_t) { return v; }); };
    c["least_work_k"] = every_row(sweep.points[sweep.least_work].k);
    c["least_work_k_every"] = every_row(sweep.every_k.least_work_k);
    c["fewest_comparisons_k"] = every_row(sweep.points[sweep.fewest_comparisons].k);
    c["fewest_comparisons_k_every"] = every_row(sweep.every_k.fewest_comparisons_k);
    c["best_merge_comparisons"] = column<long long>(sweep, [](Point p, Times, std::size_t) { return p.bounds.best_merge_comparisons; });
    c["worst_merge_comparisons"] = column<long long>(sweep, [](Point p, Times, std::size_t) { return p.bounds.worst_merge_comparisons; });
    c["best_insertion_shifts"] = column<long long>(sweep, [](Point p, Times, std::size_t) { return p.bounds.best_insertion_shifts; });
    c["worst_insertion_shifts"] = column<long long>(sweep, [](Point p, Times, std::size_t) { return p.bounds.worst_insertion_shifts; });
    c["group"] = column<long long>(sweep, [](Point p, Times, std::size_t) { return p.group; });
    c["group_last_k"] = column<long long>(sweep, [](Point p, Times, std::size_t) { return p.group_last_k; });
    require_columns(c, columns::sweep, {});
    c["fit_ns"] = column<double>(sweep, [&](Point p, Times t, std::size_t) { return t.fit.has_costs() ? t.fit.at(p) : nan; });
    c["fastest"] = column<bool>(sweep, [](Point, Times t, std::size_t at) { return t.fastest == at; });
    py::dict fits;
    py::dict kernels_out;
    for (const KernelTimes& kt : sweep.kernels) {
        py::dict fit;
        fit["status"] = fit_status_name(kt.fit.status);
        fit["reason"] = kt.fit.reason;
        fit["groups"] = kt.fit.groups;
        fit["ns_per_comparison"] = kt.fit.has_costs() ? kt.fit.ns_per_comparison : nan;
        fit["ns_per_shift"] = kt.fit.has_costs() ? kt.fit.ns_per_shift : nan;
        fit["ns_per_leaf"] = kt.fit.has_costs() ? kt.fit.ns_per_leaf : nan;
        fit["r_squared"] = kt.fit.has_costs() ? kt.fit.r_squared : nan;
        fit["predicted_k"] = kt.fit.fitted() ? py::object(py::int_(sweep.points[kt.fit.predicted_fastest].k)) : py::none();
        // Kept where callers of earlier versions found them; kernels holds them too.
        fit["fastest_k"] = sweep.points[kt.fastest].k;
        fit["fastest_shares"] = fastest_shares_text(sweep, kt);
        fits[kernel_name(kt.kernel)] = fit;
        kernels_out[kernel_name(kt.kernel)] = kernel_answers(sweep, kt);
    }
    py::dict result;
    result["columns"] = c;
    result["fits"] = fits;
    result["kernels"] = kernels_out;
    result["null"] = null_numbers(sweep);
    result["randomness"] = randomness_text(sweep);
    result["least_work_k"] = sweep.points[sweep.least_work].k;
    result["least_work_k_every"] = sweep.every_k.least_work_k;
    result["fewest_comparisons_k"] = sweep.points[sweep.fewest_comparisons].k;
    result["fewest_comparisons_k_every"] = sweep.every_k.fewest_comparisons_k;
    result["trials"] = sweep.trials;
    py::dict walk;
    walk["walked"] = sweep.walk.walked;
    walk["turned"] = sweep.walk.turned;
    walk["last_k"] = sweep.walk.walked ? py::object(py::int_(sweep.walk.last_k)) : py::none();
    walk["text"] = sweep.walk.walked ? walk_text(sweep) : std::string();
    result["walk"] = walk;
    result["texts"] = py::make_tuple(least_work_text(sweep), fewest_comparisons_text(sweep));
    result["answers"] = answers_text(sweep, python_advice);
    return result;
}

// The provenance of a call of the package: this machine, the call as the
// package words it, the kernels, the seed and the data (values by their
// SHA-256, or a generated shape), and, when it was timed here, the
// machine's state when the timing began and now.
Provenance call_provenance(const std::string& call, const SweepSettings& settings, const DataSource& data,
                           const std::optional<MachineState>& started = std::nullopt) {
    RunOrigin origin;
    origin.program = "setsort (Python)";
    origin.command = {call};
    for (const Kernel kernel : settings.kernels) origin.kernels.emplace_back(kernel_name(kernel));
    origin.threads = settings.threads;
    origin.seed = settings.seed;
    origin.data = data;
    origin.started = started;
    return provenance_of(std::move(origin));
}

// An array of int64, uint64, float32 or float64 as typed values.
TypedValues typed_of(const py::array& a) {
    const auto copy = [&](auto* type) -> TypedValues {
        using T = std::remove_pointer_t<decltype(type)>;
        const T* data = static_cast<const T*>(a.data());
        return std::vector<T>(data, data + a.size());
    };
    const char kind = a.dtype().kind();
    if (kind == 'f') return a.itemsize() == 4 ? copy(static_cast<float*>(nullptr)) : copy(static_cast<double*>(nullptr));
    if (a.itemsize() != 8) throw py::type_error("sweep_typed takes int64, uint64, float32 or float64");
    return kind == 'i' ? copy(static_cast<std::int64_t*>(nullptr)) : copy(static_cast<std::uint64_t*>(nullptr));
}

// The saved run of sweeps (and rows) made by settings, as JSON.
std::string document_of(const Provenance& provenance, const SweepSettings& settings, std::vector<SetSweep> sweeps,
                        std::vector<SizePoint> sizes = {}) {
    return run_json(saved_run(provenance, settings, std::move(sweeps), std::move(sizes)), python_advice);
}

// A sweep's settings from the package's checked arguments.
SweepSettings settings_of(const std::vector<int>& ks, int repeat, const std::vector<std::string>& kernels,
                          const std::string& statistic, int shuffles, Kernel chosen, int trials = default_trials,
                          std::uint32_t seed = 1, const py::object& progress = py::none()) {
    SweepSettings settings;
    settings.ks = ks;
    settings.jobs = available_cpus();
    settings.repeat = repeat;
    settings.trials = trials;
    settings.seed = seed;
    if (py::isinstance<py::bool_>(progress) && progress.cast<bool>()) {
        // The progress line, in ksweep's words, on sys.stderr: through the
        // samples and the null's shuffles.
        settings.progress = [](const SweepProgress& p) {
            const py::gil_scoped_acquire gil;
            const py::object err = py::module_::import("sys").attr("stderr");
            err.attr("write")("\rsetsort.sweep: " + progress_text(p) + "\x1b[K");
            err.attr("flush")();
        };
    } else if (!progress.is_none()) {
        // Copies of the settings are made and dropped without the GIL (a size
        // sweep copies them per size): they share one reference to the
        // callable, taken and let go here, with the GIL.
        const auto callable = std::make_shared<py::object>(progress);
        // It is the package's adapter, which gives the user's callable
        // what it takes of each event: a sample's, or the null's shuffles.
        settings.progress = [callable](const SweepProgress& p) {
            const py::gil_scoped_acquire gil;
            (*callable)(p.round, p.rounds, p.k, p.ns_left / 1e9, p.shuffle, p.shuffles);
        };
    }
    for (const std::string& name : kernels) settings.kernels.push_back(kernel_of(name, chosen));
    if (settings.kernels.empty()) settings.kernels.push_back(chosen);
    const std::optional<Statistic> s = statistic_named(statistic);
    if (!s) throw py::value_error("statistic must be 'median' or 'min', not '" + statistic + "'");
    settings.statistic = *s;
    settings.shuffles = shuffles;
    settings.poll = interruptible();
    return settings;
}

// A sweep given no ks walks every group of k from k = 1 until the time
// turns, as ksweep does without --k; jobs above 0 are the null's threads.
void walk_or_take(SweepSettings& settings, long long n, int jobs) {
    if (settings.ks.empty()) {
        settings.ks = every_group_k(n);
        settings.until_turned = true;
    }
    if (jobs > 0) settings.jobs = jobs;
}

// The values of a checked, contiguous one-dimensional int32 array.
std::vector<int> values_of(const py::array_t<int, py::array::c_style>& values) {
    return std::vector<int>(values.data(), values.data() + values.size());
}

py::dict levels_result(const std::vector<LevelCounts>& levels) {
    const auto col = [&](auto value) {
        py::array_t<long long> out(static_cast<py::ssize_t>(levels.size()));
        for (std::size_t i = 0; i < levels.size(); ++i) out.mutable_at(static_cast<py::ssize_t>(i)) = value(levels[i]);
        return out;
    };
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
    const auto col = [&](auto value) {
        py::array_t<long long> out(static_cast<py::ssize_t>(counts.at.size()));
        for (std::size_t i = 0; i < counts.at.size(); ++i) out.mutable_at(static_cast<py::ssize_t>(i)) = value(counts.at[i]);
        return out;
    };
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
    require_columns(c, columns::counts, {"set"});
    return c;
}

py::dict sizes_result(const std::vector<SizePoint>& points) {
    const auto col = [&](auto value) {
        py::array_t<long long> out(static_cast<py::ssize_t>(points.size()));
        for (std::size_t i = 0; i < points.size(); ++i) out.mutable_at(static_cast<py::ssize_t>(i)) = value(points[i]);
        return out;
    };
    std::vector<std::string> bands;
    std::vector<std::string> kernels;
    py::array_t<double> fastest_ns(static_cast<py::ssize_t>(points.size()));
    for (std::size_t i = 0; i < points.size(); ++i) {
        bands.push_back(points[i].band);
        kernels.emplace_back(kernel_name(points[i].kernel));
        fastest_ns.mutable_at(static_cast<py::ssize_t>(i)) = points[i].fastest_ns;
    }
    py::dict c;
    c["n"] = col([](const SizePoint& p) { return p.n; });
    c["least_work_k"] = col([](const SizePoint& p) { return static_cast<long long>(p.least_work_k); });
    c["least_work_total"] = col([](const SizePoint& p) { return static_cast<long long>(p.least_work_total); });
    c["fastest_k"] = col([](const SizePoint& p) { return static_cast<long long>(p.fastest_k); });
    c["fastest_ns"] = fastest_ns;
    c["as_fast_from"] = col([](const SizePoint& p) { return static_cast<long long>(p.band_from); });
    c["as_fast_to"] = col([](const SizePoint& p) { return static_cast<long long>(p.band_to); });
    c["as_fast"] = text_column(bands);
    c["kernel"] = text_column(kernels);
    std::vector<std::string> edges;
    for (const SizePoint& p : points) edges.emplace_back(edge_name(p.fastest_edge));
    c["fastest_edge"] = text_column(edges);
    c["least_work_k_every"] = col([](const SizePoint& p) { return static_cast<long long>(p.least_work_k_every); });
    c["fewest_comparisons_k"] = col([](const SizePoint& p) { return static_cast<long long>(p.fewest_comparisons_k); });
    require_columns(c, columns::sizes, {});
    return c;
}

// The shape of that name; a ValueError naming the shapes when there is none.
setsort::Shape shape_of(const std::string& shape) {
    const std::optional<setsort::Shape> named = setsort::shape_named(shape);
    if (!named) throw py::value_error("shape must be one of random, ascending, descending, few-distinct, "
                                      "nearly-sorted, organ-pipe or sawtooth, not '" + shape + "'");
    return *named;
}

// One kernel's change between two runs as Python gives it; "failed" when fail_above is given: the
// fastest time grew beyond the noise by more than it.
py::dict change_dict(const setsort::KernelChange& k, const std::optional<double>& fail_above) {
    py::dict d;
    d["set"] = k.set;
    d["kernel"] = k.timed;
    d["old_k"] = k.old_k;
    d["new_k"] = k.new_k;
    d["k_moved"] = k.k_moved;
    d["old_ns"] = k.old_ns;
    d["new_ns"] = k.new_ns;
    d["ratio"] = k.ratio;
    d["ratio_error"] = k.ratio * std::expm1(k.log_noise);
    d["trial_noise"] = k.trial_noise;
    d["time_moved"] = k.time_moved;
    d["other_ks"] = k.other_ks;
    d["common_groups"] = k.common_groups;
    if (fail_above) d["failed"] = k.grew_more_than(*fail_above);
    d["text"] = k.text;
    return d;
}

// The SortCounts type, and the limits, columns and thresholds the package checks and shows by.
void bind_constants(py::module_& m) {
    static PyTypeObject counts_storage{};
    if (PyStructSequence_InitType2(&counts_storage, &sort_counts_desc) != 0) throw py::error_already_set();
    sort_counts_type = &counts_storage;
    m.attr("SortCounts") = py::reinterpret_borrow<py::object>(reinterpret_cast<PyObject*>(sort_counts_type));

    // The limits of a sweep's arguments, which the package checks them against.
    py::dict limits;
    limits["max_generated_n"] = max_generated_n;
    limits["max_repeat"] = max_repeat;
    limits["max_shuffles"] = max_shuffles;
    limits["max_jobs"] = max_jobs;
    limits["max_saved_run_bytes"] = max_saved_run_bytes;
    m.attr("limits") = limits;
    py::dict column_lists;
    column_lists["sweep"] = std::vector<std::string>(columns::sweep.begin(), columns::sweep.end());
    column_lists["sizes"] = std::vector<std::string>(columns::sizes.begin(), columns::sizes.end());
    column_lists["levels"] = std::vector<std::string>(columns::levels.begin(), columns::levels.end());
    column_lists["counts"] = std::vector<std::string>(columns::counts.begin(), columns::counts.end());
    m.attr("columns") = column_lists;
    m.attr("default_trials") = default_trials;
    m.attr("named_share") = named_share;
    m.attr("unsteady_spread") = unsteady_spread;
    m.attr("min_band_share") = min_band_share;
}

// The sort, its counts, what a random order would give, and the split tree's depths.
void bind_sort(py::module_& m, setsort::Kernel chosen) {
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

    m.def("ks_of_range", [](const std::tuple<long long, long long, long long>& range, long long n) {
        return ks_of_ranges({k_range_of(range)}, n).ks;
    });
}

// The sweeps: timed here, or of samples given.
void bind_sweeps(py::module_& m, setsort::Kernel chosen) {
    m.def("sweep", [chosen](const py::array_t<int, py::array::c_style>& values, const std::vector<int>& ks, int repeat,
                            const std::vector<std::string>& kernels, const std::string& statistic, int shuffles,
                            int trials, std::uint32_t seed, const py::object& progress, const std::string& call,
                            bool stable, int jobs) {
        const std::vector<int> data = values_of(values);
        SweepSettings settings = settings_of(ks, repeat, kernels, statistic, shuffles, chosen, trials, seed, progress);
        settings.stable = stable;
        walk_or_take(settings, static_cast<long long>(data.size()), jobs);
        const MachineState started = machine_state();
        const SetSweep swept = without_gil([&] { return sweep_set(1, data, settings); });
        py::dict result = sweep_result(swept);
        result["document"] =
            document_of(call_provenance(call, settings, values_source(std::span<const int>(data)), started), settings, {swept});
        return result;
    });

    // The sweep of values of another type, on the generic sort of that type.
    m.def("sweep_typed", [chosen](const py::array& values, const std::vector<int>& ks, int repeat,
                                  const std::string& statistic, int shuffles, int trials, std::uint32_t seed,
                                  const py::object& progress, const std::string& call, bool stable, int jobs) {
        const TypedValues typed = typed_of(values);
        SweepSettings settings = settings_of(ks, repeat, {}, statistic, shuffles, chosen, trials, seed, progress);
        settings.stable = stable;
        walk_or_take(settings, static_cast<long long>(values.size()), jobs);
        const MachineState started = machine_state();
        const SetSweep swept = without_gil([&] {
            return std::visit([&](const auto& v) { return sweep_values(v, NumberLess{}, settings); }, typed);
        });
        py::dict result = sweep_result(swept);
        result["document"] =
            document_of(call_provenance(call, settings, values_source(typed), started), settings, {swept});
        return result;
    });

    m.def("sweep_samples", [](const py::array_t<int, py::array::c_style>& values, const std::vector<int>& ks,
                              const std::vector<std::string>& kernels, const std::string& statistic, int shuffles,
                              std::uint32_t seed, const std::vector<KernelSamples>& samples, const std::string& call) {
        const std::vector<int> data = values_of(values);
        SweepSettings settings = settings_of(ks, 1, {}, statistic, shuffles, Kernel::plain, 1, seed);
        settings.kernels.clear();
        for (const std::string& name : kernels) {
            const std::optional<Kernel> kernel = kernel_named(name);
            if (!kernel) throw py::value_error("kernel names are avx512, avx2, plain or literal, not '" + name + "'");
            settings.kernels.push_back(*kernel);
        }
        try {
            const SetSweep swept = without_gil([&] { return sweep_of_samples(1, data, settings, samples); });
            py::dict result = sweep_result(swept);
            SweepSettings saved = settings;
            saved.repeat = swept.rounds;
            saved.trials = swept.trials;
            result["document"] = document_of(call_provenance(call, settings, values_source(std::span<const int>(data))), saved, {swept});
            return result;
        } catch (const std::invalid_argument& e) {
            throw py::value_error(std::string(e.what()).substr(std::string("setsort::sweep_of_samples: ").size()));
        }
    });
}

// Saved runs read back and compared.
void bind_runs(py::module_& m) {
    m.def("load", [](const std::string& text) {
        SavedRun run;
        try {
            run = run_from_json(text);
        } catch (const std::invalid_argument& e) {
            throw py::value_error(e.what());
        }
        py::list sweeps;
        for (const SetSweep& sweep : run.sweeps) sweeps.append(sweep_result(sweep));
        py::dict out;
        out["sweeps"] = sweeps;
        out["sizes"] = run.sizes.empty() ? py::object(py::none()) : py::object(sizes_result(run.sizes));
        return out;
    });

    m.def("compare", [](const std::string& old_text, const std::string& new_text, bool anyway,
                        const std::optional<double>& fail_above) {
        RunComparison c;
        try {
            c = compare_runs(run_from_json(old_text), run_from_json(new_text), anyway);
        } catch (const std::invalid_argument& e) {
            throw py::value_error(e.what());
        }
        if (c.refusal) throw py::value_error("cannot compare: " + c.refusal->why);
        py::list changes;
        for (const KernelChange& k : c.changes) changes.append(change_dict(k, fail_above));
        for (const std::string& difference : c.machine_differences) {
            const std::string text = "the runs' machines differ: " + difference;
            const py::object category = py::module_::import("setsort").attr("MachineDiffersWarning");
            if (PyErr_WarnEx(category.ptr(), text.c_str(), 1) != 0) throw py::error_already_set();
        }
        return changes;
    });
}

// Best k against n.
void bind_sizes(py::module_& m, setsort::Kernel chosen) {
    m.def("sizes", [chosen](long long from, long long to, int per_decade, const std::string& shape, std::uint32_t seed,
                            int distinct, double swapped, long long run_length, const std::optional<std::vector<int>>& ks,
                            const std::optional<std::tuple<long long, long long, long long>>& range, int repeat,
                            const std::vector<std::string>& kernels,
                            const std::string& statistic, const std::string& call) {
        SizeSweepSettings settings;
        settings.sizes = {from, to, per_decade};
        settings.shape = shape_of(shape);
        settings.seed = seed;
        settings.shape_params = {distinct, swapped, run_length};
        settings.sweep = settings_of({}, repeat, kernels, statistic, 1, chosen);
        if (range) {
            // A range stops at n, as ksweep's ranges of k do.
            settings.ks = [piece = k_range_of(*range)](long long n) {
                return ks_of_ranges({piece}, n).ks;
            };
        } else if (ks) {
            settings.ks = [ks = *ks](long long) { return ks; };
        }
        std::vector<SetSweep> sweeps;
        settings.after_sweep = [&sweeps](const SetSweep& sweep) { sweeps.push_back(sweep); };
        const MachineState started = machine_state();
        const std::vector<SizePoint> points = without_gil([&] { return best_k_against_n(settings); });
        py::dict result = sizes_result(points);
        DataSource data;
        data.kind = DataSource::Kind::generated;
        data.shape = settings.shape;
        data.params = settings.shape_params;
        data.seed = seed;
        result["document"] =
            py::str(document_of(call_provenance(call, settings.sweep, data, started), settings.sweep, sweeps, points));
        return result;
    });
}

// The run that a saved run's text holds; a ValueError saying why not.
SavedRun run_of_document(const std::string& document) {
    try {
        return run_from_json(document);
    } catch (const std::invalid_argument& e) {
        throw py::value_error(e.what());
    }
}

// The charts ksweep draws, of a saved run's sweep or rows, and of a small
// set's split tree.
void bind_charts(py::module_& m) {
    m.def("sweep_chart", [](const std::string& document, std::size_t index) {
        const SavedRun run = run_of_document(document);
        if (index >= run.sweeps.size()) throw py::index_error("the run holds no sweep " + std::to_string(index));
        const SetSweep& sweep = run.sweeps[index];
        return render_svg({sweep}, {sweep_heading(sweep, run.provenance.data)});
    });
    m.def("sizes_chart", [](const std::string& document) {
        const SavedRun run = run_of_document(document);
        std::string kernels;
        for (const std::string& name : run.provenance.kernels) kernels += (kernels.empty() ? "" : ", ") + name;
        const std::string what = data_text(run.provenance.data, 0) + "; " + rounds_text(run.repeat) + "; " +
                                 (run.provenance.kernels.size() == 1 ? "kernel " : "kernels ") + kernels;
        return render_size_svg(run.sizes, what);
    });
    m.def("tree_chart", [](const py::array_t<int, py::array::c_style>& values, const py::handle& k,
                           const std::string& title) {
        return render_tree_svg(values_of(values), k_of(k), title);
    });
    m.attr("max_tree_values") = max_tree_values;
}

// The kernel a call without one uses: SETSORT_SORT_PATH's, read once, at
// import; a setting this CPU cannot follow gets one RuntimeWarning.
setsort::Kernel kernel_at_import() {
    const char* setting = std::getenv("SETSORT_SORT_PATH");
    const KernelChoice choice = choose_kernel(setting);
    if (!choice.unknown.empty()) {
        const std::string warning = std::string("SETSORT_SORT_PATH=") + setting + " " + choice.unknown;
        if (PyErr_WarnEx(PyExc_RuntimeWarning, warning.c_str(), 1) != 0) throw py::error_already_set();
    }
    return choice.kernel;
}

}  // namespace
}  // namespace setsort

PYBIND11_MODULE(_setsort, m) {
    m.doc() = "The extension under the setsort package; use setsort's functions, which check their arguments.";
    m.attr("__version__") = SETSORT_VERSION;
    const setsort::Kernel chosen = setsort::kernel_at_import();
    m.attr("default_kernel") = setsort::kernel_name(chosen);
    setsort::bind_constants(m);
    setsort::bind_sort(m, chosen);
    setsort::bind_sweeps(m, chosen);
    setsort::bind_runs(m);
    setsort::bind_sizes(m, chosen);
    setsort::bind_charts(m);
}

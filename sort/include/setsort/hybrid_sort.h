#pragma once

// The hybrid merge sort of setsort, with its two counters, for other
// programs to link: find_package(setsort CONFIG REQUIRED) and the target
// setsort::core, static or shared. Requires C++20, which the target carries.
//
// The algorithm, whatever the element type:
// - a range of at most k elements (k below 1 acts as 1) is sorted by
//   insertion: each element moves left past every larger one before it, one
//   place at a time, and every such move counts one insertion shift;
// - a longer range [p, r] is split at q = p + (r - p) / 2, so that for an odd
//   length the left half takes the extra element; both halves are sorted,
//   left first, and then merged (setsort/split_tree.h);
// - a merge places one element at a time and counts one merge comparison for
//   every element it places while both runs still hold elements. It takes the
//   left run's element when comp(left, right) is true, else the right run's:
//   on equal keys the right run's element goes first.
//
// That tie rule makes the sort unstable. Sorting the pairs (1, 'a'), (1, 'b')
// by their first member at k = 1 splits them into two ranges of one and
// merges them: comp(1, 1) is false, so (1, 'b') is placed first. Insertion
// never moves equal elements past each other, so at k >= 2 those two stay in
// order; ties across a merge do not. SortOptions::stable takes ties from
// the left run instead, so that equal keys keep their input order; the
// merges then count by that rule (1 1 2 1 at k 2 makes 2 merge comparisons
// where the default makes 3).
//
// Threads: sorts of ranges that share no element may run at once on any
// threads. A SortScratch serves one sort at a time: give each thread its
// own. Nothing here keeps state between calls but what a caller's
// SortScratch holds.
//
// ABI: a shared build is libsetsort.so.MAJOR. Within a major version the
// exported functions keep their signatures and meanings; the options
// structs live in this header and reach the library field by field
// through inline functions, so a field added later changes no exported
// function (it comes with an entry of its own, the old one kept). A new
// major version may change anything, and says what in docs/cpp.md.

#include <climits>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <ranges>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <concepts>
#include <utility>
#include <vector>

#include "setsort/api.h"
#include "setsort/split_tree.h"
#include "setsort/version.h"
#include "setsort/detail/generic_sort.h"


namespace setsort {

// A version of setsort: major.minor.patch.
struct Version {
    int major = 0;
    int minor = 0;
    int patch = 0;
};

// The version of the library this program runs with (a shared library may
// be newer than the headers it was built with, SETSORT_VERSION_MAJOR and
// the others, within their major version).
SETSORT_API Version version() noexcept;

// What one sort did, counted apart. Both start at 0 for every call.
struct SortCounts {
    // Key comparisons made by the merges: one per element placed while both
    // runs still held elements.
    std::int64_t merge_comparisons = 0;
    // Elements moved one place right by insertion sort.
    std::int64_t insertion_shifts = 0;

    SortCounts& operator+=(const SortCounts& other) {
        merge_comparisons += other.merge_comparisons;
        insertion_shifts += other.insertion_shifts;
        return *this;
    }
    bool operator==(const SortCounts&) const = default;
};

// The kernels that carry out the sort's two steps, the insertion sort of a
// leaf and the merge of two runs. Every kernel gives the same values and the
// same counts; they differ in speed. avx512 and avx2 sort leaves in vector
// registers and merge sixteen values at a time (in one register of sixteen
// lanes, or two of eight); plain is portable C++ with branch-free merges;
// literal is the algorithm step by step as it is described (insertion by
// exchanging neighbours, fresh copies of both runs for every merge), for
// timing the algorithm itself, and always runs on one thread. (avx2 comes
// last so that the values of the others stay as they were.)
enum class Kernel { plain, avx512, literal, avx2 };

// True when this CPU (and this build) runs kernel.
SETSORT_API bool kernel_supported(Kernel kernel);
// "avx512", "avx2", "plain" or "literal"; "unknown" for a value that
// names no kernel.
SETSORT_API const char* kernel_name(Kernel kernel);
// The kernel of that name, or nullopt.
SETSORT_API std::optional<Kernel> kernel_named(std::string_view name);
// The kernels this CPU runs, fastest first.
SETSORT_API std::vector<Kernel> supported_kernels();
// The fastest kernel this CPU runs: what a sort uses unless told otherwise.
SETSORT_API Kernel fastest_kernel();
// The names of supported_kernels(), as messages list them: "avx2, plain, literal".
SETSORT_API std::string supported_kernel_names();

// What a setting that names a kernel (a program's environment, say; null
// when there is none) chooses: that kernel when this CPU runs it, else the
// fastest. unknown says why a setting was not followed, for the caller to
// warn with after the setting: "names no sort kernel this CPU runs (plain,
// literal); using plain"; it is empty when the setting was followed or
// there was none.
struct KernelChoice {
    Kernel kernel = Kernel::plain;
    std::string unknown;
};
SETSORT_API KernelChoice choose_kernel(const char* setting);

// Memory a caller keeps for the sort to use again and again: the int sort
// of n values needs n ints beside them, the generic sort room for up to n
// values of their type, and memory already touched costs no page faults
// the next time (large sizes are mapped on huge pages). One scratch serves
// any type, one sort at a time. Not copyable: it owns the memory.
class SortScratch {
public:
    SETSORT_API SortScratch() noexcept;
    SETSORT_API ~SortScratch();
    SETSORT_API SortScratch(SortScratch&& other) noexcept;
    SETSORT_API SortScratch& operator=(SortScratch&& other) noexcept;
    SortScratch(const SortScratch&) = delete;
    SortScratch& operator=(const SortScratch&) = delete;

    // Room for at least n ints, uninitialised: what it holds when that is
    // enough, else new memory (the old is freed first), its pages backed
    // before it returns, so that the sort that asked pays no page fault
    // while it runs. Throws std::bad_alloc when there is none.
    SETSORT_API std::span<int> ints(std::size_t n);
    // Room, backed now, for any sort of n values of value_bytes bytes each
    // (int values: 4): a caller who wants to pay for the memory up front,
    // so that even the first sort with this scratch costs what the next
    // ones cost. Throws std::bad_alloc when there is none.
    SETSORT_API void reserve(std::size_t n, std::size_t value_bytes);
    // The ints it holds room for.
    SETSORT_API std::size_t capacity() const noexcept;
    // Room for at least `bytes` bytes, aligned for any type of at most
    // 16 bytes' alignment, uninitialised, as ints() gives it: for the
    // generic sort's values.
    SETSORT_API std::span<std::byte> bytes(std::size_t bytes);
    // The memory it holds now (empty when none), as ints() last gave it.
    SETSORT_API std::span<const int> held() const noexcept;
    // Gives the memory back to the system now, rather than when it goes;
    // the next ints() maps it again.
    SETSORT_API void release() noexcept;

private:
    struct Memory;
    std::unique_ptr<Memory> memory_;
};

// A number of threads for a sort, named so that a call reads one way:
// hybrid_sort(values, 3, Threads{2}). 0 asks for every core.
struct Threads {
    constexpr explicit Threads(int count_of_threads) noexcept : count(count_of_threads) {}
    int count;
};

// How a sort runs. A plain struct: the library is handed its fields one by
// one (see the note on the ABI below), so a field added in a later version
// changes no exported function.
struct SortOptions {
    // Threads for the top levels: the two halves of a long range are sorted
    // at once (and, for ints, its merge is cut between them); 0 for every
    // core. The values and counts are the same on any number. The generic
    // sort runs on threads only for values that move without throwing, and
    // then calls comp and proj from several threads at once.
    int threads = 1;
    // The int sort's kernel; unset for fastest_kernel(). The generic sort
    // of other types refuses a kernel.
    std::optional<Kernel> kernel;
    // Memory kept by the caller for the sort's scratch; null for a buffer
    // of this call's own. One scratch serves one sort at a time.
    SortScratch* scratch = nullptr;
    // Ties go to the left run: equal keys keep their input order, and the
    // merges count by that rule (the default places the right run's
    // element first, as the algorithm is described).
    bool stable = false;
    // Count the merge comparisons and insertion shifts; false returns zero
    // counts, for a caller that wants only the order.
    bool counted = true;
};

namespace detail {

// The bits of rules in sort_ints: ties to the left run, counts not kept.
inline constexpr unsigned stable_rule = 1;
inline constexpr unsigned uncounted_rule = 2;

// The int sort as the shared library exports it, its options one by one:
// kernel is a Kernel's value or -1 for the fastest; rules are the bits
// above. Its arguments stay as they are for as long as the library's major
// version: an option added later comes with an entry of its own beside it.
SETSORT_API SortCounts sort_ints(std::span<int> values, int k, int threads, int kernel, SortScratch* scratch,
                                 unsigned rules);

}  // namespace detail

// Sorts values ascending with the tuned kernels of this machine (the same
// values and counts as the generic sort below on int), as options say: on
// their kernel and threads, with their kept scratch memory, by their tie
// rule. Throws std::length_error, before touching a value, when
// values.size() exceeds INT_MAX (sort such an array through the generic
// overloads, which index with std::ptrdiff_t); std::invalid_argument,
// before touching a value, for a kernel value that names no kernel, a
// kernel this CPU does not run, and values that lie in the scratch memory
// itself (the sort would write its runs over them); and std::bad_alloc
// when there is no memory for the scratch buffer of values.size() ints.
inline SortCounts hybrid_sort(std::span<int> values, int k, const SortOptions& options = {}) {
    const unsigned rules = (options.stable ? detail::stable_rule : 0u) | (options.counted ? 0u : detail::uncounted_rule);
    return detail::sort_ints(values, k, options.threads, options.kernel ? static_cast<int>(*options.kernel) : -1,
                             options.scratch, rules);
}

// The same on `threads` threads (0 for every core), with the same values
// and counts.
inline SortCounts hybrid_sort(std::span<int> values, int k, Threads threads) {
    SortOptions options;
    options.threads = threads.count;
    return hybrid_sort(values, k, options);
}

namespace generic {

// True when the sort of It with Comp and Proj is the int sort of the kernels.
template <class It, class Comp, class Proj>
inline constexpr bool is_plain_int_sort =
    std::contiguous_iterator<It> && std::is_same_v<std::iter_value_t<It>, int> &&
    !std::is_const_v<std::remove_reference_t<std::iter_reference_t<It>>> &&
    (std::is_same_v<Comp, std::ranges::less> || std::is_same_v<Comp, std::less<>> ||
     std::is_same_v<Comp, std::less<int>>) &&
    std::is_same_v<Proj, std::identity>;

// Ranges of values of any type shorter than this are not split between
// threads: a thread costs more than sorting them (bench/README.md, "The
// generic sort"). The int kernels have their own, min_parallel_ints
// (sort/src/Func.cpp): a merge of ints costs less a value.
inline constexpr std::ptrdiff_t min_parallel_values = std::ptrdiff_t{1} << 15;

// True when the generic sort of values of T may run on threads: a move
// that throws on one thread could not be undone on the other.
template <class T>
inline constexpr bool may_run_on_threads = std::is_nothrow_move_constructible_v<T> &&
                                           std::is_nothrow_move_assignable_v<T>;

// The threads a generic sort of n values uses: 1 unless T may run on
// threads; 0 asks for every core.
template <class T>
int threads_for(int asked, std::ptrdiff_t n) {
    if (!may_run_on_threads<T> || n < 2 * min_parallel_values) return 1;
    if (asked != 0) return asked < 1 ? 1 : asked;
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : static_cast<int>(cores);
}

// Throws std::invalid_argument, as the int sort does, when the values
// [first, first + n) lie in scratch's memory: the sort would write its
// room over them, or free them to make more room.
template <class It>
void refuse_values_in(const SortScratch& scratch, It first, std::iter_difference_t<It> n) {
    if constexpr (std::contiguous_iterator<It>) {
        const std::span<const int> held = scratch.held();
        const auto from = reinterpret_cast<std::uintptr_t>(std::to_address(first));
        const auto to = from + static_cast<std::size_t>(n) * sizeof(std::iter_value_t<It>);
        const auto held_from = reinterpret_cast<std::uintptr_t>(held.data());
        if (!held.empty() && from < held_from + held.size_bytes() && held_from < to) {
            throw std::invalid_argument(
                "setsort::hybrid_sort: the values lie in the scratch memory the sort would use beside them");
        }
    }
}

// The generic sort of [first, first + n) (n >= 1) at k >= 1, as options
// say; see hybrid_sort below.
template <class It, class Comp, class Proj>
SortCounts sort_values(It first, std::iter_difference_t<It> n, std::iter_difference_t<It> k,
                       const SortOptions& options, Comp& comp, Proj& proj) {
    using Value = std::iter_value_t<It>;
    if (options.kernel) throw std::invalid_argument("setsort::hybrid_sort: a kernel is for the int sort only");
    const int threads = threads_for<Value>(options.threads, n);
    constexpr bool two_buffers = detail::sorts_through_two_buffers<Value> && std::contiguous_iterator<It>;
    // Room for every value when it mirrors the range (two buffers, or on
    // threads), else for the longest left run.
    const auto room_size = static_cast<std::size_t>(two_buffers || threads > 1 ? n : n - n / 2);
    std::span<std::byte> kept;
    if (options.scratch != nullptr) {
        refuse_values_in(*options.scratch, first, n);
        kept = options.scratch->bytes(room_size * sizeof(Value));
    }
    detail::RunRoom<Value> room(room_size, kept.data(), kept.size());
    SortCounts counts;
    const auto run = [&]<bool Stable>() {
        if constexpr (two_buffers) {
            const detail::ConstructedRoom<Value> constructed(room.get(), room_size);
            detail::TwoBufferSorter<Value, Comp, Proj, Stable> sorter(std::to_address(first), k, comp, proj,
                                                                      room.get(), options.counted);
            sorter.sort(0, n - 1, threads, min_parallel_values, counts);
        } else {
            detail::GenericSorter<It, Comp, Proj, Stable> sorter(first, k, comp, proj, room.get(), options.counted);
            if (threads > 1) {
                sorter.sort_parallel(0, n - 1, threads, min_parallel_values, counts);
            } else {
                sorter.sort(0, n - 1, false, counts);
            }
        }
    };
    if (options.stable) {
        run.template operator()<true>();
    } else {
        run.template operator()<false>();
    }
    return counts;
}

}  // namespace generic

// Sorts [first, last) ascending by comp over proj's keys with the algorithm
// above, as options say, and returns its counts. Elements need only be
// movable. For int with std::ranges::less (or std::less) and no projection
// in contiguous memory it runs the tuned kernels of
// hybrid_sort(std::span<int>, ...), with the same result. Otherwise it
// needs room for half the range's values (all of them on threads), from
// options.scratch when it holds enough, and sorts ranges of any length the
// iterator's difference type holds; it leaves leaves and halves already in
// order where they are. On threads (options.threads, for values that move
// without throwing) it calls comp and proj from several threads at once.
// An exception from comp or proj propagates and leaves the range a
// permutation of its values, each once (on threads, the others stop at
// their next leaf or merge, and the first exception passes on); one from a
// move or the room's
// allocation may leave elements moved from; std::invalid_argument when
// options name a kernel for values other than int. The int sort throws as
// hybrid_sort(std::span<int>, ...) does.
template <std::random_access_iterator It, std::sentinel_for<It> S, std::integral K, class Comp = std::ranges::less,
          class Proj = std::identity>
    requires std::sortable<It, Comp, Proj>
SortCounts hybrid_sort(It first, S last, K k, const SortOptions& options, Comp comp = {}, Proj proj = {}) {
    const std::iter_difference_t<It> n = std::ranges::distance(first, last);
    if (n < 1) return {};
    if constexpr (generic::is_plain_int_sort<It, Comp, Proj>) {
        const int int_k = std::cmp_less(k, 1) ? 1 : std::cmp_greater(k, INT_MAX) ? INT_MAX : static_cast<int>(k);
        return hybrid_sort(std::span<int>(std::to_address(first), static_cast<std::size_t>(n)), int_k, options);
    } else {
        using Index = std::iter_difference_t<It>;
        const Index index_k = std::cmp_less(k, 1) ? 1 : std::cmp_greater(k, n) ? n : static_cast<Index>(k);
        return generic::sort_values(first, n, index_k, options, comp, proj);
    }
}

// The same with the default options: counted, the design's tie rule, on
// the calling thread.
template <std::random_access_iterator It, std::sentinel_for<It> S, std::integral K, class Comp = std::ranges::less,
          class Proj = std::identity>
    requires std::sortable<It, Comp, Proj>
SortCounts hybrid_sort(It first, S last, K k, Comp comp = {}, Proj proj = {}) {
    return hybrid_sort(first, last, k, SortOptions{}, std::move(comp), std::move(proj));
}

// The same over a whole range: hybrid_sort(std::ranges::begin(range),
// std::ranges::end(range), k, options, comp, proj).
template <std::ranges::random_access_range R, std::integral K, class Comp = std::ranges::less,
          class Proj = std::identity>
    requires std::sortable<std::ranges::iterator_t<R>, Comp, Proj>
SortCounts hybrid_sort(R&& range, K k, const SortOptions& options, Comp comp = {}, Proj proj = {}) {
    return hybrid_sort(std::ranges::begin(range), std::ranges::end(range), k, options, std::move(comp),
                       std::move(proj));
}

// The same over a whole range with the default options.
template <std::ranges::random_access_range R, std::integral K, class Comp = std::ranges::less,
          class Proj = std::identity>
    requires std::sortable<std::ranges::iterator_t<R>, Comp, Proj>
SortCounts hybrid_sort(R&& range, K k, Comp comp = {}, Proj proj = {}) {
    return hybrid_sort(std::ranges::begin(range), std::ranges::end(range), k, SortOptions{}, std::move(comp),
                       std::move(proj));
}

// The calling convention of every sort and sweep: the range, k (or a
// sweep's settings), the comparator, the options, the projection. The
// orders above with the options before the comparator stay through 2.x.
template <std::random_access_iterator It, std::sentinel_for<It> S, std::integral K, class Comp,
          class Proj = std::identity>
    requires std::sortable<It, Comp, Proj>
SortCounts hybrid_sort(It first, S last, K k, Comp comp, const SortOptions& options, Proj proj = {}) {
    return hybrid_sort(first, last, k, options, std::move(comp), std::move(proj));
}
template <std::ranges::random_access_range R, std::integral K, class Comp, class Proj = std::identity>
    requires std::sortable<std::ranges::iterator_t<R>, Comp, Proj>
SortCounts hybrid_sort(R&& range, K k, Comp comp, const SortOptions& options, Proj proj = {}) {
    return hybrid_sort(std::ranges::begin(range), std::ranges::end(range), k, options, std::move(comp),
                       std::move(proj));
}

// Threads{n} in the options' place, before or after the comparator: the
// default options on n threads.
template <std::ranges::random_access_range R, std::integral K, class Comp = std::ranges::less,
          class Proj = std::identity>
    requires std::sortable<std::ranges::iterator_t<R>, Comp, Proj>
SortCounts hybrid_sort(R&& range, K k, Threads threads, Comp comp = {}, Proj proj = {}) {
    SortOptions options;
    options.threads = threads.count;
    return hybrid_sort(std::forward<R>(range), k, options, std::move(comp), std::move(proj));
}
template <std::ranges::random_access_range R, std::integral K, class Comp, class Proj = std::identity>
    requires std::sortable<std::ranges::iterator_t<R>, Comp, Proj>
SortCounts hybrid_sort(R&& range, K k, Comp comp, Threads threads, Proj proj = {}) {
    return hybrid_sort(std::forward<R>(range), k, threads, std::move(comp), std::move(proj));
}

// The k a sort of values of type T takes when none is given, inside the
// fastest band of sweeps of random values of that kind (bench/README.md,
// "The default k"): 64 for numbers (ints run the vector kernels, whose
// leaves of up to 64 or 128 values sort in registers; other numbers the generic
// sort, whose comparisons are as cheap), 16 for other types (records and
// strings, whose comparisons cost more: their fastest k measured 8 to 32).
template <class T>
inline constexpr int default_k = std::is_arithmetic_v<T> ? 64 : 16;

// Sorts range ascending by std::ranges::less at its type's default_k, with
// the default options.
template <std::ranges::random_access_range R>
    requires std::sortable<std::ranges::iterator_t<R>>
SortCounts hybrid_sort(R&& range) {
    return hybrid_sort(std::forward<R>(range), default_k<std::ranges::range_value_t<R>>);
}

namespace detail {

// Always false, for a static_assert that fires only when its template is
// chosen.
template <class...>
inline constexpr bool never = false;

}  // namespace detail

// The common mistakes, each chosen only where no sort above fits, said in
// one sentence instead of pages of unsatisfied constraints.
template <std::ranges::random_access_range R, std::integral K>
    requires(!std::sortable<std::ranges::iterator_t<R>>)
SortCounts hybrid_sort(R&&, K) {
    static_assert(detail::never<R>,
                  "setsort::hybrid_sort: these values have no operator< to sort by: pass a comparator, and a "
                  "projection to the key to compare (hybrid_sort(range, k, comp, proj))");
    return {};
}
template <std::ranges::random_access_range R, std::integral K, std::integral Count>
SortCounts hybrid_sort(R&&, K, Count) {
    static_assert(detail::never<R>,
                  "setsort::hybrid_sort: a third integer names nothing: threads go as setsort::Threads{n} (or in "
                  "SortOptions::threads), so that hybrid_sort(values, 3, 2) cannot mean two things");
    return {};
}
template <std::ranges::random_access_range R, std::integral K, class Comp>
    requires(!std::sortable<std::ranges::iterator_t<R>, Comp> && !std::is_convertible_v<Comp, const SortOptions&> &&
             !std::is_same_v<std::remove_cvref_t<Comp>, Threads> && !std::integral<Comp>)
SortCounts hybrid_sort(R&&, K, Comp) {
    static_assert(detail::never<R>,
                  "setsort::hybrid_sort: the comparator cannot order two values of the range (it must take two of "
                  "them, or of the keys a projection gives, and return bool): hybrid_sort(range, k, comp, proj)");
    return {};
}
template <std::ranges::random_access_range R, class NotK>
    requires(!std::integral<std::remove_cvref_t<NotK>>)
SortCounts hybrid_sort(R&&, NotK&&) {
    static_assert(detail::never<R>,
                  "setsort::hybrid_sort: the second argument is k, an integer (hybrid_sort(range) takes the default "
                  "k; hybrid_sort(range, k, comp, options, proj) the rest)");
    return {};
}

}  // namespace setsort

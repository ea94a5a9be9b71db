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
// order; ties across a merge do not.

#include <climits>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <ranges>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <concepts>
#include <utility>
#include <vector>

#include "setsort/api.h"
#include "setsort/split_tree.h"


namespace setsort {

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

// Memory a caller keeps for the sort to use again and again: a sort of n
// values needs n ints beside them, and memory already touched costs no page
// faults the next time (large sizes are mapped on huge pages). Not
// copyable: it owns the memory.
class SortScratch {
public:
    SETSORT_API SortScratch() noexcept;
    SETSORT_API ~SortScratch();
    SETSORT_API SortScratch(SortScratch&& other) noexcept;
    SETSORT_API SortScratch& operator=(SortScratch&& other) noexcept;
    SortScratch(const SortScratch&) = delete;
    SortScratch& operator=(const SortScratch&) = delete;

    // Room for at least n ints, uninitialised: what it holds when that is
    // enough, else new memory (the old is freed first). Throws
    // std::bad_alloc when there is none.
    SETSORT_API std::span<int> ints(std::size_t n);
    // The ints it holds room for.
    SETSORT_API std::size_t capacity() const noexcept;
    // The memory it holds now (empty when none), as ints() last gave it.
    SETSORT_API std::span<const int> held() const noexcept;
    // Gives the memory back to the system now, rather than when it goes;
    // the next ints() maps it again.
    SETSORT_API void release() noexcept;

private:
    struct Memory;
    std::unique_ptr<Memory> memory_;
};

// How hybrid_sort(std::span<int>, ...) runs.
struct SortOptions {
    // Threads for the top levels: the two halves of a long range are sorted
    // at once and its merge is cut between them; 0 for every core. The
    // values and counts are the same on any number.
    int threads = 1;
    // The kernel; unset for fastest_kernel().
    std::optional<Kernel> kernel;
    // Memory kept by the caller for the sort's scratch; null for a buffer
    // of this call's own.
    SortScratch* scratch = nullptr;
};

// Sorts values ascending with the tuned kernels of this machine (the same
// values and counts as the generic sort below on int). threads (0 for every
// core) sorts the top levels on up to that many threads with the same
// result and counts. Throws std::length_error, before touching a value, when
// values.size() exceeds INT_MAX (sort such an array through the generic
// overloads, which index with std::ptrdiff_t), and std::bad_alloc when there
// is no memory for the scratch buffer of values.size() ints.
SETSORT_API SortCounts hybrid_sort(std::span<int> values, int k, int threads = 1);

// The same, as options say: on their kernel and threads, with their kept
// scratch memory. Throws std::invalid_argument, before touching a value, for
// a kernel value that names no kernel, a kernel this CPU does not run, and
// values that lie in the scratch memory itself (the sort would write its
// runs over them), and as above otherwise.
SETSORT_API SortCounts hybrid_sort(std::span<int> values, int k, const SortOptions& options);

namespace generic {

// The sort of any random-access sequence, on the calling thread. Holds the
// caller's comparator and projection and one buffer that every merge reuses
// for its left run.
template <class It, class Comp, class Proj>
class Sorter {
public:
    using Value = std::iter_value_t<It>;
    using Index = std::iter_difference_t<It>;

    Sorter(It first, Index k, Comp& comp, Proj& proj) : first_(first), k_(k < 1 ? 1 : k), comp_(comp), proj_(proj) {}

    // Sorts first[p..r] (inclusive, p <= r) and adds to counts.
    void sort(Index p, Index r) {
        split_tree::walk(
            p, r, k_, [this](Index lp, Index lr, int) { insertion_sort(lp, lr); },
            [this](Index mp, Index mq, Index mr, int) { merge(mp, mq, mr); });
    }

    SortCounts counts;

private:
    // True when a goes before b: comp over the projected keys.
    template <class A, class B>
    bool before(A&& a, B&& b) {
        return std::invoke(comp_, std::invoke(proj_, std::forward<A>(a)), std::invoke(proj_, std::forward<B>(b)));
    }

    // Moves each element left past the larger ones before it, one shift per
    // place moved.
    void insertion_sort(Index p, Index r) {
        for (Index j = p + 1; j <= r; ++j) {
            Value key = std::ranges::iter_move(first_ + j);
            Index i = j - 1;
            while (i >= p && before(key, first_[i])) {
                first_[i + 1] = std::ranges::iter_move(first_ + i);
                ++counts.insertion_shifts;
                --i;
            }
            first_[i + 1] = std::move(key);
        }
    }

    // Merges first[p..q] and first[q+1..r]: the left run moves to the
    // buffer, the right run stays where it is, and the output fills from p,
    // never overtaking the right run's next element.
    void merge(Index p, Index q, Index r) {
        left_.clear();
        left_.insert(left_.end(), std::make_move_iterator(first_ + p), std::make_move_iterator(first_ + q + 1));
        auto a = left_.begin();
        Index b = q + 1;
        Index out = p;
        while (a != left_.end() && b <= r) {
            ++counts.merge_comparisons;
            if (before(*a, first_[b])) {
                first_[out++] = std::move(*a++);
            } else {
                first_[out++] = std::ranges::iter_move(first_ + b++);
            }
        }
        while (a != left_.end()) first_[out++] = std::move(*a++);
    }

    It first_;
    Index k_;
    Comp& comp_;
    Proj& proj_;
    std::vector<Value> left_;
};

// True when the sort of It with Comp and Proj is the int sort of the kernels.
template <class It, class Comp, class Proj>
inline constexpr bool is_plain_int_sort =
    std::contiguous_iterator<It> && std::is_same_v<std::iter_value_t<It>, int> &&
    !std::is_const_v<std::remove_reference_t<std::iter_reference_t<It>>> &&
    (std::is_same_v<Comp, std::ranges::less> || std::is_same_v<Comp, std::less<>> ||
     std::is_same_v<Comp, std::less<int>>) &&
    std::is_same_v<Proj, std::identity>;

}  // namespace generic

// Sorts [first, last) ascending by comp over proj's keys with the algorithm
// above, and returns its counts. Elements need only be movable. For int with
// std::ranges::less (or std::less) and no projection in contiguous memory it
// runs the tuned kernels of hybrid_sort(std::span<int>, ...), with the same
// result. Otherwise it needs a buffer of up to half the range's elements;
// ranges of any length the iterator's difference type holds are sorted.
// Runs on the calling thread. An exception from comp, proj, a move or the
// buffer's allocation propagates and may leave elements of the range moved
// from; the int sort throws as hybrid_sort(std::span<int>, ...) does.
template <std::random_access_iterator It, std::sentinel_for<It> S, std::integral K, class Comp = std::ranges::less,
          class Proj = std::identity>
    requires std::sortable<It, Comp, Proj>
SortCounts hybrid_sort(It first, S last, K k, Comp comp = {}, Proj proj = {}) {
    const std::iter_difference_t<It> n = std::ranges::distance(first, last);
    if (n < 1) return {};
    if constexpr (generic::is_plain_int_sort<It, Comp, Proj>) {
        const int int_k = std::cmp_less(k, 1) ? 1 : std::cmp_greater(k, INT_MAX) ? INT_MAX : static_cast<int>(k);
        return hybrid_sort(std::span<int>(std::to_address(first), static_cast<std::size_t>(n)), int_k);
    } else {
        using Index = std::iter_difference_t<It>;
        const Index index_k = std::cmp_less(k, 1) ? 1 : std::cmp_greater(k, n) ? n : static_cast<Index>(k);
        generic::Sorter<It, Comp, Proj> sorter(first, index_k, comp, proj);
        sorter.sort(0, n - 1);
        return sorter.counts;
    }
}

// The same over a whole range: hybrid_sort(std::ranges::begin(range),
// std::ranges::end(range), k, comp, proj).
template <std::ranges::random_access_range R, std::integral K, class Comp = std::ranges::less,
          class Proj = std::identity>
    requires std::sortable<std::ranges::iterator_t<R>, Comp, Proj>
SortCounts hybrid_sort(R&& range, K k, Comp comp = {}, Proj proj = {}) {
    return hybrid_sort(std::ranges::begin(range), std::ranges::end(range), k, std::move(comp), std::move(proj));
}

}  // namespace setsort

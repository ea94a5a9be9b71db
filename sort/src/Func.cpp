#include "setsort/sort/Func.h"

#include <algorithm>
#include <new>
#include <optional>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "setsort/base/BigBuffer.h"
#include "setsort/sort/SortKernel.h"
#include "setsort/split_tree.h"

namespace setsort {

namespace {

using sort_kernel::KernelTable;

// Ranges at least this long are split between threads, and no thread gets
// less of a merge than this; below it a thread costs more than the work it
// takes over (bench/README.md, "What bounds the threads").
constexpr int min_parallel_ints = 1 << 16;
// Ranges up to this long get their scratch buffer on the stack: a heap
// buffer costs more than sorting them.
constexpr int stack_scratch_ints = 1024;

// Where a sorted range lies: in the values or in the scratch buffer, which
// mirrors their indexes.
enum class Where { values, scratch };

constexpr Where other(Where where) { return where == Where::values ? Where::scratch : Where::values; }

// The sort's two buffers. Each range, once sorted, lies in one of them,
// which the range's sort chooses and returns: a merge reads its halves from
// one buffer and writes the other, so no level copies its input, and a
// range whose halves turn out to be in order stays where they lie, so that
// ordered runs cost no copy at any level.
// They also carry how the sort counts its merges, which every merge needs.
struct Buffers {
    int* values;
    int* scratch;
    bool counted = true;  // Count at all.
    bool stable = false;  // Count ties as the left run's.
    int* of(Where where) const { return where == Where::values ? values : scratch; }
};

// A range's two sorted halves, [p, q] and [q + 1, r], and where each lies.
struct Halves {
    int p;
    int q;
    int r;
    Where left;
    Where right;
};

// Copies the halves that do not lie in into there: the rare case of halves
// that lie apart, kept out of the sort's common path.
[[gnu::noinline, gnu::cold]] void gather_into(Buffers buffers, const Halves& h, Where into) {
    const auto copy_across = [&](Where from, int first, int last) {
        std::copy(buffers.of(from) + first, buffers.of(from) + last + 1, buffers.of(other(from)) + first);
    };
    if (h.left != into) copy_across(h.left, h.p, h.q);
    if (h.right != into) copy_across(h.right, h.q + 1, h.r);
}

// The comparisons of the halves' merge, as they lie (0 uncounted).
inline std::int64_t comparisons_of(Buffers buffers, const Halves& h) {
    if (!buffers.counted) return 0;
    return sort_kernel::merge_comparisons(buffers.of(h.left) + h.p, h.q - h.p + 1, buffers.of(h.right) + h.q + 1,
                                          h.r - h.q, buffers.stable);
}

// When the halves are in order, places them together without a merge,
// where both lie or else in want (a copy of one half), and returns where;
// nothing when they need a merge.
inline std::optional<Where> place_in_order(Buffers buffers, const Halves& h, Where want) {
    if (buffers.of(h.left)[h.q] > buffers.of(h.right)[h.q + 1]) return std::nullopt;
    if (h.left == h.right) return h.left;
    gather_into(buffers, h, want);
    return want;
}

// The buffer the halves' merge reads from: where both lie, or else the one
// that is not want, the half not there copied to it first (so that the
// merge ends in want).
inline Where gather_for_merge(Buffers buffers, const Halves& h, Where want) {
    if (h.left == h.right) return h.left;
    gather_into(buffers, h, other(want));
    return other(want);
}

// Ranges up to this long have the merges of their two halves run side by
// side, when both halves are split and the kernel can: each of those
// merges is short enough to wait on its own steps (bench/README.md, "The
// vector kernel").
constexpr int max_side_by_side_length = 512;

// Sorts the leaf [p, r], whose values are known to be ascending or not:
// one ascending stays in the values, where it stands; any other is
// insertion-sorted into want. Returns where it lies.
Where sort_leaf(const KernelTable& steps, Buffers buffers, int p, int r, bool ascending, Where want, SortCounts& counts) {
    if (ascending) return Where::values;
    counts.insertion_shifts += steps.leaf_sort(buffers.values + p, buffers.of(want) + p, r - p + 1);
    return want;
}

// True when the leaf [p, r] is ascending, by the kernel's check or else the
// standard library's.
bool leaf_is_ascending(const KernelTable& steps, Buffers buffers, int p, int r) {
    const int* const leaf = buffers.values + p;
    return steps.is_ascending != nullptr ? steps.is_ascending(leaf, r - p + 1) : std::is_sorted(leaf, leaf + r - p + 1);
}

Where sort_leaf(const KernelTable& steps, Buffers buffers, int p, int r, Where want, SortCounts& counts) {
    return sort_leaf(steps, buffers, p, r, leaf_is_ascending(steps, buffers, p, r), want, counts);
}

// Sorts two sibling leaves side by side into want, when the kernel can and
// neither is ascending already; otherwise one after the other.
std::pair<Where, Where> sort_leaves(const KernelTable& steps, Buffers buffers, int p, int q, int r, Where want,
                                    SortCounts& counts) {
    const bool left_ascending = leaf_is_ascending(steps, buffers, p, q);
    const bool right_ascending = leaf_is_ascending(steps, buffers, q + 1, r);
    if (steps.leaf_sort_two == nullptr || left_ascending || right_ascending) {
        return {sort_leaf(steps, buffers, p, q, left_ascending, want, counts),
                sort_leaf(steps, buffers, q + 1, r, right_ascending, want, counts)};
    }
    int* const sorted = buffers.of(want);
    counts.insertion_shifts +=
        steps.leaf_sort_two({buffers.values + p, sorted + p, q - p + 1},
                            {buffers.values + q + 1, sorted + q + 1, r - q});
    return {want, want};
}

Where sort_subtree(const KernelTable& steps, Buffers buffers, int p, int r, int k, Where want, SortCounts& counts);

// Places runs as sort_kernel::place_runs does, on the calling thread.
struct OnThisThread {
    const KernelTable& steps;
    void operator()(const int* src, int* dst, int p, int q, int r) const {
        sort_kernel::place_runs(steps, src, dst, p, q, r);
    }
};

// Merges halves that are not in order (or copies them, wholly reversed) by
// place(src, dst, p, q, r), into want when they lie apart. Returns where
// the range lies.
template <class Place>
Where merge_out_of_order(Buffers buffers, const Halves& h, Where want, const Place& place) {
    const Where from = gather_for_merge(buffers, h, want);
    place(buffers.of(from), buffers.of(other(from)), h.p, h.q, h.r);
    return other(from);
}

// Finishes a range whose halves are sorted: counts their merge, then
// places them in order or merges them by place. Returns where the range
// lies.
template <class Place>
Where merge_halves(Buffers buffers, const Halves& h, Where want, SortCounts& counts, const Place& place) {
    counts.merge_comparisons += comparisons_of(buffers, h);
    if (const std::optional<Where> placed = place_in_order(buffers, h, want)) return *placed;
    return merge_out_of_order(buffers, h, want, place);
}

// Sorts the two halves of a short range, each split in two, then merges
// both halves side by side and the range last.
Where sort_by_quarters(const KernelTable& steps, Buffers buffers, int p, int q, int r, int k, Where want,
                       SortCounts& counts) {
    const int left_q = split_tree::split_at(p, q);
    const int right_q = split_tree::split_at(q + 1, r);
    const Halves left{p, left_q, q, sort_subtree(steps, buffers, p, left_q, k, want, counts),
                      sort_subtree(steps, buffers, left_q + 1, q, k, want, counts)};
    const Halves right{q + 1, right_q, r, sort_subtree(steps, buffers, q + 1, right_q, k, want, counts),
                       sort_subtree(steps, buffers, right_q + 1, r, k, want, counts)};
    const Where half_want = other(want);
    counts.merge_comparisons += comparisons_of(buffers, left) + comparisons_of(buffers, right);
    std::optional<Where> left_at = place_in_order(buffers, left, half_want);
    std::optional<Where> right_at = place_in_order(buffers, right, half_want);
    if (!left_at && !right_at) {
        const Where left_from = gather_for_merge(buffers, left, half_want);
        const Where right_from = gather_for_merge(buffers, right, half_want);
        sort_kernel::place_runs_two(steps, {buffers.of(left_from), buffers.of(other(left_from)), {p, left_q, q}},
                                    {buffers.of(right_from), buffers.of(other(right_from)), {q + 1, right_q, r}});
        left_at = other(left_from);
        right_at = other(right_from);
    }
    // One half was in order: the other is merged alone.
    if (!left_at) left_at = merge_out_of_order(buffers, left, half_want, OnThisThread{steps});
    if (!right_at) right_at = merge_out_of_order(buffers, right, half_want, OnThisThread{steps});
    return merge_halves(buffers, {p, q, r, *left_at, *right_at}, want, counts, OnThisThread{steps});
}

// Sorts the range [p, r] of the split tree, preferably into want (where
// its parent will not merge it from), and returns where it lies. Leaves read
// their values from the values buffer, where they stand. Children are
// finished before their parents, as split_tree::walk visits them; a short
// range whose halves are both split sorts its four quarters first and then
// merges both halves at once, and two leaves of one range are sorted at
// once, when the kernel can.
Where sort_subtree(const KernelTable& steps, Buffers buffers, int p, int r, int k, Where want, SortCounts& counts) {
    const int length = r - p + 1;
    if (split_tree::is_leaf(length, k)) return sort_leaf(steps, buffers, p, r, want, counts);
    const int q = split_tree::split_at(p, r);
    const bool left_is_leaf = split_tree::is_leaf(q - p + 1, k);
    const bool right_is_leaf = split_tree::is_leaf(r - q, k);
    if (steps.merge_two != nullptr && length <= max_side_by_side_length && !left_is_leaf && !right_is_leaf) {
        return sort_by_quarters(steps, buffers, p, q, r, k, want, counts);
    }
    Halves h{p, q, r, Where::values, Where::values};
    if (left_is_leaf && right_is_leaf) {
        std::tie(h.left, h.right) = sort_leaves(steps, buffers, p, q, r, other(want), counts);
    } else {
        h.left = sort_subtree(steps, buffers, p, q, k, other(want), counts);
        h.right = sort_subtree(steps, buffers, q + 1, r, k, other(want), counts);
    }
    return merge_halves(buffers, h, want, counts, OnThisThread{steps});
}

// Runs body(part) for part 0 .. parts - 1, each on a thread of its own but
// the last, which runs on the calling thread; when a thread cannot be
// started its part runs here too.
template <class Body>
void run_in_parallel(const ThreadPolicy& policy, int parts, const Body& body) {
    std::vector<std::jthread> threads(static_cast<std::size_t>(parts));  // Each joins when it goes.
    std::vector<int> inline_parts;
    inline_parts.reserve(static_cast<std::size_t>(parts));
    for (int part = 0; part + 1 < parts; ++part) {
        if (!try_start_thread(policy, threads[static_cast<std::size_t>(part)], [&body, part] { body(part); })) {
            inline_parts.push_back(part);
        }
    }
    for (int part : inline_parts) body(part);
    body(parts - 1);
}

// Places the runs src[p..q] and src[q+1..r] in dst[p..r] as place_runs
// does, a merge cut into stretches of the output that are merged at once.
void place_in_parallel(const KernelTable& steps, const ThreadPolicy& policy, int threads, const int* src, int* dst, int p,
                       int q, int r) {
    const int n1 = q - p + 1;
    const int n2 = r - q;
    const int parts = parallel_parts(n1 + n2, threads);
    if (parts <= 1 || src[q] <= src[q + 1] || src[r] < src[p]) return sort_kernel::place_runs(steps, src, dst, p, q, r);
    const int* left = src + p;
    const int* right = src + q + 1;
    std::vector<int> bounds(static_cast<std::size_t>(parts) + 1);
    sort_kernel::merge_path_bounds(left, n1, right, n2, parts, bounds.data());
    run_in_parallel(policy, parts, [&](int part) {
        const int begin = sort_kernel::piece_begin(n1 + n2, parts, part);
        const int end = sort_kernel::piece_begin(n1 + n2, parts, part + 1);
        const int i0 = bounds[static_cast<std::size_t>(part)];
        const int i1 = bounds[static_cast<std::size_t>(part) + 1];
        steps.merge(left + i0, i1 - i0, right + (begin - i0), (end - i1) - (begin - i0), dst + p + begin);
    });
}

// sort_subtree on up to `threads` threads: the halves of a long range are
// sorted at once (each with half the threads) and the merge is cut between
// the threads. The counts and where the range lies are those of
// sort_subtree.
Where sort_subtree_parallel(const KernelTable& steps, const ThreadPolicy& policy, Buffers buffers, int p, int r, int k,
                            Where want, int threads, SortCounts& counts) {
    const int length = r - p + 1;
    if (threads <= 1 || split_tree::is_leaf(length, k) || length < min_parallel_ints) {
        return sort_subtree(steps, buffers, p, r, k, want, counts);
    }
    const int q = split_tree::split_at(p, r);
    SortCounts halves[2];
    Where lie[2] = {Where::values, Where::values};
    const int left_threads = threads / 2;
    run_in_parallel(policy, 2, [&](int half) {
        // Counted on the thread's own stack and stored once: counters that
        // two threads update in one cache line would pass it to and fro.
        SortCounts mine;
        if (half == 0) {
            lie[0] = sort_subtree_parallel(steps, policy, buffers, p, q, k, other(want), left_threads, mine);
        } else {
            lie[1] = sort_subtree_parallel(steps, policy, buffers, q + 1, r, k, other(want), threads - left_threads,
                                           mine);
        }
        halves[half] = mine;
    });
    counts += halves[0];
    counts += halves[1];
    return merge_halves(buffers, {p, q, r, lie[0], lie[1]}, want, counts,
                        [&](const int* src, int* dst, int first, int half_end, int last) {
                            place_in_parallel(steps, policy, threads, src, dst, first, half_end, last);
                        });
}

}  // namespace

int parallel_parts(int length, int threads) {
    return std::clamp(length / min_parallel_ints, 1, std::max(threads, 1));
}

namespace {

// sort_counted with the scratch buffer given (at least n ints).
SortCounts sort_with_scratch(int* array, int n, int k, int* scratch, const SortRun& run) {
    SortCounts counts;
    const KernelTable& steps = run.table != nullptr ? *run.table : sort_kernel::kernel_table(run.kernel);
    const Buffers buffers{array, scratch, run.counted, run.stable};
    const Where sorted = sort_subtree_parallel(steps, run.threads, buffers, 0, n - 1, k, Where::values,
                                               threads_to_use(run.threads), counts);
    if (sorted == Where::scratch) std::copy(scratch, scratch + n, array);
    return run.counted ? counts : SortCounts{};
}

}  // namespace

SortCounts sort_counted(int* array, int n, int k, const SortRun& run) {
    SortCounts counts;
    if (n < 1) return counts;
    if (run.kernel == Kernel::literal) {  // The algorithm as described: one thread, no scratch.
        sort_kernel::literal_sort(array, n, k, counts.merge_comparisons, counts.insertion_shifts, run.stable);
        return run.counted ? counts : SortCounts{};
    }
    if (run.scratch != nullptr) return sort_with_scratch(array, n, k, run.scratch, run);
    if (n <= stack_scratch_ints) {
        int scratch[stack_scratch_ints];
        return sort_with_scratch(array, n, k, scratch, run);
    }
    BigArray<int> scratch(static_cast<std::size_t>(n));
    return sort_with_scratch(array, n, k, scratch.get(), run);
}

void insertion_sort(int* array, int p, int r, int k, std::int64_t& m_cmp, std::int64_t& i_cmp) {
    // Splits depend only on the range's length, so the range is sorted as
    // indexes 0..length-1, which the scratch buffer mirrors.
    const SortCounts counts = sort_counted(array + p, r - p + 1, k, SortRun{});
    m_cmp += counts.merge_comparisons;
    i_cmp += counts.insertion_shifts;
}

}  // namespace setsort

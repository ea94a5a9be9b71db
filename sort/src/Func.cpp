#include "setsort/sort/Func.h"

#include <algorithm>
#include <new>
#include <thread>
#include <vector>

#include "setsort/base/BigBuffer.h"
#include "setsort/sort/SortKernel.h"
#include "setsort/split_tree.h"

namespace setsort {

namespace {

using sort_kernel::Steps;

// Ranges at least this long are split between threads, and no thread gets
// less of a merge than this; below it a thread costs more than the work it
// takes over (bench/README.md, "What bounds the threads").
constexpr int min_parallel_length = 1 << 16;
// Ranges up to this long get their scratch buffer on the stack: a heap
// buffer costs more than sorting them.
constexpr int stack_scratch_ints = 1024;

// The sort's two buffers: the values, and the scratch buffer that mirrors
// their indexes. A range at an even depth of the split tree ends in the
// values, one at an odd depth in the scratch buffer, so each merge reads its
// halves from the buffer it does not end in and no level copies its input.
struct Buffers {
    int* values;
    int* scratch;
    int* at_depth(int depth) const { return depth % 2 == 0 ? values : scratch; }
};

// Ranges up to this long have the merges of their two halves run side by
// side, when both halves are split and the kernel can: each of those
// merges is short enough to wait on its own steps (bench/README.md, "The
// AVX2 kernel").
constexpr int max_side_by_side_length = 512;

// Sorts the range [p, r] of the split tree, at depth, into the buffer of its
// depth. Leaves read their values from the values buffer, where they stand.
// Children are finished before their parents, as split_tree::walk visits
// them; a short range whose halves are both split sorts its four quarters
// first and then merges both halves at once, and two leaves of one range
// are sorted at once, when the kernel can.
void sort_subtree(const Steps& steps, Buffers buffers, int p, int r, int k, int depth, SortCounts& counts) {
    const int length = r - p + 1;
    if (split_tree::is_leaf(length, k)) {
        counts.insertion_shifts += steps.leaf_sort(buffers.values + p, buffers.at_depth(depth) + p, length);
        return;
    }
    const int q = split_tree::split_at(p, r);
    if (steps.merge_two != nullptr && length <= max_side_by_side_length && !split_tree::is_leaf(q - p + 1, k) &&
        !split_tree::is_leaf(r - q, k)) {
        const int left_q = split_tree::split_at(p, q);
        const int right_q = split_tree::split_at(q + 1, r);
        sort_subtree(steps, buffers, p, left_q, k, depth + 2, counts);
        sort_subtree(steps, buffers, left_q + 1, q, k, depth + 2, counts);
        sort_subtree(steps, buffers, q + 1, right_q, k, depth + 2, counts);
        sort_subtree(steps, buffers, right_q + 1, r, k, depth + 2, counts);
        counts.merge_comparisons += sort_kernel::merge_steps_two(steps, buffers.at_depth(depth + 2), buffers.at_depth(depth + 1),
                                                     {p, left_q, q}, {q + 1, right_q, r});
    } else if (steps.leaf_sort_two != nullptr && split_tree::is_leaf(q - p + 1, k) && split_tree::is_leaf(r - q, k)) {
        int* const sorted = buffers.at_depth(depth + 1);
        counts.insertion_shifts += steps.leaf_sort_two({buffers.values + p, sorted + p, q - p + 1},
                                             {buffers.values + q + 1, sorted + q + 1, r - q});
    } else {
        sort_subtree(steps, buffers, p, q, k, depth + 1, counts);
        sort_subtree(steps, buffers, q + 1, r, k, depth + 1, counts);
    }
    counts.merge_comparisons += sort_kernel::merge_step(steps, buffers.at_depth(depth + 1), buffers.at_depth(depth), p, q, r);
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

// Places the runs src[p..q] and src[q+1..r] in dst[p..r] as merge_step does,
// the merge cut into stretches of the output that are merged at once.
std::int64_t merge_in_parallel(const Steps& steps, const ThreadPolicy& policy, int threads, const int* src, int* dst,
                               int p, int q, int r) {
    const int n1 = q - p + 1;
    const int n2 = r - q;
    const int parts = parallel_parts(n1 + n2, threads);
    if (parts <= 1 || src[q] <= src[q + 1] || src[r] < src[p]) return sort_kernel::merge_step(steps, src, dst, p, q, r);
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
    return sort_kernel::merge_comparisons(left, n1, right, n2);
}

// sort_subtree on up to `threads` threads: the halves of a long range are
// sorted at once (each with half the threads) and the merge is cut between
// the threads. The counts are those of sort_subtree.
void sort_subtree_parallel(const Steps& steps, const ThreadPolicy& policy, Buffers buffers, int p, int r, int k,
                           int depth, int threads, SortCounts& counts) {
    const int length = r - p + 1;
    if (threads <= 1 || split_tree::is_leaf(length, k) || length < min_parallel_length) {
        sort_subtree(steps, buffers, p, r, k, depth, counts);
        return;
    }
    const int q = split_tree::split_at(p, r);
    SortCounts halves[2];
    const int left_threads = threads / 2;
    run_in_parallel(policy, 2, [&](int half) {
        // Counted on the thread's own stack and stored once: counters that
        // two threads update in one cache line would pass it to and fro.
        SortCounts mine;
        if (half == 0) {
            sort_subtree_parallel(steps, policy, buffers, p, q, k, depth + 1, left_threads, mine);
        } else {
            sort_subtree_parallel(steps, policy, buffers, q + 1, r, k, depth + 1, threads - left_threads, mine);
        }
        halves[half] = mine;
    });
    counts += halves[0];
    counts += halves[1];
    counts.merge_comparisons +=
        merge_in_parallel(steps, policy, threads, buffers.at_depth(depth + 1), buffers.at_depth(depth), p, q, r);
}

}  // namespace

namespace {

// Adds counts to the design's two counters.
void add(const SortCounts& counts, std::int64_t& m_cmp, std::int64_t& i_cmp) {
    m_cmp += counts.merge_comparisons;
    i_cmp += counts.insertion_shifts;
}

}  // namespace

int parallel_parts(int length, int threads) {
    return std::clamp(length / min_parallel_length, 1, std::max(threads, 1));
}

SortCounts insertion_sort_with_scratch(int* array, int n, int k, int* scratch, const SortRun& run) {
    SortCounts counts;
    if (n < 1) return counts;
    if (run.kernel == Kernel::literal) {  // The algorithm as described: one thread, no scratch.
        sort_kernel::literal_sort(array, n, k, counts.merge_comparisons, counts.insertion_shifts);
        return counts;
    }
    const Steps& steps = run.steps != nullptr ? *run.steps : sort_kernel::steps(run.kernel);
    sort_subtree_parallel(steps, run.threads, Buffers{array, scratch}, 0, n - 1, k, 0,
                          threads_to_use(run.threads), counts);
    return counts;
}

void insertion_sort(int* array, int n, int k, const SortRun& run, std::int64_t& m_cmp, std::int64_t& i_cmp) {
    if (n < 1) return;
    if (run.kernel == Kernel::literal || n <= stack_scratch_ints) {
        int scratch[stack_scratch_ints];
        add(insertion_sort_with_scratch(array, n, k, scratch, run), m_cmp, i_cmp);
        return;
    }
    BigArray<int> scratch(static_cast<std::size_t>(n));
    add(insertion_sort_with_scratch(array, n, k, scratch.get(), run), m_cmp, i_cmp);
}

void insertion_sort(int* array, int p, int r, int k, std::int64_t& m_cmp, std::int64_t& i_cmp) {
    // Splits depend only on the range's length, so the range is sorted as
    // indexes 0..length-1, which the scratch buffer mirrors.
    insertion_sort(array + p, r - p + 1, k, SortRun{}, m_cmp, i_cmp);
}

}  // namespace setsort

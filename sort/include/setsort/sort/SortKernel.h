#pragma once

// The kernels of the hybrid sort, a table of its two steps each (the
// insertion sort of a short range and the merge of two runs), chosen by the
// caller.
#include <cstdint>

#include "setsort/hybrid_sort.h"

namespace setsort {

// The two steps of the hybrid sort, carried out as fast as the CPU allows:
// the insertion sort of a short range and the linear merge of two sorted
// runs. Each step exists in plain C++, with AVX-512, with AVX2, and literally as the
// algorithm is described; which one runs is the caller's argument (a
// setsort::Kernel). Every kernel gives the same values and the same counts.
namespace sort_kernel {

// Every kernel, fastest first, in the order lists of them give.
inline constexpr Kernel all_kernels[] = {Kernel::avx512, Kernel::avx2, Kernel::plain, Kernel::literal};

// Sorts src[0..n) ascending by insertion into dst[0..n) (dst may be src):
// every element is moved right past the larger ones before it (one shift per
// element passed; equal elements never pass each other). Returns the shifts.
// Every loop is bounded by indexes, so values that change while it runs
// (another thread writing the array) give wrong values, never a read or
// write outside the range.
using LeafSort = std::int64_t (*)(const int* src, int* dst, int n);

// Merges the ascending runs left[0..n1) and right[0..n2) (n1, n2 >= 0) into
// out[0..n1 + n2), which overlaps neither run. Only the values matter: equal
// ints are the same whichever run they come from. Bounded by indexes as
// LeafSort is.
using Merge = void (*)(const int* left, int n1, const int* right, int n2, int* out);

// The arguments of one Merge.
struct MergeRuns {
    const int* left;
    int n1;
    const int* right;
    int n2;
    int* out;
};

// Two merges that share no memory, done as each would be alone: a kernel
// may run them side by side.
using MergeTwo = void (*)(const MergeRuns& first, const MergeRuns& second);

// The arguments of one LeafSort.
struct LeafRange {
    const int* src;
    int* dst;
    int n;
};

// Two leaf sorts of ranges that share no memory, done as each would be
// alone: a kernel may run them side by side. Returns both ranges' shifts.
using LeafSortTwo = std::int64_t (*)(const LeafRange& first, const LeafRange& second);

// True when src[0..n) is ascending (n >= 0).
using IsAscending = bool (*)(const int* src, int n);

// A kernel's function table: its two steps, its ways of running two of them
// at once (null for a kernel that runs them one after the other), and its
// check of order.
struct KernelTable {
    Kernel kernel;
    LeafSort leaf_sort;
    Merge merge;
    MergeTwo merge_two = nullptr;
    LeafSortTwo leaf_sort_two = nullptr;
    // The kernel's own check of a range's order, which the sort makes of
    // every leaf before it sorts one (null: the sort's portable check).
    IsAscending is_ascending = nullptr;
};

// The table of a supported kernel.
const KernelTable& kernel_table(Kernel kernel);

// The AVX-512 kernel's code (sixteen lanes, a register a merge step, four
// chains) over registers emulated in plain C++, which every CPU runs: for
// tests, so that the code the AVX-512 kernel shares with the AVX2 one is
// checked at its width where no AVX-512 runs. Slow.
const KernelTable& emulated_wide_table();

// The whole sort of array[0..n) by the literal kernel, on the calling
// thread: adds its merge comparisons to m_cmp and its shifts to i_cmp. Its
// merges take ties from the left run when stable, else from the right.
void literal_sort(int* array, int n, int k, std::int64_t& m_cmp, std::int64_t& i_cmp, bool stable = false);

// Places the ascending runs src[p..q] and src[q+1..r] (p <= q < r) in
// dst[p..r], another buffer: copies them when they are in order already or
// wholly reversed, merges them otherwise.
void place_runs(const KernelTable& steps, const int* src, int* dst, int p, int q, int r);

// One merge step of the sort: place_runs, and the merge's comparisons.
std::int64_t merge_step(const KernelTable& steps, const int* src, int* dst, int p, int q, int r);

// A split range [p, r] whose halves end at q.
struct Split {
    int p;
    int q;
    int r;
};

// The runs of a split range in src, placed in dst as place_runs does.
struct RunPlacement {
    const int* src;
    int* dst;
    Split split;
};

// Two placements that share no memory, as place_runs does each, their
// merges side by side when the kernel can.
void place_runs_two(const KernelTable& steps, const RunPlacement& first, const RunPlacement& second);

// Where the merge of the ascending runs left[0..n1) and right[0..n2) stands
// once it has placed `at` values (0 <= at <= n1 + n2): how many of them came
// from the left run, so that they and the first at - that many of the right
// run are the at smallest values of both.
int split_point(const int* left, int n1, const int* right, int n2, int at);

// The first output position of piece `part` (0 <= part <= parts) when the
// merge of total values is cut into `parts` pieces of nearly equal length.
inline int piece_begin(int total, int parts, int part) {
    return static_cast<int>(static_cast<std::int64_t>(total) * part / parts);
}

// Where each piece of the merge of left[0..n1) and right[0..n2), cut as
// piece_begin says, begins in the left run: bounds[part] for part 0 ..
// parts (bounds holds parts + 1). Found by split_point and kept consistent
// with each other, so that the pieces cover the output exactly once even if
// the values change while they are found.
void merge_path_bounds(const int* left, int n1, const int* right, int n2, int parts, int* bounds);

// The comparisons the merge of the ascending runs left[0..n1) and
// right[0..n2) (n1, n2 >= 1) makes when it places the right run's element
// first on ties (the left run's when stable): one for every element placed
// while both runs still hold elements, found from the runs' bounds with one
// binary search.
std::int64_t merge_comparisons(const int* left, int n1, const int* right, int n2, bool stable = false);

}  // namespace sort_kernel

}  // namespace setsort

#pragma once

// The design's routines of the hybrid merge sort (insertion_sort, merge)
// and the sort's one internal entry with its counts (sort_counted).
#include <cstdint>

#include "setsort/hybrid_sort.h"
#include "setsort/base/Threads.h"

namespace setsort {

namespace sort_kernel {
struct KernelTable;
}

// Sorts array[p..r] (inclusive; empty when r == p - 1) ascending in place with
// the hybrid merge sort on the fastest kernel, on the calling thread: a range
// of at most k elements is insertion-sorted, a longer one is split at
// q = (p + r) / 2, both halves sorted, then merged. A range of fewer than two
// elements is never split, so any k <= 1 gives a pure merge sort. Adds every
// merge key comparison to m_cmp and every insertion shift (one element moved
// one place right) to i_cmp; never resets either. Uses one scratch buffer of
// r - p + 1 ints for all merges.
void insertion_sort(int* array, int p, int r, int k, std::int64_t& m_cmp, std::int64_t& i_cmp);

// How one sort runs: its kernel (supported on this CPU), its threads and
// its scratch memory.
struct SortRun {
    Kernel kernel = fastest_kernel();
    ThreadPolicy threads;
    // The kernel table to run instead of the kernel's, for tests of a
    // kernel's code on emulated registers (sort_kernel::emulated_wide_table);
    // null for the kernel's own.
    const sort_kernel::KernelTable* table = nullptr;
    // A buffer of the caller's of at least n ints, overwritten, so that
    // memory already touched is reused (the literal kernel uses none); null
    // for one of the sort's own, on the stack for a short array.
    int* scratch = nullptr;
    // Ties go to the left run: the merges count by that rule (the values
    // of ints are the same by either).
    bool stable = false;
    // Count at all: false leaves both counts 0.
    bool counted = true;
};

// The sort's one entry: insertion_sort over array[0..n) as run says,
// returning its counts. On more than one thread the two halves of the top
// levels are sorted on threads of their own and the top merges split
// between them; the values and counts are the same. A thread that cannot
// start has its part done on the calling thread. Throws std::bad_alloc when
// there is no memory for a scratch buffer of its own.
SortCounts sort_counted(int* array, int n, int k, const SortRun& run);

// The parts a merge of length elements is cut into on `threads` threads:
// one per min_parallel_ints (65,536) elements at most, and never more
// than threads, so that what is asked for does not outgrow the work.
int parallel_parts(int length, int threads);

}  // namespace setsort

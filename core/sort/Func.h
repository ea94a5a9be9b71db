#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>


namespace setsort {

// Sorts array[p..r] (inclusive; empty when r == p - 1) ascending in place with
// the hybrid merge sort: a range of at most k elements is insertion-sorted,
// a longer one is split at q = (p + r) / 2, both halves sorted, then merged.
// A range of fewer than two elements is never split, so any k <= 1 gives a
// pure merge sort. Adds every merge key comparison to m_cmp and every
// insertion shift (one element moved one place right) to i_cmp; never resets
// either. Uses one scratch buffer of r - p + 1 ints for all merges.
void insertion_sort(int* array, int p, int r, int k, std::int64_t& m_cmp,
                    std::int64_t& i_cmp);

// As above, on threads threads (0 for every core; 1 is the call above):
// the two halves of the top levels are sorted on threads of their own and
// the top merges split between them. Results and counts are the same.
void insertion_sort(int* array, int p, int r, int k, std::int64_t& m_cmp, std::int64_t& i_cmp,
                    int threads);

// insertion_sort over array[0..n) with a scratch buffer of the caller's
// (at least n ints, overwritten), so that memory already touched can be
// reused, on threads threads as above.
void insertion_sort_with_scratch(int* array, int n, int k, int* scratch, int threads, std::int64_t& m_cmp,
                                 std::int64_t& i_cmp);

namespace sort_kernel {
enum class Path;
}

// As above, on the kernel of path (supported on this CPU) whatever the
// process's choice: for timing the kernels side by side.
void insertion_sort_with_scratch(int* array, int n, int k, int* scratch, int threads, std::int64_t& m_cmp,
                                 std::int64_t& i_cmp, sort_kernel::Path path);

// The threads a sort asked for `threads` runs on: threads, at most the
// cores present, and every core for 0.
int threads_to_use(int threads);

// The parts a merge of length elements is cut into on `threads` threads:
// one per min_parallel_length (65,536) elements at most, and never more
// than threads, so that what is asked for does not outgrow the work.
int parallel_parts(int length, int threads);

// Called before each thread a parallel sort starts, when set: a test seam
// that makes starting a thread fail (unset in the programs).
extern void (*thread_start_hook)();

// Merges the ascending runs array[p..q] and array[q+1..r] (p <= q < r) into
// one ascending run. On equal keys the right run's element goes first. Adds
// to m_cmp one comparison per element placed while both runs still held
// elements.
void merge(int* array, int p, int q, int r, std::int64_t& m_cmp);


}  // namespace setsort

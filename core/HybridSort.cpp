/*
 * Sorts the caller's span in place through insertion_sort and returns the work counts.
 */
#include "setsort/hybrid_sort.h"

#include "Func.h"

namespace setsort {

SortCounts hybrid_sort(std::span<int> values, int k, int threads) {
    SortCounts counts;
    if (values.empty()) return counts;
    // The last index is inclusive; insertion_sort adds to both counts.
    insertion_sort(values.data(), 0, static_cast<int>(values.size()) - 1, k, counts.merge_comparisons,
                   counts.insertion_shifts, threads);
    return counts;
}

}  // namespace setsort

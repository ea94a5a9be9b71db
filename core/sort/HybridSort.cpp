/*
 * Sorts the span in place by passing insertion_sort an inclusive int index range, and returns the
 * two counters handed to it.
 */
#include "setsort/hybrid_sort.h"

#include <climits>
#include <stdexcept>

#include "Func.h"

namespace setsort {

SortCounts hybrid_sort(std::span<int> values, int k, int threads) {
    if (values.size() > static_cast<std::size_t>(INT_MAX)) {
        throw std::length_error("setsort::hybrid_sort: more than INT_MAX ints; sort them through the iterator overload");
    }
    SortCounts counts;
    // Without this return an empty span would give a last index of -1 below.
    if (values.empty()) return counts;
    insertion_sort(values.data(), 0, static_cast<int>(values.size()) - 1, k, counts.merge_comparisons,
                   counts.insertion_shifts, threads);
    return counts;
}

}  // namespace setsort

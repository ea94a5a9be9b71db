#pragma once

#include <cstdint>
#include <span>

// The hybrid merge sort of setsort, for other programs to link
// (find_package(setsort CONFIG REQUIRED), target setsort::core).
namespace setsort {

// What one sort did, counted apart.
struct SortCounts {
    std::int64_t merge_comparisons = 0;  // Key comparisons made by the merges.
    std::int64_t insertion_shifts = 0;   // Elements moved one place right by insertion sort.
};

// Sorts values ascending. Every range of at most k elements is sorted by
// insertion; every longer one is split in two (the left half one longer when
// the length is odd), both halves are sorted and then merged, the right
// half's element going first on equal keys. Any k below 1 acts as 1, a pure
// merge sort. threads (0 for every core) sorts the top levels on that many
// threads with the same result and counts. values.size() must be at most
// INT_MAX. Throws std::bad_alloc when there is no memory for the scratch
// buffer of values.size() ints.
SortCounts hybrid_sort(std::span<int> values, int k, int threads = 1);

}  // namespace setsort

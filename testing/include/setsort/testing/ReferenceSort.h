#pragma once

// The literal reference sort that the fast sort must match, in its results
// and in both counters.
#include <cstdint>
#include <vector>

namespace test_support {

// The hybrid merge sort written out literally, step by step: swaps in the
// insertion sort, two freshly allocated runs per merge, one counted
// comparison per placement while both runs hold elements. The fast sort must
// match it exactly, in results and in both counters.
struct ReferenceResult {
    std::vector<int> sorted;
    std::int64_t m_cmp = 0;
    std::int64_t i_cmp = 0;
    // Insertion sort's key comparisons, each counted as it is made (which
    // the sort's counters do not count).
    std::int64_t insertion_comparisons = 0;
};

// Merges array[p..q] and array[q+1..r] literally; adds its comparisons.
void reference_merge(int* array, int p, int q, int r, std::int64_t& m_cmp);

// Sorts a copy of values with threshold k (k <= 1 behaves as k == 1).
ReferenceResult reference_sort(std::vector<int> values, int k);

}  // namespace test_support

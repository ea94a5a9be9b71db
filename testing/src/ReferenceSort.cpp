/*
 * Halves a range until a piece holds at most k values, insertion-sorts the pieces and merges them
 * back up, gathering the counts in one ReferenceResult passed down the recursion.
 */
#include "setsort/testing/ReferenceSort.h"

namespace test_support {

void reference_merge(int* array, int p, int q, int r, std::int64_t& m_cmp) {
    const int n1 = q - p + 1;
    const int n2 = r - q;
    std::vector<int> L(array + p, array + q + 1);
    std::vector<int> R(array + q + 1, array + r + 1);
    int a = 0;
    int b = 0;
    for (int t = p; t <= r; ++t) {
        if (a == n1) {
            array[t] = R[b++];
        } else if (b == n2) {
            array[t] = L[a++];
        } else {
            ++m_cmp;
            // On a tie the right run's value goes first.
            if (L[a] < R[b]) array[t] = L[a++];
            else array[t] = R[b++];
        }
    }
}

namespace {

void reference_hybrid(int* array, int p, int r, int k, ReferenceResult& counts) {
    const int length = r - p + 1;
    // The second test ends the recursion when k is below 1, and for an empty input, where r is -1.
    if (length <= k || length < 2) {
        for (int j = p + 1; j <= r; ++j) {
            const int key = array[j];
            int i = j - 1;
            while (i >= p) {
                ++counts.insertion_comparisons;
                // The comparison that ends the shifting is missing from i_cmp: 1 2 counts 1
                // comparison and 0 in i_cmp, 5 2 counts 1 and 1.
                if (!(array[i] > key)) break;
                ++counts.i_cmp;
                array[i + 1] = array[i];
                array[i] = key;
                --i;
            }
        }
        return;
    }
    const int q = (p + r) / 2;
    reference_hybrid(array, p, q, k, counts);
    reference_hybrid(array, q + 1, r, k, counts);
    reference_merge(array, p, q, r, counts.m_cmp);
}

}  // namespace

ReferenceResult reference_sort(std::vector<int> values, int k) {
    ReferenceResult result;
    reference_hybrid(values.data(), 0, static_cast<int>(values.size()) - 1, k, result);
    result.sorted = std::move(values);
    return result;
}

}  // namespace test_support

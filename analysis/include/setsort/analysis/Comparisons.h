#pragma once

// The key comparisons of the sort's insertion steps, which its counters do
// not count (they count insertion shifts): exactly for a given order, and as
// expected for distinct values in uniformly random order.
//
// Insertion sort of a leaf compares each key after the first with the keys
// before it until one is not larger: one comparison per shift, plus the
// comparison that ends the inner loop, which a key that moves to the front
// of the leaf (one below every key before it) never makes. For 5 2 9 1 at
// k 3 the leaves 5 2 and 9 1 make 1 shift each and both keys move to the
// front: 2 comparisons; at k 4 the leaf makes 4 shifts, and 9 stops at 5: 5.
#include <cstdint>
#include <span>

#include "setsort/analysis/Expected.h"
#include "setsort/api.h"

namespace setsort {

// The comparisons that end an inner loop, summed over the leaves of the
// split tree of values (in this order) at threshold k: per leaf of m values,
// m - 1 less the keys after the first that are below every key before them.
SETSORT_API std::int64_t insertion_loop_ends(std::span<const int> values, int k);

// The key comparisons of every leaf's insertion sort of values at threshold
// k: the sort's insertion shifts plus insertion_loop_ends. The same on every
// kernel, which all make the same shifts.
SETSORT_API std::int64_t insertion_comparisons(std::span<const int> values, int k);

// The mean and the variance of the key comparisons of insertion sort of m
// distinct values in uniformly random order. The key at index j (from 0)
// moves past b_j of the j keys before it, b_j uniform on 0..j and the b_j
// independent (the inversion table), and compares b_j + 1 times, or j times
// when b_j = j (it moved to the front). So the mean is m(m-1)/4 + m - H_m,
// and the variance the sum over j of those of the independent terms.
template <class Number>
Number expected_leaf_comparisons(long long m) {
    Number sum{};
    for (long long j = 1; j < m; ++j) sum = sum + Number(j) / Number(2) + Number(j) / Number(j + 1);
    return sum;
}
template <class Number>
Number leaf_comparison_variance(long long m) {
    Number sum{};
    for (long long j = 1; j < m; ++j) {
        const Number mean = Number(j) / Number(2) + Number(j) / Number(j + 1);
        const Number square = Number(j) * Number(2 * j + 1) / Number(6) + Number(j) * Number(j) / Number(j + 1);
        sum = sum + square - mean * mean;
    }
    return sum;
}

// Over the split tree of n distinct values in uniformly random order at
// threshold k (sum_over_split_tree): the mean and the variance of the
// insertion comparisons (in insertion_shifts) and of the merge comparisons.
// The leaves' orders are independent of each other and of the merges'
// interleavings, so the key comparisons of the whole sort have the sum of
// the two means and the sum of the two variances.
template <class Number>
ExpectedCounts<Number> expected_comparisons(long long n, int k) {
    return sum_over_split_tree<Number>(
        n, k, [](long long m) { return expected_leaf_comparisons<Number>(m); },
        [](long long n1, long long n2) { return expected_merge_comparisons<Number>(n1, n2); });
}
template <class Number>
ExpectedCounts<Number> comparison_variances(long long n, int k) {
    return sum_over_split_tree<Number>(
        n, k, [](long long m) { return leaf_comparison_variance<Number>(m); },
        [](long long n1, long long n2) { return merge_comparison_variance<Number>(n1, n2); });
}

}  // namespace setsort

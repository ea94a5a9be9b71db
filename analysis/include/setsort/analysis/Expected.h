#pragma once

// The counts of the hybrid sort to expect when its n values are distinct and
// come in uniformly random order, and how far they spread: exact means and
// variances, summed over the split tree.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <type_traits>

#include "setsort/api.h"
#include "setsort/split_tree.h"

namespace setsort {

// The counts of one sort expected when its n values are distinct and in
// uniformly random order (or, as count_sds gives them, their standard
// deviations).
template <class Number>
struct ExpectedCounts {
    Number merge_comparisons{};
    Number insertion_shifts{};
};

// Sums a quantity over the split tree of n values at threshold k, computed
// once per distinct range length: leaf(m) into insertion_shifts for each
// range of m values that is a leaf, and merge(n1, n2) into merge_comparisons
// for each merge of runs of n1 and n2 values (the left one the longer).
template <class Number, class Leaf, class Merge>
ExpectedCounts<Number> sum_over_split_tree(long long n, int k, const Leaf& leaf, const Merge& merge) {
    std::map<long long, ExpectedCounts<Number>> known;
    std::function<ExpectedCounts<Number>(long long)> of = [&](long long m) {
        if (auto it = known.find(m); it != known.end()) return it->second;
        ExpectedCounts<Number> e;
        if (split_tree::is_leaf(m, static_cast<long long>(k))) {
            e.insertion_shifts = leaf(m);
        } else {
            const auto [n1, n2] = split_tree::halves(m);
            const ExpectedCounts<Number> left = of(n1);
            const ExpectedCounts<Number> right = of(n2);
            e.insertion_shifts = left.insertion_shifts + right.insertion_shifts;
            e.merge_comparisons = left.merge_comparisons + right.merge_comparisons + merge(n1, n2);
        }
        known.emplace(m, e);
        return e;
    };
    return of(n);
}

// The comparisons expected of one merge of uniformly randomly interleaved
// runs of n1 and n2 values: n1 + n2 - n1/(n2+1) - n2/(n1+1).
template <class Number>
Number expected_merge_comparisons(long long n1, long long n2) {
    return Number(n1 + n2) - Number(n1) / Number(n2 + 1) - Number(n2) / Number(n1 + 1);
}

// The counts expected for n distinct values in uniformly random order at
// threshold k, summed over the split tree (sum_over_split_tree): a range
// of m <= k values (or fewer than two) expects m(m-1)/4
// shifts; a merge of runs of n1 and n2 values, whose interleaving is
// uniformly random, expects n1 + n2 - n1/(n2+1) - n2/(n1+1) comparisons.
// Number is any type with the four operations and construction from an
// integer (double here, exact fractions in the tests).
template <class Number>
ExpectedCounts<Number> expected_counts(long long n, int k) {
    return sum_over_split_tree<Number>(
        n, k, [](long long m) { return m < 2 ? Number(0) : Number(m) * Number(m - 1) / Number(4); },
        [](long long n1, long long n2) { return expected_merge_comparisons<Number>(n1, n2); });
}

// The variance of the number of comparisons of one merge of uniformly
// randomly interleaved runs of n1 and n2 values (n1, n2 >= 1).
//
// Derivation: the merge compares once for every value it places while both
// runs hold values, so it makes C = n1 + n2 - U comparisons, U being the
// values placed after one run is used up, and Var C = Var U. U >= t (t >= 1)
// exactly when the last t values placed all come from one run. All
// C(n1 + n2, n1) interleavings being equally likely, the last t come from the
// left run with probability C(n1 + n2 - t, n1 - t) / C(n1 + n2, n1), that is
// the product over i < t of (n1 - i) / (n1 + n2 - i), and likewise from the
// right; both cannot hold at once. Then E U = sum over t >= 1 of P(U >= t)
// (which gives the mean's n1/(n2+1) + n2/(n1+1)) and E U^2 = sum of
// (2t - 1) P(U >= t). Example: runs of 1 and 2 make 1, 2 or 2 comparisons,
// mean 5/3 and variance 2/9. Terms shrink geometrically, so a floating
// Number stops once they no longer change the sum.
template <class Number>
Number merge_comparison_variance(long long n1, long long n2) {
    Number mean{};
    Number second{};
    Number left_tail(1);
    Number right_tail(1);
    for (long long t = 1; t <= std::max(n1, n2); ++t) {
        const Number remaining(n1 + n2 - t + 1);
        left_tail = t <= n1 ? left_tail * Number(n1 - t + 1) / remaining : Number(0);
        right_tail = t <= n2 ? right_tail * Number(n2 - t + 1) / remaining : Number(0);
        const Number at_least_t = left_tail + right_tail;
        mean = mean + at_least_t;
        const Number weighted = Number(2 * t - 1) * at_least_t;
        second = second + weighted;
        if constexpr (std::is_floating_point_v<Number>) {
            if (weighted < second * 1e-18) break;
        }
    }
    return second - mean * mean;
}

// The variances of the counts of one sort of n distinct values in uniformly
// random order at threshold k. A uniformly random order is one to one with a
// uniformly random order of every leaf and a uniformly random interleaving at
// every merge, all independent, so the variances add over the split tree: a
// leaf of m values has the variance of the inversions of a random
// permutation, m(m-1)(2m+5)/72, and a merge the variance above. Computed once
// per distinct range length (sum_over_split_tree).
template <class Number>
ExpectedCounts<Number> count_variances(long long n, int k) {
    return sum_over_split_tree<Number>(
        n, k, [](long long m) { return m < 2 ? Number(0) : Number(m) * Number(m - 1) * Number(2 * m + 5) / Number(72); },
        [](long long n1, long long n2) { return merge_comparison_variance<Number>(n1, n2); });
}

// The standard deviations of count_variances<double>.
SETSORT_API ExpectedCounts<double> count_sds(long long n, int k);

// The leaves of the split tree of n values at threshold k.
SETSORT_API long long leaf_count(long long n, int k);

// What a set's CountBounds are exact for.
enum class BoundsOf {
    distinct,       // n distinct values, as the set's are: exact.
    these_values,   // The set's own repeated values: exact, over every order of them (OrderBounds.h).
    distinct_only,  // n distinct values while the set's repeat: they hold, but no order of these need reach them.
};
// "distinct values", "these values" or "distinct values only", as the
// CSV, the saved run and the texts name them.
SETSORT_API const char* bounds_of_name(BoundsOf of);

// The fewest and the most counts that any order of n distinct values gives
// at threshold k on this split tree: a leaf of m values shifts from 0 (in
// order) to m(m - 1)/2 times (reversed); a merge of runs of n1 and n2 values
// compares from min(n1, n2) times (the shorter run all below the other) to
// n1 + n2 - 1 (interleaved to the end). Each bound is met by some order, and
// the best (or the worst) of every range at once. Values that repeat never
// pass them, but need not reach them.
struct CountBounds {
    std::int64_t best_merge_comparisons = 0;
    std::int64_t worst_merge_comparisons = 0;
    std::int64_t best_insertion_shifts = 0;
    std::int64_t worst_insertion_shifts = 0;
    BoundsOf of = BoundsOf::distinct;
    std::int64_t best_total() const { return best_merge_comparisons + best_insertion_shifts; }
    std::int64_t worst_total() const { return worst_merge_comparisons + worst_insertion_shifts; }
    bool operator==(const CountBounds&) const = default;
};
SETSORT_API CountBounds count_bounds(long long n, int k);

}  // namespace setsort

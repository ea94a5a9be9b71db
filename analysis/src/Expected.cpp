/*
 * Works out from n and k alone, without any values, how far the sort's counts spread, their lowest
 * and highest totals, and the split tree's number of leaves.
 */
#include "setsort/analysis/Expected.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

namespace setsort {

ExpectedCounts<double> count_sds(long long n, int k) {
    const ExpectedCounts<double> v = count_variances<double>(n, k);
    // A variance of zero, or one rounded below it, has no spread: 0, never -0.
    const auto sd = [](double variance) { return variance > 0 ? std::sqrt(variance) : 0.0; };
    return {sd(v.merge_comparisons), sd(v.insertion_shifts)};
}

const char* bounds_of_name(BoundsOf of) {
    switch (of) {
        case BoundsOf::distinct: return "distinct values";
        case BoundsOf::these_values: return "these values";
        case BoundsOf::distinct_only: return "distinct values only";
    }
    return "";
}

CountBounds count_bounds(long long n, int k) {
    // At worst a leaf shifts once per pair and a merge compares once per value but the last: 6
    // shifts for 4 values, 4 comparisons for runs of 3 and 2.
    const ExpectedCounts<std::int64_t> worst = sum_over_split_tree<std::int64_t>(
        n, k, [](long long m) { return static_cast<std::int64_t>(m * (m - 1) / 2); },
        [](long long n1, long long n2) { return static_cast<std::int64_t>(n1 + n2 - 1); });
    // At best a leaf is already in order and a merge ends once its shorter run is used up: 2
    // comparisons for runs of 3 and 2.
    const ExpectedCounts<std::int64_t> best = sum_over_split_tree<std::int64_t>(
        n, k, [](long long) { return std::int64_t{0}; },
        [](long long n1, long long n2) { return static_cast<std::int64_t>(std::min(n1, n2)); });
    return {best.merge_comparisons, worst.merge_comparisons, best.insertion_shifts, worst.insertion_shifts,
            BoundsOf::distinct};
}

long long leaf_count(long long n, int k) {
    // Keeps the count per length, as equal lengths split alike: at n = 10 and k = 3 the second 5
    // is looked up, giving 2 + 2 = 4 leaves.
    std::map<long long, long long> known;
    std::function<long long(long long)> of = [&](long long m) {
        if (split_tree::is_leaf(m, static_cast<long long>(k))) return 1LL;
        if (const auto it = known.find(m); it != known.end()) return it->second;
        const auto [left, right] = split_tree::halves(m);
        const long long leaves = of(left) + of(right);
        known.emplace(m, leaves);
        return leaves;
    };
    return of(n);
}

}  // namespace setsort

// Bounds over every order of a set's own values, walked order by order
// with one tally of the split tree each.
#include "setsort/analysis/OrderBounds.h"

#include <algorithm>
#include <cmath>

#include "setsort/analysis/Tally.h"

namespace setsort {

std::optional<std::int64_t> distinct_orders(std::span<const int> values, std::int64_t limit) {
    // Two kinds of value or more make n orders at least: past the limit,
    // only equal values (one order) are within it, told without a sort.
    if (static_cast<std::int64_t>(values.size()) > limit) {
        const bool all_equal = std::all_of(values.begin(), values.end(), [&](int v) { return v == values.front(); });
        if (!all_equal) return std::nullopt;  // Most sets: told at their second or third value.
        return limit >= 1 ? std::optional<std::int64_t>(1) : std::nullopt;
    }
    std::vector<int> sorted(values.begin(), values.end());
    std::sort(sorted.begin(), sorted.end());
    // n! / prod(m!) built up one value at a time: the count so far times
    // C(placed, m) for each run of m equal values; every partial product
    // is a count of orders, so it only grows.
    long double orders = 1;
    std::size_t placed = 0;
    for (std::size_t at = 0; at < sorted.size();) {
        std::size_t run = 1;
        while (at + run < sorted.size() && sorted[at + run] == sorted[at]) ++run;
        for (std::size_t i = 1; i <= run; ++i) {
            orders = orders * static_cast<long double>(placed + i) / static_cast<long double>(i);
            if (orders > static_cast<long double>(limit)) return std::nullopt;
        }
        placed += run;
        at += run;
    }
    return static_cast<std::int64_t>(std::llround(static_cast<double>(orders)));
}

std::optional<std::vector<CountBounds>> bounds_over_orders(std::span<const int> values, const std::vector<int>& ks) {
    const auto n = static_cast<std::int64_t>(std::max<std::size_t>(values.size(), 1));
    const std::optional<std::int64_t> orders = distinct_orders(values, max_order_bound_work / n);
    if (!orders) return std::nullopt;
    std::vector<CountBounds> bounds(ks.size());
    std::vector<int> order(values.begin(), values.end());
    std::sort(order.begin(), order.end());
    bool first = true;
    do {
        const SplitTreeTally tally = tally_split_tree(order);
        for (std::size_t at = 0; at < ks.size(); ++at) {
            const KeyCounts c = key_counts_at(tally, ks[at]);
            CountBounds& b = bounds[at];
            if (first) {
                b = {c.merge_comparisons, c.merge_comparisons, c.insertion_shifts, c.insertion_shifts,
                     BoundsOf::these_values};
                continue;
            }
            b.best_merge_comparisons = std::min(b.best_merge_comparisons, c.merge_comparisons);
            b.worst_merge_comparisons = std::max(b.worst_merge_comparisons, c.merge_comparisons);
            b.best_insertion_shifts = std::min(b.best_insertion_shifts, c.insertion_shifts);
            b.worst_insertion_shifts = std::max(b.worst_insertion_shifts, c.insertion_shifts);
        }
        first = false;
    } while (std::next_permutation(order.begin(), order.end()));
    return bounds;
}

std::vector<CountBounds> bounds_of_set(std::span<const int> values, const std::vector<int>& ks, bool values_repeat) {
    if (values_repeat) {
        if (std::optional<std::vector<CountBounds>> exact = bounds_over_orders(values, ks)) return *exact;
    }
    std::vector<CountBounds> out;
    for (const int k : ks) {
        CountBounds b = count_bounds(static_cast<long long>(values.size()), k);
        if (values_repeat) b.of = BoundsOf::distinct_only;
        out.push_back(b);
    }
    return out;
}

}  // namespace setsort

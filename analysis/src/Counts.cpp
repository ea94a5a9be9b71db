/*
 * Gives the exact counts of sorting the given values at several k: the values are tallied once,
 * and each k's counts are read from that one tally.
 */
#include "setsort/analysis/Counts.h"

#include <climits>
#include <stdexcept>

#include "setsort/analysis/OrderBounds.h"
#include "setsort/analysis/Sweep.h"

namespace setsort {

std::vector<int> every_group_k(long long n) {
    std::vector<int> ks{1};
    for (const long long length : split_tree_lengths(n)) {
        // Length 1 is skipped because ks already starts with it, and lengths past INT_MAX because
        // k is an int.
        if (length > 1 && length <= INT_MAX) ks.push_back(static_cast<int>(length));
    }
    return ks;
}

ExactCounts exact_counts(std::span<const int> values, const std::vector<int>& ks) {
    for (const int k : ks) {
        if (k < 1) throw std::invalid_argument("exact_counts: k must be at least 1, not " + std::to_string(k));
    }
    ExactCounts out;
    out.n = static_cast<long long>(values.size());
    const std::vector<int> asked = ks.empty() ? every_group_k(out.n) : ks;
    const SplitTreeTally tally = tally_split_tree(values);
    // Both groups and bounds follow the order of asked, so one index serves all three below.
    const std::vector<long long> groups = split_groups(out.n, asked);
    const std::vector<CountBounds> bounds = bounds_of_set(values, asked, tally.values_repeat.value());
    for (std::size_t at = 0; at < asked.size(); ++at) {
        out.at.push_back({asked[at], groups[at], key_counts_at(tally, asked[at]), bounds[at]});
    }
    out.best = best_over_every_k(tally);
    return out;
}

}  // namespace setsort

// The groups of k that sort alike (the split tree's range lengths), and a
// kernel's band among them.
#include "setsort/analysis/Sweep.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <stdexcept>

#include "SweepParts.h"
#include "setsort/split_tree.h"

namespace setsort {

namespace sweep_parts {

void mark_groups_band(const std::vector<SweepPoint>& points, const std::vector<std::vector<double>>& samples,
                      const BandSettings& settings, KernelTimes& times) {
    std::vector<long long> group_keys;  // In the order of their first k.
    std::vector<std::vector<double>> pooled;
    std::vector<std::size_t> group_of(points.size());
    for (std::size_t at = 0; at < points.size(); ++at) {
        const auto found = std::find(group_keys.begin(), group_keys.end(), points[at].group);
        group_of[at] = static_cast<std::size_t>(found - group_keys.begin());
        if (found == group_keys.end()) {
            group_keys.push_back(points[at].group);
            pooled.emplace_back();
        }
        pooled[group_of[at]].insert(pooled[group_of[at]].end(), samples[at].begin(), samples[at].end());
    }
    const Band band = choose_band(pooled, settings);
    times.statistic = settings.statistic;
    times.fastest_ns = statistic_of(band.stats[band.fastest], settings.statistic);
    times.fastest = points.size();
    times.as_fast.assign(points.size(), false);
    times.fastest_share.assign(points.size(), 0);
    for (std::size_t at = 0; at < points.size(); ++at) {
        times.as_fast[at] = band.as_fast[group_of[at]];
        times.fastest_share[at] = band.fastest_share[group_of[at]];
        if (group_of[at] == band.fastest && times.fastest == points.size()) times.fastest = at;
    }
}

}  // namespace sweep_parts

std::vector<long long> split_groups(long long n, const std::vector<int>& ks) {
    // The range lengths of the split tree: each level halves the lengths of
    // the one above, down to ranges of one value.
    std::vector<long long> lengths;
    std::vector<long long> level{n};
    while (!level.empty()) {
        std::vector<long long> next;
        for (long long m : level) {
            lengths.push_back(m);
            if (!split_tree::is_leaf(m, 1LL)) {
                const auto [left, right] = split_tree::halves(m);
                next.push_back(left);
                next.push_back(right);
            }
        }
        std::sort(next.begin(), next.end());
        next.erase(std::unique(next.begin(), next.end()), next.end());
        level = std::move(next);
    }
    std::sort(lengths.begin(), lengths.end());
    std::vector<long long> keys;
    for (int k : ks) {
        const auto above = std::upper_bound(lengths.begin(), lengths.end(), static_cast<long long>(k));
        keys.push_back(above == lengths.begin() ? 1 : *(above - 1));
    }
    return keys;
}

std::vector<std::pair<std::size_t, std::size_t>> band_runs(const std::vector<bool>& as_fast) {
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    for (std::size_t i = 0; i < as_fast.size(); ++i) {
        if (!as_fast[i]) continue;
        if (!runs.empty() && runs.back().second + 1 == i) {
            runs.back().second = i;
        } else {
            runs.emplace_back(i, i);
        }
    }
    return runs;
}

}  // namespace setsort

// The sentences of a sweep: its verdict on the null, the shares of the
// resamples, the band as ranges of k.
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

namespace setsort {

std::string randomness_text(const SetSweep& sweep) {
    const std::string start = "against a random order of these values";
    const std::string source = sweep.distinct ? " (exact for distinct values)"
                                              : " (from " + std::to_string(sweep.shuffles) + " shuffles of this set's values)";
    const SweepPoint* far = nullptr;
    for (const SweepPoint& p : sweep.points) {
        if (!p.deviation.defined) continue;
        if (far == nullptr || std::abs(p.z_total()) > std::abs(far->z_total())) far = &p;
    }
    if (far == nullptr) {
        return start + ": every order of these values sorts alike (there is one value, or all are equal), so there is "
                       "nothing to compare";
    }
    char z[32];
    std::snprintf(z, sizeof z, "%.1f", far->z_total());
    char p[64];
    std::snprintf(p, sizeof p, "%.2g", far->deviation.p);
    std::string text = start + source + ": z = " + z + " at k = " + std::to_string(far->k) + ", p = " + p;
    if (far->deviation.p_resolution > 0) text += " (p resolves 1/" + std::to_string(sweep.shuffles + 1) + ")";
    const bool is_far = std::abs(far->z_total()) > far_from_random_sd;
    return text + (is_far ? "; this set is far from random"
                          : "; the largest, within 4 sd at every k, as random values would be");
}

std::string fastest_shares_text(const SetSweep& sweep, const KernelTimes& times) {
    // The groups, in the order of their ks, each with its share.
    std::vector<std::pair<std::size_t, std::size_t>> groups;  // First and last point.
    for (std::size_t at = 0; at < sweep.points.size(); ++at) {
        if (!groups.empty() && sweep.points[groups.back().first].group == sweep.points[at].group) {
            groups.back().second = at;
        } else {
            groups.emplace_back(at, at);
        }
    }
    std::sort(groups.begin(), groups.end(), [&](const auto& a, const auto& b) {
        return times.fastest_share[a.first] > times.fastest_share[b.first];
    });
    std::string text;
    for (const auto& [first, last] : groups) {
        const double share = times.fastest_share[first];
        if (share < named_share) break;
        if (!text.empty()) text += ", ";
        char group[96];
        if (last > first) {
            std::snprintf(group, sizeof group, "k %d-%d (%.0f%%)", sweep.points[first].k, sweep.points[last].k, 100 * share);
        } else {
            std::snprintf(group, sizeof group, "k %d (%.0f%%)", sweep.points[first].k, 100 * share);
        }
        text += group;
    }
    return text;
}

std::string band_text(const std::vector<SweepPoint>& points, const std::vector<bool>& as_fast) {
    std::string text;
    for (const auto& [first, last] : band_runs(as_fast)) {
        if (!text.empty()) text += ", ";
        text += std::to_string(points[first].k);
        if (last > first) {
            text += '-';
            text += std::to_string(points[last].k);
        }
    }
    return text;
}

}  // namespace setsort

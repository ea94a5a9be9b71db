#include "setsort/analysis/Timing.h"

#include <algorithm>
#include <cmath>

namespace setsort {

namespace {

// Notch half-width factor of McGill, Tukey and Larsen: two medians whose
// notches (median +- 1.58 IQR / sqrt(n)) do not overlap differ at roughly
// the 95% level.
constexpr double notch_factor = 1.58;

// The p-quantile of sorted (not empty), by linear interpolation between
// order statistics.
double quantile(const std::vector<double>& sorted, double p) {
    const double h = (static_cast<double>(sorted.size()) - 1) * p;
    const auto low = static_cast<std::size_t>(std::floor(h));
    const std::size_t high = std::min(low + 1, sorted.size() - 1);
    return sorted[low] + (h - static_cast<double>(low)) * (sorted[high] - sorted[low]);
}

}  // namespace

TimeStats time_stats(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return {quantile(samples, 0.5), samples.front(), quantile(samples, 0.25), quantile(samples, 0.75)};
}

Band choose_band(const std::vector<std::vector<double>>& samples) {
    Band band;
    for (const std::vector<double>& s : samples) band.stats.push_back(time_stats(s));
    for (std::size_t i = 1; i < band.stats.size(); ++i) {
        if (band.stats[i].median < band.stats[band.fastest].median) band.fastest = i;
    }
    auto half_width = [&](std::size_t i) {
        const double root = std::sqrt(static_cast<double>(samples[i].size()));
        return notch_factor * (band.stats[i].q3 - band.stats[i].q1) / root;
    };
    const double best = band.stats[band.fastest].median;
    for (std::size_t i = 0; i < band.stats.size(); ++i) {
        const double within = std::max(half_width(i) + half_width(band.fastest), band_floor * best);
        const double median = band.stats[i].median;
        band.as_fast.push_back(median - best <= within && median <= best * (1 + band_cap));
    }
    return band;
}

}  // namespace setsort

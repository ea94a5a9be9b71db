/*
 * Reduces timing samples to order statistics, detects sample sets that are too spread out or split
 * in two, and picks the candidates that count as being as fast as the best one. quantile needs
 * sorted input, so time_stats and unsteadiness each sort a copy first. choose_band joins the
 * parts: it summarises each candidate, finds the least statistic, gets win shares from
 * fastest_shares, then judges every candidate against the best. No state outlives a call, and the
 * random generator is seeded from the settings, so a repeated call gives the same band.
 */
#include "setsort/analysis/Timing.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace setsort {

namespace {

// The p-quantile of sorted (not empty), by linear interpolation between
// order statistics.
double quantile(const std::vector<double>& sorted, double p) {
    // For 4 values and p = 0.25, h is 0.75, so the result lies three quarters of the way from
    // sorted[0] to sorted[1].
    const double h = (static_cast<double>(sorted.size()) - 1) * p;
    const auto low = static_cast<std::size_t>(std::floor(h));
    // The cap keeps the index in range when low is already the last element, as with a single
    // sample.
    const std::size_t high = std::min(low + 1, sorted.size() - 1);
    return sorted[low] + (h - static_cast<double>(low)) * (sorted[high] - sorted[low]);
}

}  // namespace

TimeStats time_stats(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return {quantile(samples, 0.5), samples.front(), quantile(samples, 0.25), quantile(samples, 0.75)};
}

double notch_half_width(const TimeStats& stats, std::size_t samples) {
    // The width shrinks with the root of the sample count: four times the samples halve it. The
    // max avoids a division by zero.
    return notch_factor * (stats.q3 - stats.q1) / std::sqrt(static_cast<double>(std::max<std::size_t>(samples, 1)));
}

const char* statistic_name(Statistic statistic) { return statistic == Statistic::min ? "min" : "median"; }

std::optional<Statistic> statistic_named(std::string_view name) {
    if (name == "median") return Statistic::median;
    if (name == "min") return Statistic::min;
    return std::nullopt;
}

std::optional<Unsteadiness> unsteadiness(const std::vector<double>& samples) {
    if (samples.empty()) return std::nullopt;
    std::vector<double> sorted = samples;
    std::sort(sorted.begin(), sorted.end());
    const double median = quantile(sorted, 0.5);
    // Written as a negation so that a NaN median is turned away too, before the division by it.
    if (!(median > 0)) return std::nullopt;
    const double spread = (quantile(sorted, 0.75) - quantile(sorted, 0.25)) / median;
    if (spread > unsteady_spread) return Unsteadiness{Unsteadiness::Rule::spread, spread, 0, 0};
    const std::size_t m = sorted.size();
    const auto least = std::max<std::size_t>(2, static_cast<std::size_t>(std::ceil(cluster_share * static_cast<double>(m))));
    // below counts the samples under the gap, and both sides must hold at least least samples, so
    // a lone outlier is no cluster. With 5 samples and least = 2, only 2 and 3 are tried; with 3
    // samples, none.
    for (std::size_t below = least; below + least <= m; ++below) {
        if (sorted[below] - sorted[below - 1] > unsteady_gap * median) {
            return Unsteadiness{Unsteadiness::Rule::clusters, spread, sorted[below - 1], sorted[below]};
        }
    }
    return std::nullopt;
}

bool unsteady(const std::vector<double>& samples) { return unsteadiness(samples).has_value(); }

namespace {

// The statistic of a resample (not empty; reordered).
double statistic_of_resample(std::vector<double>& resample, Statistic statistic) {
    if (statistic == Statistic::min) return *std::min_element(resample.begin(), resample.end());
    const std::size_t middle = resample.size() / 2;
    std::nth_element(resample.begin(), resample.begin() + static_cast<std::ptrdiff_t>(middle), resample.end());
    const double upper = resample[middle];
    if (resample.size() % 2 == 1) return upper;
    // nth_element left nothing greater than upper before middle, so the largest value there is the
    // other middle one.
    const double lower = *std::max_element(resample.begin(), resample.begin() + static_cast<std::ptrdiff_t>(middle));
    return (lower + upper) / 2;
}

// The share of resamples in which each candidate's statistic is the least.
std::vector<double> fastest_shares(const std::vector<std::vector<double>>& samples, const BandSettings& settings) {
    std::vector<double> wins(samples.size(), 0);
    std::mt19937 rng(settings.seed);
    std::vector<double> resample;
    // At least one round runs, since the shares are divided by this count.
    const int resamples = std::max(settings.resamples, 1);
    for (int r = 0; r < resamples; ++r) {
        std::size_t best = 0;
        double best_value = 0;
        for (std::size_t c = 0; c < samples.size(); ++c) {
            const std::vector<double>& mine = samples[c];
            resample.resize(mine.size());
            for (double& x : resample) x = mine[rng() % mine.size()];
            const double value = statistic_of_resample(resample, settings.statistic);
            // The strict comparison gives a tie to the earlier candidate, so each round has one
            // winner and the shares add up to 1, up to rounding.
            if (c == 0 || value < best_value) {
                best = c;
                best_value = value;
            }
        }
        wins[best] += 1;
    }
    for (double& w : wins) w /= resamples;
    return wins;
}

}  // namespace

Band choose_band(const std::vector<std::vector<double>>& samples, const BandSettings& settings) {
    Band band;
    const Statistic statistic = settings.statistic;
    for (const std::vector<double>& s : samples) band.stats.push_back(time_stats(s));
    for (std::size_t i = 1; i < band.stats.size(); ++i) {
        if (statistic_of(band.stats[i], statistic) < statistic_of(band.stats[band.fastest], statistic)) band.fastest = i;
    }
    band.fastest_share = fastest_shares(samples, settings);
    auto half_width = [&](std::size_t i) { return notch_half_width(band.stats[i], samples[i].size()); };
    const double best = statistic_of(band.stats[band.fastest], statistic);
    for (std::size_t i = 0; i < band.stats.size(); ++i) {
        const double value = statistic_of(band.stats[i], statistic);
        const bool within_floor = value - best <= band_floor * best;
        // Medians 100 and 104 with half widths 2 and 3 are indistinct, as 4 <= 5. The minimum has
        // no notch here, so its resampled share decides.
        const bool indistinct = statistic == Statistic::median
                                    ? value - best <= half_width(i) + half_width(band.fastest)
                                    : band.fastest_share[i] >= min_band_share;
        // The cap binds both tests, so noisy samples with wide notches can't admit a candidate far
        // slower than the best.
        band.as_fast.push_back((within_floor || indistinct) && value <= best * (1 + band_cap));
    }
    return band;
}

}  // namespace setsort

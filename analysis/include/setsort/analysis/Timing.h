#pragma once

// The statistics of timed samples, and the rule that tells which candidates
// (groups of k) are as fast as the fastest within the measured noise.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "setsort/api.h"

namespace setsort {

// The spread of one k's timed samples, in nanoseconds per sort.
struct TimeStats {
    double median = 0;
    double min = 0;
    double q1 = 0;  // Lower quartile.
    double q3 = 0;  // Upper quartile.
};

// The median, minimum and quartiles of samples (not empty), quartiles by
// linear interpolation between order statistics.
SETSORT_API TimeStats time_stats(std::vector<double> samples);

// Notch half-width factor of McGill, Tukey and Larsen: two medians whose
// notches (median +- 1.58 IQR / sqrt(n)) do not overlap differ at roughly
// the 95% level (Amer. Statist. 32, 1978).
constexpr double notch_factor = 1.58;
// The notch half-width of the median of `samples` samples (at least one)
// of stats: notch_factor IQR / sqrt(samples). What the band, the fit's
// judgement and the comparison of two runs take as a median's noise.
SETSORT_API double notch_half_width(const TimeStats& stats, std::size_t samples);

// What ranks the candidates and draws the band: the median of their samples
// (the default: it ignores the slow tail a shared machine adds), or their
// minimum (what the sort takes when nothing else runs: steadier when the
// samples fall in two clusters).
enum class Statistic { median, min };
// "median" or "min".
SETSORT_API const char* statistic_name(Statistic statistic);
// The statistic of that name, or nullopt.
SETSORT_API std::optional<Statistic> statistic_named(std::string_view name);
// The statistic of stats.
inline double statistic_of(const TimeStats& stats, Statistic statistic) {
    return statistic == Statistic::min ? stats.min : stats.median;
}

// Samples whose interquartile range exceeds this share of their median are
// too spread to rank by: a quiet sweep of 100,000 values over k 1 to 64
// spread 0.5% to 3.5% at the median k and 4.0% to 6.3% at most, and the
// same sweep beside busy loops 11% to 62% at the median k (bench/README.md,
// "Unsteady timings").
constexpr double unsteady_spread = 0.10;
// A gap between two consecutive samples wider than this share of the
// median, with at least cluster_share of the samples (and two) on each
// side, splits the samples in two clusters: the machine ran at two speeds.
constexpr double unsteady_gap = 0.10;
constexpr double cluster_share = 0.15;

// Why samples are unsteady: the rule that fired, with what it saw.
struct Unsteadiness {
    enum class Rule { spread, clusters } rule = Rule::spread;
    double spread = 0;  // The quartiles' distance over the median.
    double below = 0;   // clusters: the largest sample below the gap,
    double above = 0;   // and the smallest above it.
};
// Why samples (not empty) are too spread or fall in two clusters (see the
// constants above), so that their median says little of the sort; none
// when they are steady. The spread is checked first.
SETSORT_API std::optional<Unsteadiness> unsteadiness(const std::vector<double>& samples);
// unsteadiness(samples) found.
SETSORT_API bool unsteady(const std::vector<double>& samples);

// A timed sample runs this many sorts back to back at least, and for this
// long at least, so that the clock's resolution and the cost of reading it
// are a small share of what is timed.
constexpr double min_sample_ns = 1e6;
// Most values held by the copies of one sample (each sort gets a fresh copy
// made before the clock starts); past it a sample has fewer sorts.
constexpr std::int64_t max_sample_values = std::int64_t{1} << 20;
// The band of k as fast as the fastest never takes in a k whose median is
// more than this share above the fastest's, however noisy the samples.
constexpr double band_cap = 0.10;
// Nor does it shrink below this share of the fastest's median: differences
// smaller than it are below what a shared machine's timings can resolve.
constexpr double band_floor = 0.01;

// Resamples that tell how stable the fastest candidate is, by default:
// enough that a share is good to about 1.5 percentage points.
constexpr int default_resamples = 1000;
// Candidates fastest in at least this share of the resamples are named.
constexpr double named_share = 0.10;
// With Statistic::min, a candidate fastest in at least this share of the
// resamples cannot be told apart from the fastest, and joins its band.
constexpr double min_band_share = 0.05;

// How the band is chosen.
struct BandSettings {
    Statistic statistic = Statistic::median;
    int resamples = default_resamples;  // Bootstrap resamples, at least 1.
    std::uint32_t seed = 1;             // Of the resamples.
};

// Which of several candidates, each with its timed samples, is fastest,
// which cannot be told apart from it, and how often each is fastest when
// the samples are drawn again.
struct Band {
    std::size_t fastest = 0;         // The candidate of least statistic (the first on ties).
    std::vector<bool> as_fast;       // Per candidate: within the noise of the fastest.
    std::vector<TimeStats> stats;    // Per candidate: the statistics of its samples.
    // Per candidate: the share of bootstrap resamples (each candidate's
    // samples drawn again with replacement, as many as it has) in which its
    // statistic is the least. The shares add up to 1.
    std::vector<double> fastest_share;
};

// The rule, for the median: a candidate is as fast as the fastest when its
// median lies within the sum of the two medians' notch half-widths
// 1.58 IQR / sqrt(m), for m samples each (McGill, Tukey and Larsen's test of
// two medians: notches that do not overlap mark medians that differ at about
// the 95% level), or within band_floor of the fastest's median, whichever is
// wider. For the minimum, which has no such test: when it is fastest in at
// least min_band_share of the resamples, or its minimum lies within
// band_floor of the fastest's. Either way, never when its statistic is more
// than band_cap above the fastest's. Every candidate needs at least one
// sample.
SETSORT_API Band choose_band(const std::vector<std::vector<double>>& samples, const BandSettings& settings = {});

}  // namespace setsort

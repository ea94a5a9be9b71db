#pragma once

// The statistics of timed samples, and the rule that tells which candidates
// (groups of k) are as fast as the fastest within the measured noise.

#include <cstddef>
#include <cstdint>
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

// Which of several candidates, each with its timed samples, is fastest,
// and which cannot be told apart from it.
struct Band {
    std::size_t fastest = 0;         // The candidate of least median (the first on ties).
    std::vector<bool> as_fast;       // Per candidate: within the noise of the fastest.
    std::vector<TimeStats> stats;    // Per candidate: the statistics of its samples.
};

// The rule: a candidate is as fast as the fastest when its median lies
// within the sum of the two medians' notch half-widths 1.58 IQR / sqrt(m),
// for m samples each (McGill, Tukey and Larsen's test of two medians:
// notches that do not overlap mark medians that differ at about the 95%
// level), or within band_floor of the fastest's median, whichever is wider;
// and never when its median is more than band_cap above the fastest's.
// Every candidate needs at least one sample.
SETSORT_API Band choose_band(const std::vector<std::vector<double>>& samples);

}  // namespace setsort

#pragma once

// What a set's counts would be if its own values came in a uniformly random
// order: the null against which a set's counts are judged. For distinct
// values the exact means and variances of Expected.h are the null; for
// values that repeat, it is estimated from shuffles of the set's own values,
// each counted at every k in one pass over the split tree.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "setsort/analysis/Expected.h"
#include "setsort/analysis/Tally.h"
#include "setsort/api.h"

namespace setsort {

// Shuffles that estimate the null of a set whose values repeat, by default:
// enough that the p-value resolves 1/201, and few enough that, each less
// than a sort of the set, all of them add at most about as much as the
// rest of a default sweep (bench/README.md, "The null by shuffles").
constexpr int default_shuffles = 200;

// The family-wise p of a null from shuffles: the share of shuffles whose
// largest standardized deviation over the ks (family_statistic) reaches the
// observed one, from `shuffles` of them; no p when it was not estimated.
struct FamilyP {
    std::optional<double> p;
    int shuffles = 0;
    bool stopped = false;  // The shuffles stopped early (null_stop_after).
    // They stopped early as none was as far out and the set lay far past
    // them (far_stop_factor): p is 1/(shuffles + 1), a bound.
    bool stopped_far = false;
};

// The null of one set at every k of a sweep.
struct Null {
    // exact: the values are distinct, and the means and standard deviations
    // are exact (the p-value takes the total as normal). shuffles: they
    // repeat, and all of it is estimated from shuffles of them.
    enum class Source { exact, shuffles } source = Source::exact;
    int shuffles = 0;  // The shuffles it was estimated from (shuffles only).
    // Per k: the means and the standard deviations of the counts, and the
    // standard deviation of their total.
    std::vector<ExpectedCounts<double>> mean;
    std::vector<ExpectedCounts<double>> sd;
    std::vector<double> sd_total;
    // Per k: the mean and the standard deviation of insertion sort's key
    // comparisons, and the standard deviation of all key comparisons (the
    // merges' and the insertions').
    std::vector<double> insertion_comparisons_mean;
    std::vector<double> insertion_comparisons_sd;
    std::vector<double> key_comparisons_sd;
    // Per k, for shuffles: the totals of every shuffle, for the p-value.
    std::vector<std::vector<std::int64_t>> shuffled_totals;
    // For shuffles given the observed totals (NullOptions::observed): the
    // family-wise p (FamilyP).
    FamilyP family;
};

// Shuffles at least as far out as the observed set after which the null's
// shuffles stop (Besag and Clifford's sequential Monte Carlo p-value,
// Biometrika 78, 1991: stopped at the L-th shuffle with h as far out, p is
// h / L, and keeps its meaning), so that a set plainly like its shuffles
// takes few of them (20 instead of 200 for p above about 0.25:
// bench/README.md, "The sweep's time").
constexpr int null_stop_after = 5;
// The null's shuffles stop, once it has min_null_shuffles, when none of
// them is as far out as the set and the set's family statistic is more
// than this many times the farthest of theirs: more shuffles cannot bring
// it within reach, and p is at most 1/(m + 1), the Monte Carlo p of m
// shuffles none as extreme (Davison and Hinkley, Bootstrap Methods and
// their Application, 1997, section 4.2.1). A nearly sorted set, thousands
// of sd out, then takes 20 shuffles instead of 200 (bench/README.md, "The
// sweep's time").
constexpr double far_stop_factor = 2;
// Fewest shuffles the null takes however early the stop: the means and
// standard deviations per k come from them (bench/README.md, "The null by
// shuffles). A null asked for fewer gives no deviation: too few shuffles to
// tell a spread (one has none, two give a p of 1 beside a z of 4).
constexpr int min_null_shuffles = 20;

// How a shuffled null is taken.
struct NullOptions {
    // The set's own totals at each k; when given, the null finds the
    // family-wise p and stops early by null_stop_after.
    std::vector<std::int64_t> observed;
    int jobs = 1;  // Threads the shuffles are counted on; the null is the same on any number.
    // Whether the values repeat, when the caller knows (the whole tree's
    // tally tells); unset: null_for sorts a copy of them to tell.
    std::optional<bool> values_repeat;
    // Called, when set, after each block of shuffles (jobs of them) with the
    // shuffles done, the most it may take, and the nanoseconds the rest
    // would take at the pace so far (fewer when it stops early).
    std::function<void(int done, int most, double ns_left)> progress;
};

// The statistic the family-wise p is of, for totals at ks of n values: the
// largest over the ks of |total - mean| / sd, mean and sd those of random
// distinct values (a fixed scale that makes the ks comparable: the test is
// exact whatever scale, since its reference is the shuffles' own).
SETSORT_API double family_statistic(long long n, const std::vector<int>& ks, const std::vector<std::int64_t>& totals);

// The null of values at each k of ks: exact when the values are distinct,
// else shuffled_null's; none for repeated values and no shuffles (means and
// spreads NaN, so that no deviation is defined).
SETSORT_API Null null_for(std::span<const int> values, const std::vector<int>& ks, int shuffles, std::uint32_t seed,
                          const std::function<void()>& poll = {}, const NullOptions& options = {});

// The null of values at each k of ks estimated from shuffles (at least 1)
// of them drawn from seed, whether or not they repeat: each shuffle is
// counted at every k in one pass (tally_split_tree_up_to the largest k of
// ks). Shuffle number s is drawn from seed and s alone, so the null is the
// same on any number of jobs. poll, when set, is
// called before each shuffle; an exception it throws passes on.
SETSORT_API Null shuffled_null(std::span<const int> values, const std::vector<int>& ks, int shuffles,
                               std::uint32_t seed, const std::function<void()>& poll = {},
                               const NullOptions& options = {});

// How far an observed total lies from the null at one k.
struct Deviation {
    bool defined = false;  // False when the null has no spread there (every order sorts alike).
    double z = 0;          // (total - mean) / sd.
    // Two-sided: for an exact null, the normal tail 2 P(Z > |z|); for
    // shuffles, the share of shuffles at least as far from the mean, counted
    // with the observation itself, (1 + far) / (shuffles + 1).
    double p = 1;
    double p_resolution = 0;  // For shuffles, 1 / (shuffles + 1): no p is smaller.
};

// The deviation of total from null at index at of its ks.
SETSORT_API Deviation deviation(const Null& null, std::size_t at, std::int64_t total);

}  // namespace setsort

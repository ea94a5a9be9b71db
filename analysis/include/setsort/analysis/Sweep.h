#pragma once

// The sweep of one set over a range of k: the counts at every k, the counts
// to expect for random distinct values, and, per kernel, the time of one
// sort with the fastest k, the band of k as fast as it and the cost fit.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "setsort/analysis/Expected.h"
#include "setsort/analysis/Timing.h"
#include "setsort/api.h"
#include "setsort/hybrid_sort.h"

namespace setsort {

// One k of a sweep: the sort's two counters, the same on every kernel, and
// what random distinct values would give.
struct SweepPoint {
    int k = 0;
    // The group of k that sort alike (split_groups): ks with the same key
    // make the same ranges into leaves, and their samples are pooled.
    long long group = 0;
    long long leaves = 0;  // Ranges of the split tree sorted by insertion.
    std::int64_t merge_comparisons = 0;
    std::int64_t insertion_shifts = 0;
    ExpectedCounts<double> expected;
    ExpectedCounts<double> sd;  // The standard deviations of the counts around expected.
    std::int64_t total() const { return merge_comparisons + insertion_shifts; }
    double expected_total() const { return expected.merge_comparisons + expected.insertion_shifts; }
    // The spread of the total: the two counts are independent, so their variances add.
    SETSORT_API double sd_total() const;
    // How far the total lies from its expectation, in standard deviations; 0 when the spread is 0.
    SETSORT_API double z_total() const;
};

// What one operation costs a kernel, fitted to its times over a sweep.
struct CostFit {
    bool fitted = false;      // False when the sweep has too few groups of k.
    std::size_t groups = 0;   // Observations: one per group of k that sort alike.
    double ns_per_comparison = 0;
    double ns_per_shift = 0;
    double ns_per_leaf = 0;
    double r_squared = 0;
    std::size_t predicted_fastest = 0;  // Index of the smallest k of the group the fit predicts fastest.
    // The fitted time of one sort at a point.
    SETSORT_API double at(const SweepPoint& p) const;
};

// Fewest groups of k a cost fit takes: one more than the costs it fits, so
// that the fit is not exact by construction.
constexpr std::size_t min_fit_groups = 4;

// Fits the time of one sort by least squares as a cost per merge
// comparison, per insertion shift and per leaf (a call, and for all but one
// leaf a merge call), one observation per group of k (the median of its ks'
// medians): ks of one group run the same sort and are no separate evidence.
// R² is 1 - residual / total sum of squares about the mean. Not fitted with
// fewer than min_fit_groups groups.
SETSORT_API CostFit fit_costs(const std::vector<SweepPoint>& points, const std::vector<TimeStats>& ns);

// The times of one kernel over the ks of a sweep, point by point.
struct KernelTimes {
    Kernel kernel = Kernel::plain;
    std::vector<TimeStats> ns;
    std::vector<bool> as_fast;  // In the band of k as fast as this kernel's fastest.
    std::size_t fastest = 0;    // Index of the smallest k of this kernel's fastest group.
    double fastest_ns = 0;      // The median time of one sort of that group, its samples pooled.
    CostFit fit;
};

// The sweep of one set.
struct SetSweep {
    int set = 0;
    int n = 0;
    int rounds = 0;  // Timed rounds after the warm-up.
    std::vector<SweepPoint> points;
    std::size_t least_work = 0;  // Index of the point of least total work (smallest k on ties).
    std::vector<KernelTimes> kernels;  // In the order they were asked for.
    bool distinct = true;  // No value repeats: the expectations for random distinct values apply.
};

// Past this many standard deviations from the expectation at some k, a set
// is reported far from random: a random set strays that far at any one k
// with probability below 1 in 15,000 (were the counts normal).
constexpr double far_from_random_sd = 4;

// Largest k of a default range of k: past it insertion sort's quadratic
// cost dominates any set worth sweeping.
constexpr int default_max_k = 128;
// Timed samples per k by default: enough that the median and quartiles are
// steady on a busy two-core machine, and that the notch test of the fastest
// band has the power to tell a few percent apart.
constexpr int default_repeat = 15;

// Where a sweep is, for a progress line: the round (0 for the warm-up), the
// k, and the estimated nanoseconds left in this sweep.
struct SweepProgress {
    int round = 0;
    int rounds = 0;
    int k = 0;
    double ns_left = 0;
};

// What a sweep sorts and times.
struct SweepSettings {
    std::vector<int> ks;          // Ascending, distinct, each at least 1.
    int repeat = default_repeat;  // Timed rounds after the warm-up.
    int threads = 1;              // Threads per sort.
    std::vector<Kernel> kernels;  // Timed side by side; supported ones only, at least one.
    std::function<void(const SweepProgress&)> progress;  // Called before every sample, when set.
};

// Sweeps values over every k of settings.ks on every kernel of
// settings.kernels. First one sort per k for the counters, then a warm-up
// round, then settings.repeat rounds, each taking one sample of every k on
// every kernel in turn, so that drift of the machine's speed falls on every
// k and kernel alike. A sample sorts fresh copies of the values, made before its
// clock starts, back to back for at least min_sample_ns, and gives the time
// per sort. Fills the counters, the expectations, the least-work point and,
// per kernel, each k's time statistics and band. The band is chosen among the
// groups of k that sort alike (split_groups), each with the samples of all
// its k pooled, since they are one and the same sort; the fastest point is
// the smallest k of the fastest group, and every k of a group in the band is
// marked. Throws std::invalid_argument for settings that break the rules
// above, before any sort.
SETSORT_API SetSweep sweep_set(int set, const std::vector<int>& values, const SweepSettings& settings);

// Groups of k that sort a set of n values in exactly the same way: the same
// ranges are leaves, so the same steps run and the same counts come out.
// Two k share a group when no range length of the split tree lies between
// them. Returns each k's group key: the longest range length of the tree
// that is not above k (1 when none is).
SETSORT_API std::vector<long long> split_groups(long long n, const std::vector<int>& ks);

// The index of the point with the least total work (the smallest k on ties).
SETSORT_API std::size_t least_work_point(const std::vector<SweepPoint>& points);

// What a set's counts say of it against random distinct values, as the text
// output's line: the largest |z| of the total over the ks and whether that
// is far from random, or that the set repeats values, so that nothing
// follows.
SETSORT_API std::string randomness_text(const SetSweep& sweep);

// The runs of consecutive points in a band, as first and last index.
SETSORT_API std::vector<std::pair<std::size_t, std::size_t>> band_runs(const std::vector<bool>& as_fast);

// The band as text: runs of consecutive ks joined, "12-30, 33, 40-104".
SETSORT_API std::string band_text(const std::vector<SweepPoint>& points, const std::vector<bool>& as_fast);

}  // namespace setsort

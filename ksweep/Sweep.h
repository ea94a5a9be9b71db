#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "Options.h"
#include "SortKernel.h"

namespace setsort {

// The spread of one k's timed samples, in nanoseconds per sort.
struct TimeStats {
    double median = 0;
    double min = 0;
    double q1 = 0;  // Lower quartile.
    double q3 = 0;  // Upper quartile.
};

// The counts of one sort expected when its n values are distinct and in
// uniformly random order.
template <class Number>
struct ExpectedCounts {
    Number merge_comparisons{};
    Number insertion_shifts{};
};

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
    double sd_total() const;
    // How far the total lies from its expectation, in standard deviations; 0 when the spread is 0.
    double z_total() const;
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
    double at(const struct SweepPoint& p) const;
};

// The times of one kernel over the ks of a sweep, point by point.
struct KernelTimes {
    sort_kernel::Path kernel = sort_kernel::Path::plain;
    std::vector<TimeStats> ns;
    std::vector<bool> as_fast;  // In the band of k as fast as this kernel's fastest.
    std::size_t fastest = 0;    // Index of the smallest k of this kernel's fastest group.
    double fastest_ns = 0;      // The median time of one sort of that group, its samples pooled.
    CostFit fit;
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
CostFit fit_costs(const std::vector<SweepPoint>& points, const std::vector<TimeStats>& ns);

// The leaves of the split tree of n values at threshold k.
long long leaf_count(long long n, int k);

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

// Largest k of the default range: past it insertion sort's quadratic cost
// dominates any set worth sweeping.
constexpr int default_max_k = 128;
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

// The default range for a set of n values: 1 to the smaller of n and 128.
KRange default_k_range(int n);

// Where a sweep is, for a progress line: the round (0 for the warm-up), the
// k, and the estimated nanoseconds left in this sweep.
struct SweepProgress {
    int round = 0;
    int rounds = 0;
    int k = 0;
    double ns_left = 0;
};

struct SweepSettings {
    std::vector<int> ks;          // Ascending, distinct.
    int repeat = default_repeat;  // Timed rounds after the warm-up.
    int threads = 1;
    std::vector<sort_kernel::Path> kernels;  // Timed side by side; supported ones only.
    std::function<void(const SweepProgress&)> progress;  // Called before every sample.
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
// marked.
SetSweep sweep_set(int set, const std::vector<int>& values, const SweepSettings& settings);

// The median, minimum and quartiles of samples (not empty), quartiles by
// linear interpolation between order statistics.
TimeStats time_stats(std::vector<double> samples);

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
Band choose_band(const std::vector<std::vector<double>>& samples);

// Groups of k that sort a set of n values in exactly the same way: the same
// ranges are leaves, so the same steps run and the same counts come out.
// Two k share a group when no range length of the split tree lies between
// them. Returns each k's group key: the longest range length of the tree
// that is not above k (1 when none is).
std::vector<long long> split_groups(long long n, const std::vector<int>& ks);

// The index of the point with the least total work (the smallest k on ties).
std::size_t least_work_point(const std::vector<SweepPoint>& points);

// Sums a quantity over the split tree of n values at threshold k, computed
// once per distinct range length: leaf(m) into insertion_shifts for each
// range of m values that is a leaf, and merge(n1, n2) into merge_comparisons
// for each merge of runs of n1 and n2 values (the left one the longer).
template <class Number, class Leaf, class Merge>
ExpectedCounts<Number> sum_over_split_tree(long long n, int k, const Leaf& leaf, const Merge& merge) {
    std::map<long long, ExpectedCounts<Number>> known;
    std::function<ExpectedCounts<Number>(long long)> of = [&](long long m) {
        if (auto it = known.find(m); it != known.end()) return it->second;
        ExpectedCounts<Number> e;
        if (m <= k || m < 2) {
            e.insertion_shifts = leaf(m);
        } else {
            const long long n1 = m - m / 2;
            const long long n2 = m / 2;
            const ExpectedCounts<Number> left = of(n1);
            const ExpectedCounts<Number> right = of(n2);
            e.insertion_shifts = left.insertion_shifts + right.insertion_shifts;
            e.merge_comparisons = left.merge_comparisons + right.merge_comparisons + merge(n1, n2);
        }
        known.emplace(m, e);
        return e;
    };
    return of(n);
}

// The counts expected for n distinct values in uniformly random order at
// threshold k, summed over the split tree (sum_over_split_tree): a range
// of m <= k values (or fewer than two) expects m(m-1)/4
// shifts; a merge of runs of n1 and n2 values, whose interleaving is
// uniformly random, expects n1 + n2 - n1/(n2+1) - n2/(n1+1) comparisons.
// Number is any type with the four operations and construction from an
// integer (double here, exact fractions in the tests).
template <class Number>
ExpectedCounts<Number> expected_counts(long long n, int k) {
    return sum_over_split_tree<Number>(
        n, k, [](long long m) { return Number(m) * Number(m - 1) / Number(4); },
        [](long long n1, long long n2) {
            return Number(n1 + n2) - Number(n1) / Number(n2 + 1) - Number(n2) / Number(n1 + 1);
        });
}

// The variance of the number of comparisons of one merge of uniformly
// randomly interleaved runs of n1 and n2 values (n1, n2 >= 1).
//
// Derivation: the merge compares once for every value it places while both
// runs hold values, so it makes C = n1 + n2 - U comparisons, U being the
// values placed after one run is used up, and Var C = Var U. U >= t (t >= 1)
// exactly when the last t values placed all come from one run. All
// C(n1 + n2, n1) interleavings being equally likely, the last t come from the
// left run with probability C(n1 + n2 - t, n1 - t) / C(n1 + n2, n1), that is
// the product over i < t of (n1 - i) / (n1 + n2 - i), and likewise from the
// right; both cannot hold at once. Then E U = sum over t >= 1 of P(U >= t)
// (which gives the mean's n1/(n2+1) + n2/(n1+1)) and E U^2 = sum of
// (2t - 1) P(U >= t). Example: runs of 1 and 2 make 1, 2 or 2 comparisons,
// mean 5/3 and variance 2/9. Terms shrink geometrically, so a floating
// Number stops once they no longer change the sum.
template <class Number>
Number merge_comparison_variance(long long n1, long long n2) {
    Number mean{};
    Number second{};
    Number left_tail(1);
    Number right_tail(1);
    for (long long t = 1; t <= std::max(n1, n2); ++t) {
        const Number remaining(n1 + n2 - t + 1);
        left_tail = t <= n1 ? left_tail * Number(n1 - t + 1) / remaining : Number(0);
        right_tail = t <= n2 ? right_tail * Number(n2 - t + 1) / remaining : Number(0);
        const Number at_least_t = left_tail + right_tail;
        mean = mean + at_least_t;
        const Number weighted = Number(2 * t - 1) * at_least_t;
        second = second + weighted;
        if constexpr (std::is_floating_point_v<Number>) {
            if (weighted < second * 1e-18) break;
        }
    }
    return second - mean * mean;
}

// The variances of the counts of one sort of n distinct values in uniformly
// random order at threshold k. A uniformly random order is one to one with a
// uniformly random order of every leaf and a uniformly random interleaving at
// every merge, all independent, so the variances add over the split tree: a
// leaf of m values has the variance of the inversions of a random
// permutation, m(m-1)(2m+5)/72, and a merge the variance above. Computed once
// per distinct range length (sum_over_split_tree).
template <class Number>
ExpectedCounts<Number> count_variances(long long n, int k) {
    return sum_over_split_tree<Number>(
        n, k, [](long long m) { return Number(m) * Number(m - 1) * Number(2 * m + 5) / Number(72); },
        [](long long n1, long long n2) { return merge_comparison_variance<Number>(n1, n2); });
}

// The standard deviations of count_variances<double>.
ExpectedCounts<double> count_sds(long long n, int k);

// What a set's counts say of it against random distinct values, as the text
// output's line: the largest |z| of the total over the ks and whether that
// is far from random, or that the set repeats values, so that nothing
// follows.
std::string randomness_text(const SetSweep& sweep);

// The runs of consecutive points in a band, as first and last index.
std::vector<std::pair<std::size_t, std::size_t>> band_runs(const std::vector<bool>& as_fast);

// The band as text: runs of consecutive ks joined, "12-30, 33, 40-104".
std::string band_text(const std::vector<SweepPoint>& points, const std::vector<bool>& as_fast);

// The sizes a size sweep visits.
std::vector<long long> sweep_sizes(const SizeRange& sizes);

// The sweep of one generated size on one kernel: the points of its k
// sweep, reduced to what the size sweep reports.
struct SizePoint {
    long long n = 0;
    sort_kernel::Path kernel = sort_kernel::Path::plain;
    int least_work_k = 0;
    std::int64_t least_work_total = 0;
    int fastest_k = 0;
    double fastest_ns = 0;
    int band_from = 0;  // Smallest k of the band.
    int band_to = 0;    // Largest k of the band.
    std::string band;   // band_text of the band.
};

// One SizePoint per kernel of the sweep, in its order.
std::vector<SizePoint> size_points(const SetSweep& sweep);

}  // namespace setsort

#pragma once

// The sweep of one set over a range of k: the counts at every k, the counts
// to expect for random distinct values, and, per kernel, the time of one
// sort with the fastest k, the band of k as fast as it and the cost fit.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "setsort/analysis/Expected.h"
#include "setsort/analysis/Null.h"
#include "setsort/analysis/Timing.h"
#include "setsort/api.h"
#include "setsort/hybrid_sort.h"

namespace setsort {

// One k of a sweep: the sort's two counters, the same on every kernel, and
// what a random order of the set's own values would give (its null).
struct SweepPoint {
    int k = 0;
    // The group of k that sort alike (split_groups): ks with the same key
    // make the same ranges into leaves, and their samples are pooled.
    long long group = 0;
    long long leaves = 0;  // Ranges of the split tree sorted by insertion.
    CountBounds bounds;    // The fewest and the most counts any order of the set's n values gives at k.
    std::int64_t merge_comparisons = 0;
    std::int64_t insertion_shifts = 0;
    // Insertion sort's key comparisons: its shifts, plus the comparisons
    // that end its inner loops (Comparisons.h), with the null's mean and
    // standard deviation of them and of all key comparisons.
    std::int64_t insertion_comparisons = 0;
    double expected_insertion_comparisons = 0;
    double sd_insertion_comparisons = 0;
    double sd_key_comparisons = 0;
    ExpectedCounts<double> expected;  // The null's means.
    ExpectedCounts<double> sd;        // The standard deviations of the counts around them.
    double total_sd = 0;              // The standard deviation of the total.
    Deviation deviation;              // How far the total lies from the null.
    std::int64_t total() const { return merge_comparisons + insertion_shifts; }
    double expected_total() const { return expected.merge_comparisons + expected.insertion_shifts; }
    double sd_total() const { return total_sd; }
    // Every key comparison of the sort: the merges' and the insertions'.
    std::int64_t key_comparisons() const { return merge_comparisons + insertion_comparisons; }
    double expected_key_comparisons() const { return expected.merge_comparisons + expected_insertion_comparisons; }
    // How far the total lies from its expectation, in standard deviations;
    // 0 when the null has no spread.
    double z_total() const { return deviation.defined ? deviation.z : 0; }
};

// What one operation costs a kernel, fitted to its times over a sweep.
struct CostFit {
    enum class Status {
        fitted,          // Costs that a machine can have: all positive, and R² at least min_fit_r_squared.
        too_few_groups,  // Fewer than min_fit_groups groups of k: no fit.
        singular,        // The groups' counts cannot tell the three costs apart: no fit (reason says why).
        not_physical,    // Fitted, but a cost is not positive or R² is low (reason says which): not to be used.
        // Fitted, but it does not match the measurement (max_fit_error): its
        // time at the measured fastest k is outside that time's noise and
        // 10%, or its own fastest group lies outside the measured band, or
        // its median error over the groups is above 10% (reason says which,
        // naming the worst group with both times): not to be used.
        disagrees,
    };
    Status status = Status::too_few_groups;
    std::string reason;       // Why there is no fit, or why it is not physical; empty when fitted.
    std::size_t groups = 0;   // Observations: one per group of k that sort alike.
    double ns_per_comparison = 0;
    double ns_per_shift = 0;
    double ns_per_leaf = 0;
    double r_squared = 0;
    // Index of the smallest k of the group the fit predicts fastest, when fitted.
    std::size_t predicted_fastest = 0;
    // True when the costs stand: status fitted.
    bool fitted() const { return status == Status::fitted; }
    // True when there are costs to show: fitted, though perhaps not physical
    // or not in agreement with the measurement.
    bool has_costs() const {
        return status == Status::fitted || status == Status::not_physical || status == Status::disagrees;
    }
    // The fitted time of one sort at a point.
    SETSORT_API double at(const SweepPoint& p) const;
};

// "fitted", "too few groups", "singular", "not physical" or "disagrees".
SETSORT_API const char* fit_status_name(CostFit::Status status);

// Fewest groups of k a cost fit takes: one more than the costs it fits, so
// that the fit is not exact by construction.
constexpr std::size_t min_fit_groups = 4;
// A fit that explains less of the variation between groups is no model of
// the kernel: the worst real fit measured here had R² 0.826 (bench/README.md,
// "Cost models against the measurement"), while fits of noise alone came out
// at 0.1 to 0.4.
constexpr double min_fit_r_squared = 0.8;
// A fit matches the measurement only when it is this close to it: at the
// measured fastest group (or within that time's noise, when wider), and as
// the median relative error over the groups. A fit 27% off at the fastest
// and 46% off over half the range passed the rule of the band alone.
constexpr double max_fit_error = 0.10;

// Fits the time of one sort by least squares as a cost per merge
// comparison, per insertion shift and per leaf (a call, and for all but one
// leaf a merge call), one observation per group of k (the statistic's value
// of its ks, their median): ks of one group run the same sort and are no
// separate evidence. R² is 1 - residual / total sum of squares about the
// mean. Not fitted with fewer than min_fit_groups groups, or when a count
// is the same at every group (the reason names it) or the counts are
// otherwise dependent.
SETSORT_API CostFit fit_costs(const std::vector<SweepPoint>& points, const std::vector<TimeStats>& ns,
                              Statistic statistic = Statistic::median);

// Where a timed answer lies in the swept range: inside it, or on its first
// or last k where the sweep could have gone further (a smaller k sorts
// otherwise, or a larger one below n does): a k past the range may then be
// faster.
enum class Edge { inside, first, last };
// "", "first" or "last".
SETSORT_API const char* edge_name(Edge edge);

// The times of one kernel over the ks of a sweep, point by point.
struct KernelTimes {
    Kernel kernel = Kernel::plain;  // The int kernel timed (not used when timed is set).
    // What was timed when it was not an int kernel ("generic (Record)",
    // from sweep_values); empty for a kernel.
    std::string timed;
    Statistic statistic = Statistic::median;  // What ranked the ks and drew the band.
    std::vector<TimeStats> ns;
    std::vector<bool> as_fast;  // In the band of k as fast as this kernel's fastest.
    std::size_t fastest = 0;    // Index of the smallest k of this kernel's fastest group.
    double fastest_ns = 0;      // The statistic's time of one sort of that group, its samples pooled.
    // Per point: the share of bootstrap resamples of the pooled samples of
    // every trial in which its group is the fastest (the ks of a group share it).
    std::vector<double> fastest_share;
    std::vector<bool> unsteady;  // Per point: its samples are too spread or in two clusters.
    // Per point: its group left the race (race_margin): some trial took no
    // sample of it.
    std::vector<bool> raced;
    // A group that left the race has a sample within band_cap of the
    // fastest's time: the race may have ruled out a group of the band.
    bool raced_close = false;
    // Per trial: the index of the smallest k of the group fastest in that
    // trial alone.
    std::vector<std::size_t> trial_fastest;
    // Some trial's fastest group lies outside another trial's band.
    bool trials_disagree = false;
    Edge fastest_edge = Edge::inside;  // Of the fastest group.
    Edge band_edge = Edge::inside;     // Of the band, when it reaches an end of the range.
    Edge fit_edge = Edge::inside;      // Of the fit's fastest group, when fitted.
    CostFit fit;
    // Every sample the answers were drawn from, [trial][point], in
    // nanoseconds per sort.
    std::vector<std::vector<std::vector<double>>> samples;
};

// What kt timed, as texts name it: its kernel's name, or what timed says.
SETSORT_API std::string timed_name(const KernelTimes& kt);

// How many trials each group of k was fastest in, most first (then by k):
// the first and last index of the group's points and the trials.
struct TrialWins {
    std::size_t first = 0;
    std::size_t last = 0;
    int trials = 0;
};
SETSORT_API std::vector<TrialWins> trial_wins(const std::vector<SweepPoint>& points, const KernelTimes& times);

// The trials in which the group of point at was the fastest.
SETSORT_API int trials_won(const std::vector<SweepPoint>& points, const KernelTimes& times, std::size_t at);

// Each group of k with a share of the bootstrap's resamples above zero, in
// the order of its ks: the first and last index of its points and the share.
struct GroupShare {
    std::size_t first = 0;
    std::size_t last = 0;
    double share = 0;
};
SETSORT_API std::vector<GroupShare> group_shares(const std::vector<SweepPoint>& points, const KernelTimes& times);

// What one kernel's samples say, samples[trial][point] holding each trial's
// samples of each point: each point's statistics and steadiness over every
// trial, the band, the trials' fastest groups and whether they disagree,
// the edges of the range the answers touch (a sweep of n values), and the
// cost fit with its agreement with the measurement. Each trial chooses its
// own band (choose_band, every group's samples pooled); the fastest group
// is the pooled samples', and the band holds every group in the band of
// any trial, or of the pooled samples: what all trials together cannot
// tell apart from the fastest. Every trial needs a sample of every point.
SETSORT_API KernelTimes kernel_times_of(Kernel kernel, long long n, const std::vector<SweepPoint>& points,
                                        const std::vector<std::vector<std::vector<double>>>& samples,
                                        const BandSettings& settings);

// Where a walk of k (SweepSettings::until_turned) stopped.
struct RangeWalk {
    bool walked = false;  // The ks were walked, not timed whole.
    bool turned = false;  // It stopped where the time turned; else it reached the last k of its range.
    int last_k = 0;       // The largest k timed.
};

// The sweep of one set.
struct SetSweep {
    int set = 0;
    int n = 0;
    int rounds = 0;  // Timed rounds after the warm-ups, over every trial.
    int trials = 0;  // Independent trials the rounds ran in.
    std::vector<SweepPoint> points;
    std::size_t least_work = 0;  // Index of the point of least total work (smallest k on ties).
    std::size_t fewest_comparisons = 0;  // Index of the point of fewest key comparisons (smallest k on ties).
    BestOverEveryK every_k;  // The same two over every k from 1 to n, swept or not.
    std::vector<KernelTimes> kernels;  // In the order they were asked for.
    bool distinct = true;  // No value repeats: the null is exact.
    int shuffles = 0;      // When a value repeats: the shuffles the null was estimated from.
    RangeWalk walk;        // How the ks were chosen, when walked.
    // When a value repeats: the share of shuffles whose largest |z| over the
    // groups reaches the set's own (the family-wise p), from family_shuffles
    // shuffles (fewer than shuffles when the null stopped early); below 0
    // when not estimated.
    double family_p = -1;
    int family_shuffles = 0;
    bool family_stopped = false;  // Its shuffles stopped early (null_stop_after).
};

// Past this many standard deviations from the expectation at some k, a set
// is reported far from random: a random set strays that far at any one k
// with probability below 1 in 15,000 (were the counts normal).
constexpr double far_from_random_sd = 4;

// Largest k of a default range of k: past it insertion sort's quadratic
// cost dominates any set worth sweeping.
constexpr int default_max_k = 128;
// One range of k: FROM to TO by STEP (a single k when FROM == TO), or,
// with a factor above 1, geometrically: each k the last times the factor,
// rounded, and at least one more.
struct KRange {
    int from = 1;
    int to = 1;
    int step = 1;
    double factor = 0;  // Above 1: geometric steps; step is then not used.
    bool operator==(const KRange&) const = default;

    // The k after k in this range.
    long long next(long long k) const {
        if (factor > 1) return std::max(k + 1, std::llround(static_cast<double>(k) * factor));
        return k + step;
    }
};

// The ks of some ranges for a set of n values.
struct RangeKs {
    std::vector<int> ks;  // Ascending and distinct.
    bool capped = false;  // A range reached past n and stopped there.
};
// The ks of ranges for a set of n values: a range (FROM below TO) that
// reaches past n stops at n, where every larger k sorts alike; single ks
// stand. No ranges: 1 to the smaller of n and default_max_k.
SETSORT_API RangeKs ks_of_ranges(const std::vector<KRange>& ranges, long long n);

// Timed samples per k by default: enough that the median and quartiles are
// steady on a busy two-core machine, and that the notch test of the fastest
// band has the power to tell a few percent apart.
constexpr int default_repeat = 15;
// Independent trials the timed rounds run in by default, each with freshly
// allocated buffers and its own order of k and kernels, so that the band
// holds across what changes between runs (bench/README.md, "Trials against
// separate runs").
constexpr int default_trials = 3;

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
    int repeat = default_repeat;  // Timed rounds after the warm-ups, over every trial.
    // Trials the rounds are shared among, as evenly as they go: at least 1;
    // more than repeat run as repeat trials of one round.
    int trials = default_trials;
    int threads = 1;              // Threads per sort.
    std::vector<Kernel> kernels;  // Timed side by side; supported ones only, at least one.
    Statistic statistic = Statistic::median;  // What ranks the ks and draws each band.
    bool with_null = true;              // Find each k's null and deviation (a size sweep reports neither).
    int shuffles = default_shuffles;    // Of a set whose values repeat, for its null (at least 1).
    int resamples = default_resamples;  // Bootstrap resamples of each kernel's fastest (at least 1).
    std::uint32_t seed = 1;             // Of the shuffles and the resamples.
    // Called before every sample, when set, to show where the sweep is.
    std::function<void(const SweepProgress&)> progress;
    // Ties go to the left run: the sorts timed are stable, and the counts
    // and the null are the stable rule's (those of the values' stable
    // ranks, which are distinct).
    bool stable = false;
    // Called between the steps of the sweep (each sort that counts, each
    // shuffle, each sample), when set: an exception it throws ends the sweep
    // there and passes on (an interrupt, say).
    std::function<void()> poll;
    // ks is a range to walk rather than to time whole: its groups are timed
    // from the smallest k upward until the time has turned on every kernel
    // (turned_groups groups in a row slower than that kernel's fastest by
    // more than turn_margin and its noise), and the sweep keeps the ks up
    // to there (SetSweep::walk).
    bool until_turned = false;
    // Threads the null's shuffles are counted on (at least 1); the null is
    // the same on any number of them.
    int jobs = 1;
};

// A group is out of the race, and takes no more samples, when even its
// fastest sample is more than this share above the median of its kernel's
// fastest group so far, after race_samples samples: it cannot come within
// the band (never above band_cap over the fastest) by more samples of the
// same machine. The trials that follow time only the groups still in the
// race; the error of the rule is what kernel_times_of reports as
// KernelTimes::raced_close (bench/README.md, "The sweep's time").
constexpr double race_margin = 0.25;
// Samples a group has before it may leave the race.
constexpr int race_samples = 2;
// A walk of k (SweepSettings::until_turned) stops when this many groups in a
// row are slower than the fastest group by turn_margin and its noise (the
// fastest's interquartile range), on every kernel: the time has turned,
// and a larger leaf only adds quadratic insertion work.
constexpr double turn_margin = 0.25;
constexpr int turned_groups = 2;


// Sweeps values over every k of settings.ks on every kernel of
// settings.kernels. First one sort per k for the counters, then the
// trials: each allocates its own buffers, draws its own order of the ks and
// kernels, runs a warm-up round and its share of settings.repeat rounds,
// each taking one sample of every k on every kernel in that order, so that
// drift of the machine's speed falls on every k and kernel alike. A sample sorts fresh copies of the values, made before its
// clock starts, back to back for at least min_sample_ns, and gives the time
// per sort. Fills the counters, the expectations, the least-work point and,
// per kernel, what kernel_times_of says of its samples. The band is chosen
// among the groups of k that sort alike (split_groups), each with the
// samples of all its k pooled, since they are one and the same sort; the
// fastest point is the smallest k of the fastest group, and every k of a
// group in the band is marked. Throws std::invalid_argument for settings that break the rules
// above, before any sort.
SETSORT_API SetSweep sweep_set(int set, const std::vector<int>& values, const SweepSettings& settings);

// Ranks of values, 0 to n - 1, equal values ranked in their input order:
// what a stable sort of values sorts like, ties told apart by position.
SETSORT_API std::vector<int> stable_ranks(const std::vector<int>& values);

// One trial's timer for sweep_timed: sorts `batch` fresh copies of the
// values at k, the copies made before its clock starts, and returns the
// nanoseconds per sort.
using BatchTimer = std::function<double(int k, std::int64_t batch)>;
// Makes one trial's BatchTimer, with buffers of its own (called once per
// trial, on the sweep's thread).
using TrialTimer = std::function<BatchTimer()>;

// The sweep that sweep_set makes, of sorts that trial's timers take
// instead of the int kernels: the seam for timing any sort of any type
// (sweep_values in setsort/analysis/SweepValues.h is built on it). order
// holds the values' ranks (ints that compare as the values do under the
// timed sort's order and tie rule), from which the counts, the null and
// the groups come; the samples are taken in rounds and trials as sweep_set
// takes them, and judged as one series named timed (KernelTimes::timed).
// settings.kernels is not used. Throws std::invalid_argument, before any
// sort, for settings that sweep_set refuses, or no timer.
SETSORT_API SetSweep sweep_timed(int set, const std::vector<int>& order, const SweepSettings& settings,
                                 const TrialTimer& trial, const std::string& timed);

// One kernel's timed samples, [trial][point]: each trial's samples of each
// k, in nanoseconds per sort.
using KernelSamples = std::vector<std::vector<std::vector<double>>>;

// The sweep of values that sweep_set makes, of samples given instead of
// taken, samples[kernel] for each of settings.kernels (kept from an earlier
// run, or made up to test what the analysis says of them): the counts and
// the null as sweep_set finds them, and what kernel_times_of says of each
// kernel's samples. The kernels need not run on this CPU (the counts are
// the same on every kernel); settings.repeat and trials are not used, but
// must be valid. Throws std::invalid_argument, before any sort, for
// settings that sweep_set refuses, or samples that are not one list per k
// in every trial of every kernel, each with a sample, all finite and not
// negative.
SETSORT_API SetSweep sweep_of_samples(int set, const std::vector<int>& values, const SweepSettings& settings,
                                      const std::vector<KernelSamples>& samples);

// Groups of k that sort a set of n values in exactly the same way: the same
// ranges are leaves, so the same steps run and the same counts come out.
// Two k share a group when no range length of the split tree lies between
// them. Returns each k's group key: the longest range length of the tree
// that is not above k (1 when none is).
SETSORT_API std::vector<long long> split_groups(long long n, const std::vector<int>& ks);

// The range lengths of the split tree of n values, every depth down to
// ranges of one value, ascending, each once (n alone for n of 0 or 1).
SETSORT_API std::vector<long long> split_tree_lengths(long long n);

// The index of the point with the least total work (the smallest k on ties).
SETSORT_API std::size_t least_work_point(const std::vector<SweepPoint>& points);
// The index of the point with the fewest key comparisons (the smallest k on ties).
SETSORT_API std::size_t fewest_comparisons_point(const std::vector<SweepPoint>& points);

// The verdict of a sweep's null over all its ks at once: the point of the
// largest |z| of the total, and the p of the whole sweep. A p at one k is
// that k's alone; the sweep looks at every group of k and quotes the most
// extreme, whose own p is too small by as much. So the sweep's p is a
// Šidák bound over the groups, 1 - (1 - p_min)^groups, with p_min the
// smallest p of any k: for normal totals it holds whatever their
// correlation (Šidák, J. Amer. Statist. Assoc. 62, 1967), and since the
// groups' totals are correlated it is conservative. A null from shuffles
// that found its own family-wise p (SetSweep::family_p) gives that instead.
struct NullVerdict {
    bool defined = false;  // Some k has a spread to compare with.
    std::size_t at = 0;    // The point of the largest |z|.
    int groups = 0;        // The groups of k with a spread.
    double p = 1;          // For the whole sweep.
    // p is the shuffles' own family-wise p (SetSweep::family_p), not the bound.
    bool from_shuffles = false;
};
SETSORT_API NullVerdict null_verdict(const SetSweep& sweep);

// Where a walk of k stopped and why, as the text output's line: "timed
// every group of k from 1 to 122, where the time had turned (the last 2
// groups each more than 25% and the noise slower than the fastest; groups
// clearly slower left the race early)", or up to k = n.
SETSORT_API std::string walk_text(const SetSweep& sweep);

// What a set's counts say of it against a random order of its own values,
// as the text output's line: the largest |z| of the total over the ks, the
// sweep's p (null_verdict) beside that k's own, whether that is far from
// random, and where the null came from; or why there is none.
SETSORT_API std::string randomness_text(const SetSweep& sweep);

// The groups of k fastest in at least named_share of the resamples, as
// text: "k 49-96 (62%), k 25-48 (31%)".
SETSORT_API std::string fastest_shares_text(const SetSweep& sweep, const KernelTimes& times);

// The ks of points first to last as text: "k 49-64", "k 7".
SETSORT_API std::string ks_text(const std::vector<SweepPoint>& points, std::size_t first, std::size_t last);

// The trials each group was fastest in, as text: "k 49-64 fastest in 4 of 5
// trials, k 25-31 in 1".
SETSORT_API std::string trials_text(const SetSweep& sweep, const KernelTimes& times);

// What a front end advises, in its own words: how to widen the range of k,
// rank by the minimum, take more samples, pin to a core. An empty piece of
// advice is left out (the run already does it).
struct SweepAdvice {
    std::string widen;         // "widen --k"
    std::string min_statistic; // "rank by --statistic min"
    std::string more_samples;  // "take more samples (--repeat)"
    std::string pin;           // "pin to a core (taskset -c 1)"
};

// The timed answers of one kernel that lie on an edge of the range, with
// what to do, as one sentence: "the fastest k = 20 and its band lie on the
// last k swept: a larger k may be faster; widen --k"; empty when none does.
SETSORT_API std::string edge_text(const SetSweep& sweep, const KernelTimes& times, const SweepAdvice& advice);

// When one kernel's trials disagree, a sentence that says so: "its trials
// disagree: k 49-64 fastest in 4 of 5 trials, k 25-31 in 1, each outside
// another trial's band"; empty when they agree.
SETSORT_API std::string disagreement_text(const SetSweep& sweep, const KernelTimes& times);

// One kernel's unsteady ks as one line of about 200 characters at most:
// how many, the worst with its spread, the ranges (the first few, then how
// many more), and the advice that the run does not already follow; empty
// when every k is steady.
SETSORT_API std::string unsteady_text(const SetSweep& sweep, const KernelTimes& times, const SweepAdvice& advice);

// The least work and the fewest key comparisons, each with the best over
// every k when that lies past the swept range: "least work: k = 98 (1234);
// over every k: k = 1563 (1200), outside the swept k 1-128".
SETSORT_API std::string least_work_text(const SetSweep& sweep);
SETSORT_API std::string fewest_comparisons_text(const SetSweep& sweep);

// One kernel's cost fit as the text output's line: "cost fit (plain): 2.60
// ns per comparison, 0.83 ns per shift, 19.6 ns per leaf (R² 0.993, 14
// groups); fastest by the fit: k = 25", or why there is no fit, or why the
// one found is not physical or disagrees with the measurement.
SETSORT_API std::string fit_text(const SetSweep& sweep, const KernelTimes& times);

// The answers of a sweep as the text output ends with them, a line each:
// the least work, the fewest key comparisons, the null's verdict, then per
// kernel its fastest k and band, its trials, the bootstrap's shares, the
// edges it touches (in advice's words) and its fit.
SETSORT_API std::string answers_text(const SetSweep& sweep, const SweepAdvice& advice);

// A kernel's warning: its kind ("unsteady", "edge", "trials" or "fit") and
// its text.
struct SweepWarning {
    std::string kind;
    std::string text;
};
// Every warning of one kernel's answers, in advice's words: its unsteady
// ks, the edges its answers touch, its trials' disagreement and a fit that
// disagrees with the measurement.
SETSORT_API std::vector<SweepWarning> sweep_warnings(const SetSweep& sweep, const KernelTimes& times,
                                                     const SweepAdvice& advice);

// The runs of consecutive points in a band, as first and last index.
SETSORT_API std::vector<std::pair<std::size_t, std::size_t>> band_runs(const std::vector<bool>& as_fast);

// The band as text: runs of consecutive ks joined, "12-30, 33, 40-104".
SETSORT_API std::string band_text(const std::vector<SweepPoint>& points, const std::vector<bool>& as_fast);

}  // namespace setsort

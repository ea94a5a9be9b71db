#pragma once

// The sweep of one set over a range of k: what it sorts and times (its
// settings), and what it finds (its results): the counts at every k, the
// counts to expect for random distinct values, and, per kernel, its times
// (KernelTimes.h, with the band and the cost fit). Its texts: SweepText.h.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "setsort/analysis/Expected.h"
#include "setsort/analysis/KernelTimes.h"
#include "setsort/analysis/Null.h"
#include "setsort/analysis/SweepPoint.h"
#include "setsort/analysis/Timing.h"
#include "setsort/api.h"
#include "setsort/hybrid_sort.h"

namespace setsort {

// A group of k that a walk did not time: its insertion shifts alone, at
// min_shift_ns each, would take longer than the time had turned at.
struct GroupOutOfReach {
    int k = 0;                  // Its smallest k.
    std::int64_t shifts = 0;    // Its insertion shifts.
    double at_least_ns = 0;     // What they would take at the least: shifts x min_shift_ns.
    double limit_ns = 0;        // The time past which the walk turns: the fastest's, plus turn_margin and its noise.
};

// Where a walk of k (SweepSettings::until_turned) stopped.
struct RangeWalk {
    bool walked = false;  // The ks were walked, not timed whole.
    bool turned = false;  // It stopped where the time turned; else it reached the last k of its range.
    int last_k = 0;       // The largest k timed.
    // It stopped before this group, which it did not time: every larger
    // group makes at least as many shifts (its leaves hold the smaller
    // groups' leaves), so none of them could be as fast either.
    std::optional<GroupOutOfReach> out_of_reach;
    // It turned where the groups had become slower than merge sort alone
    // (SweepSettings::turn_past_merge_sort), not past the fastest.
    bool past_merge_sort = false;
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
    // When a value repeats: the null's family-wise p over the groups, from
    // fewer shuffles than `shuffles` when it stopped early.
    FamilyP family;
    // A k of the caller's own that the fastest is compared with
    // (SweepSettings::reference_k; Speedup.h).
    std::optional<int> reference_k;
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
// k, and the estimated nanoseconds left in this sweep; or, once the samples
// are taken, the null's shuffles done (shuffle) of the most it may take
// (shuffles, above 0 only then).
struct SweepProgress {
    int round = 0;
    int rounds = 0;
    int k = 0;
    double ns_left = 0;
    int shuffle = 0;
    int shuffles = 0;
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
    // Called before every sample, and after each block of the null's
    // shuffles, when set, to show where the sweep is.
    std::function<void(const SweepProgress&)> progress;
    // Ties go to the left run: the sorts timed are stable, and the counts
    // and the null are the stable rule's (those of the values' stable
    // ranks, which are distinct).
    bool stable = false;
    // The counts each kernel's cost fit prices; unset for the model of the
    // kernel's own work (cost_model_of: registers for the vector kernels).
    std::optional<CostModel> cost_model;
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
    // A k of the caller's own (one a product ships, say) to compare the
    // fastest with: it must be among ks; its group, like k = 1's, stays in
    // the race and a walk goes on until it has timed it.
    std::optional<int> reference_k;
    // A walk (until_turned) from k = 1 turns where the groups have become
    // slower than merge sort alone (k = 1, its median and interquartile
    // range) rather than past the fastest: a size sweep's walk, so that it
    // finds the largest k as fast as merge sort (SizePoint::break_even_k).
    bool turn_past_merge_sort = false;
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
// The least one insertion shift takes on any kernel: half the fastest cost
// per shift measured (0.0157 ns, the plain kernel's leaf of 8192 reversed
// values on a Zen 5; bench/README.md, "What a shift costs"). A walk does not
// time a group whose shifts alone, at this cost, would take longer than
// the time it has turned at: a sort whose leaves hold long stretches out of
// order (runs that meet only at the top of the tree) can take seconds
// there, where the fastest group took microseconds.
constexpr double min_shift_ns = 0.008;
// A walk of k (SweepSettings::until_turned) stops when this many groups in a
// row are slower than the fastest group by turn_margin and its noise (the
// fastest's interquartile range), on every kernel: the time has turned,
// and a larger leaf only adds quadratic insertion work. On random values it
// stops a group or two past the fastest; on nearly sorted ones as far as
// they ask (bench/README.md, "The sweep's time").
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

// What one kernel's samples ([trial][point]) lack, if anything: a trial
// with no sample at all, or a group of k (groups: each point's) with none
// in any trial. A sweep times one k of each group, and a group out of the
// race takes none in later trials, so a k alone may have none.
enum class Unsampled { none, trial, group };
[[nodiscard]] SETSORT_API Unsampled unsampled(const KernelSamples& samples, const std::vector<long long>& groups);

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

// The largest k of a group of k of n values (a key of split_groups, which
// is the group's smallest k): one less than the next range length of the
// split tree, or n for the group of n itself (every k from n on sorts as
// it does).
SETSORT_API long long group_last_k(long long n, long long group);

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
// that found its own family-wise p (SetSweep::family) gives that instead.
struct NullVerdict {
    bool defined = false;  // Some k has a spread to compare with.
    std::size_t at = 0;    // The point of the largest |z|.
    int groups = 0;        // The groups of k with a spread.
    double p = 1;          // For the whole sweep.
    // p is the shuffles' own family-wise p (SetSweep::family), not the bound.
    bool from_shuffles = false;
};
SETSORT_API NullVerdict null_verdict(const SetSweep& sweep);

}  // namespace setsort

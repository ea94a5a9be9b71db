// The sweep of one set over k: its counts and null, its timed samples on
// every kernel, and what they say.
#include "setsort/analysis/Sweep.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <numeric>
#include <stdexcept>
#include <utility>

#include "SweepParts.h"
#include "setsort/analysis/OrderBounds.h"

namespace setsort {

std::size_t least_work_point(const std::vector<SweepPoint>& points) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < points.size(); ++i) {
        if (points[i].total() < points[best].total()) best = i;
    }
    return best;
}

RangeKs ks_of_ranges(const std::vector<KRange>& ranges, long long n) {
    const std::vector<KRange> pieces =
        ranges.empty() ? std::vector<KRange>{KRange{1, static_cast<int>(std::clamp<long long>(n, 1, default_max_k)), 1}}
                       : ranges;
    RangeKs out;
    std::vector<int>& ks = out.ks;
    for (const KRange& r : pieces) {
        long long previous = 0;
        for (long long k = r.from; k <= r.to; previous = k, k = r.next(k)) {
            if (r.to > r.from && k > n && n >= 1) {  // A range past n: every k from n on sorts alike.
                out.capped = true;
                if (previous < n) ks.push_back(static_cast<int>(n));
                break;
            }
            ks.push_back(static_cast<int>(k));
        }
    }
    std::sort(ks.begin(), ks.end());
    ks.erase(std::unique(ks.begin(), ks.end()), ks.end());
    return out;
}

std::string timed_name(const KernelTimes& kt) { return kt.timed.empty() ? kernel_name(kt.kernel) : kt.timed; }

std::size_t fewest_comparisons_point(const std::vector<SweepPoint>& points) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < points.size(); ++i) {
        if (points[i].key_comparisons() < points[best].key_comparisons()) best = i;
    }
    return best;
}

namespace {

// Throws std::invalid_argument, naming caller, when a sweep cannot be run
// as settings say; timed says whether the kernels must run on this CPU.
void check_settings(const std::vector<int>& values, const SweepSettings& settings, const char* caller, bool timed) {
    auto refuse = [caller](const std::string& why) { throw std::invalid_argument(std::string(caller) + ": " + why); };
    if (values.empty()) refuse("no values to sweep");
    if (values.size() > static_cast<std::size_t>(INT_MAX)) refuse("more than INT_MAX values");
    if (settings.ks.empty()) refuse("no k to sweep");
    if (settings.ks.front() < 1 || std::adjacent_find(settings.ks.begin(), settings.ks.end(), std::greater_equal<>()) !=
                                       settings.ks.end()) {
        refuse("the ks must be ascending, distinct and at least 1");
    }
    if (settings.repeat < 1) refuse("repeat must be at least 1");
    if (settings.trials < 1) refuse("trials must be at least 1");
    if (settings.shuffles < 0) refuse("shuffles must be 0 or more");
    if (settings.resamples < 1) refuse("resamples must be at least 1");
    if (settings.kernels.empty()) refuse("no kernel to time");
    if (const std::optional<int> r = settings.reference_k) {
        // A walk times a group by its smallest k: the reference's group must be among them.
        const long long group = split_groups(static_cast<long long>(values.size()), {*r}).front();
        const long long wanted = settings.until_turned ? group : *r;
        if (*r < 1 || !std::binary_search(settings.ks.begin(), settings.ks.end(), wanted)) {
            refuse("the reference k " + std::to_string(*r) + " must be among the ks");
        }
    }
    for (std::size_t i = 0; i < settings.kernels.size(); ++i) {
        if (timed && !kernel_supported(settings.kernels[i])) refuse(std::string("this CPU does not run the ") + kernel_name(settings.kernels[i]) + " kernel");
        if (std::find(settings.kernels.begin(), settings.kernels.begin() + static_cast<std::ptrdiff_t>(i),
                      settings.kernels[i]) != settings.kernels.begin() + static_cast<std::ptrdiff_t>(i)) {
            refuse(std::string("the ") + kernel_name(settings.kernels[i]) + " kernel is asked for twice");
        }
    }
}

}  // namespace

namespace {

// The points of a sweep of n values at ks, before any count: each k, its
// group, its leaves and the bounds of its counts.
std::vector<SweepPoint> point_skeleton(long long n, const std::vector<int>& ks) {
    const std::vector<long long> groups = split_groups(n, ks);
    std::vector<SweepPoint> points;
    for (std::size_t at = 0; at < ks.size(); ++at) {
        SweepPoint p;
        p.k = ks[at];
        p.group = groups[at];
        p.group_last_k = group_last_k(n, p.group);
        p.leaves = leaf_count(n, p.k);
        p.bounds = count_bounds(n, p.k);
        points.push_back(p);
    }
    return points;
}

// What the null of a sweep's points takes: their totals, for its
// family-wise p and early stop, and the sweep's jobs.
NullOptions null_options(const SweepSettings& settings, const std::vector<SweepPoint>& points,
                         std::optional<bool> values_repeat) {
    NullOptions options;
    options.values_repeat = values_repeat;
    for (const SweepPoint& p : points) options.observed.push_back(p.total());
    options.jobs = settings.jobs;
    if (settings.progress) {
        options.progress = [&settings](int done, int most, double ns_left) {
            SweepProgress at;
            at.shuffle = done;
            at.shuffles = most;
            at.ns_left = ns_left;
            settings.progress(at);
        };
    }
    return options;
}

// The counts of points from the tally of the split tree (the same, at
// every k, as the sort's own counters).
void count_from(const SplitTreeTally& tally, std::vector<SweepPoint>& points) {
    for (SweepPoint& p : points) {
        // Past its reach, a tally's counts at its reach: no larger k shifts fewer.
        const KeyCounts counts = key_counts_at(tally, static_cast<int>(std::min<long long>(p.k, tally.reach)));
        p.merge_comparisons = counts.merge_comparisons;
        p.insertion_shifts = counts.insertion_shifts;
        p.insertion_comparisons = counts.insertion_comparisons;
    }
}

// The points of a sweep of values at settings.ks (their skeleton given):
// their counts from the tally of the split tree, which also gives the best
// over every k, and the null with each total's deviation from it.
void count_points(const std::vector<int>& values, const SplitTreeTally& tally, const SweepSettings& settings,
                  std::vector<SweepPoint> skeleton, SetSweep& sweep) {
    sweep.every_k = best_over_every_k(tally);
    sweep.points = std::move(skeleton);
    count_from(tally, sweep.points);
    if (tally.values_repeat.value()) {  // Their own bounds, where every order of them can be walked.
        std::vector<int> ks;
        for (const SweepPoint& p : sweep.points) ks.push_back(p.k);
        const std::vector<CountBounds> bounds = bounds_of_set(values, ks, true);
        for (std::size_t at = 0; at < sweep.points.size(); ++at) sweep.points[at].bounds = bounds[at];
    }
    if (settings.with_null) {
        const Null null = null_for(values, settings.ks, settings.shuffles, settings.seed, settings.poll,
                                   null_options(settings, sweep.points, tally.values_repeat));
        sweep.distinct = null.source == Null::Source::exact;
        sweep.shuffles = null.shuffles;
        sweep.family = null.family;
        for (std::size_t at = 0; at < sweep.points.size(); ++at) {
            SweepPoint& p = sweep.points[at];
            p.expected_insertion_comparisons = null.insertion_comparisons_mean[at];
            p.sd_insertion_comparisons = null.insertion_comparisons_sd[at];
            p.sd_key_comparisons = null.key_comparisons_sd[at];
            p.expected = null.mean[at];
            p.sd = null.sd[at];
            p.total_sd = null.sd_total[at];
            p.deviation = deviation(null, at, p.total());
        }
    }
    sweep.least_work = least_work_point(sweep.points);
    sweep.fewest_comparisons = fewest_comparisons_point(sweep.points);
}

}  // namespace

namespace {

// The counted points of a sweep of values, without its times, from the
// skeleton of its points at settings.ks and the tally of values.
SetSweep counted_sweep(int set, const std::vector<int>& values, const SplitTreeTally& tally,
                       const SweepSettings& settings, std::vector<SweepPoint> skeleton) {
    SetSweep sweep;
    sweep.set = set;
    sweep.n = static_cast<int>(values.size());
    sweep.rounds = settings.repeat;
    sweep.trials = std::min(settings.trials, settings.repeat);
    sweep.reference_k = settings.reference_k;
    count_points(values, tally, settings, std::move(skeleton), sweep);
    return sweep;
}

// What every kernel's samples, [kernel][trial][point], say of sweep.
void judge_kernels(const SweepSettings& settings, const std::vector<KernelSamples>& samples, SetSweep& sweep) {
    const BandSettings band{settings.statistic, settings.resamples, settings.seed};
    for (std::size_t kernel = 0; kernel < settings.kernels.size(); ++kernel) {
        sweep.kernels.push_back(
            kernel_times_of(settings.kernels[kernel], sweep.n, sweep.points, samples[kernel], band, settings.cost_model));
    }
}

}  // namespace

std::vector<int> stable_ranks(const std::vector<int>& values) {
    std::vector<int> by_value(values.size());
    std::iota(by_value.begin(), by_value.end(), 0);
    std::stable_sort(by_value.begin(), by_value.end(), [&](int a, int b) {
        return values[static_cast<std::size_t>(a)] < values[static_cast<std::size_t>(b)];
    });
    std::vector<int> ranks(values.size());
    for (std::size_t rank = 0; rank < by_value.size(); ++rank) ranks[static_cast<std::size_t>(by_value[rank])] = static_cast<int>(rank);
    return ranks;
}

Unsampled unsampled(const KernelSamples& samples, const std::vector<long long>& groups) {
    std::vector<long long> sampled;
    for (const std::vector<std::vector<double>>& trial : samples) {
        bool any = false;
        for (std::size_t at = 0; at < groups.size(); ++at) {
            if (trial[at].empty()) continue;
            any = true;
            sampled.push_back(groups[at]);
        }
        if (!any) return Unsampled::trial;
    }
    std::sort(sampled.begin(), sampled.end());
    for (const long long group : groups) {
        if (!std::binary_search(sampled.begin(), sampled.end(), group)) return Unsampled::group;
    }
    return Unsampled::none;
}

namespace {

// The sweep of values (counted as `counted`) whose samples timed_samples
// takes of `series` series from set_up, judged as settings.kernels.
SetSweep timed_sweep(int set, const std::vector<int>& values, const std::vector<int>& counted,
                     const SweepSettings& settings, std::size_t series, const sweep_parts::TrialSetUp& set_up,
                     const std::optional<bool>* timed_repeats = nullptr) {
    // Counted before any is timed, so that a walk knows each group's shifts
    // (past the tally's reach, at least those at its reach). A walk seldom
    // goes past the lanes' blocks; when it does, the set is counted again.
    const long long at_least = settings.until_turned ? 0 : settings.ks.back();
    SplitTreeTally tally = tally_for_sweep(counted, at_least, timed_repeats == nullptr);
    std::vector<SweepPoint> skeleton = point_skeleton(static_cast<long long>(values.size()), settings.ks);
    count_from(tally, skeleton);
    sweep_parts::TimedSamples timed = sweep_parts::timed_samples(values.size(), series, set_up, settings, skeleton);
    SweepSettings kept = settings;
    kept.ks.resize(timed.points);
    skeleton.resize(timed.points);
    if (std::max<long long>(kept.ks.back(), timed.out_of_reach ? timed.out_of_reach->k : 0) > tally.reach) {
        tally = tally_split_tree(counted);
        if (timed.out_of_reach) {  // Its shifts were those at the first tally's reach, fewer.
            timed.out_of_reach->shifts = counts_at(tally, timed.out_of_reach->k).insertion_shifts;
            timed.out_of_reach->at_least_ns = static_cast<double>(timed.out_of_reach->shifts) * min_shift_ns;
        }
    }
    if (!tally.values_repeat) {  // The timed sorts told it, or a sort apart.
        const bool timed_told = timed_repeats != nullptr && timed_repeats->has_value();
        tally.values_repeat = timed_told ? **timed_repeats : some_value_repeats(counted);
    }
    SetSweep sweep = counted_sweep(set, counted, tally, kept, std::move(skeleton));
    sweep.walk = {settings.until_turned, timed.turned || timed.out_of_reach.has_value(), kept.ks.back(),
                  timed.out_of_reach, settings.turn_past_merge_sort && kept.ks.front() == 1};
    judge_kernels(kept, timed.samples, sweep);
    return sweep;
}

}  // namespace

SetSweep sweep_set(int set, const std::vector<int>& values, const SweepSettings& settings) {
    check_settings(values, settings, "setsort::sweep_set", true);
    // Whether the values counted repeat, from the first timed sort; ranks
    // (the stable rule's) never do.
    std::optional<bool> repeats;
    if (settings.stable) repeats = false;
    return timed_sweep(set, values, settings.stable ? stable_ranks(values) : values, settings, settings.kernels.size(),
                       sweep_parts::int_sort_trials(values, settings, &repeats), &repeats);
}

SetSweep sweep_timed(int set, const std::vector<int>& order, const SweepSettings& settings, const TrialTimer& trial,
                     const std::string& timed) {
    SweepSettings one = settings;
    one.kernels = {Kernel::plain};  // One series, the caller's; the kernel is not used.
    check_settings(order, one, "setsort::sweep_timed", false);
    if (!trial) throw std::invalid_argument("setsort::sweep_timed: no timer");
    const sweep_parts::TrialSetUp set_up = [&trial](std::mt19937&) -> sweep_parts::SeriesTimer {
        BatchTimer timer = trial();
        return [timer](std::size_t, int k, std::int64_t batch) { return timer(k, batch); };
    };
    SetSweep sweep = timed_sweep(set, order, order, one, 1, set_up);
    sweep.kernels.front().timed = timed;
    return sweep;
}

SetSweep sweep_of_samples(int set, const std::vector<int>& values, const SweepSettings& settings,
                          const std::vector<KernelSamples>& samples) {
    check_settings(values, settings, "setsort::sweep_of_samples", false);
    auto refuse = [](const std::string& why) { throw std::invalid_argument("setsort::sweep_of_samples: " + why); };
    if (samples.size() != settings.kernels.size()) refuse("one set of samples per kernel is needed");
    std::size_t trials = 0;
    std::size_t rounds = 0;
    const std::vector<long long> groups = split_groups(static_cast<long long>(values.size()), settings.ks);
    for (const KernelSamples& kernel : samples) {
        if (kernel.empty()) refuse("a kernel has no trial");
        trials = kernel.size();
        for (const std::vector<std::vector<double>>& trial : kernel) {
            if (trial.size() != settings.ks.size()) refuse("a trial has not one list of samples per k");
            for (const std::vector<double>& mine : trial) {
                if (std::any_of(mine.begin(), mine.end(), [](double v) { return !(v >= 0) || !std::isfinite(v); })) {
                    refuse("a sample is negative or not finite");
                }
                rounds = std::max(rounds, mine.size());
            }
        }
        const Unsampled lack = unsampled(kernel, groups);
        if (lack == Unsampled::trial) refuse("a trial has no sample");
        if (lack == Unsampled::group) refuse("a group of k has no sample in any trial");
    }
    SetSweep sweep = counted_sweep(set, values, tally_split_tree(values), settings,
                                   point_skeleton(static_cast<long long>(values.size()), settings.ks));
    sweep.trials = static_cast<int>(trials);
    sweep.rounds = static_cast<int>(rounds * trials);
    judge_kernels(settings, samples, sweep);
    return sweep;
}

}  // namespace setsort

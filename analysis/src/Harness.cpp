// The timing harness of a sweep: samples of batches of sorts of fresh
// copies, on the sweep's kept scratch memory, in interleaved rounds.
#include "setsort/analysis/Sweep.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <numeric>
#include <random>
#include <stdexcept>

#include "SweepParts.h"

namespace setsort {

namespace sweep_parts {

double elapsed_ns(Clock::time_point from, Clock::time_point to) {
    return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(to - from).count());
}

namespace {

// Times `batch` sorts at k on kernel of fresh copies of values, made in
// copies from offset on before the clock starts; returns the nanoseconds
// per sort.
double time_sample(TimedSort& sorter, Kernel kernel, const std::vector<int>& values,
                   std::vector<int>& copies, std::size_t offset, int k, std::int64_t batch) {
    const std::size_t n = values.size();
    int* const first = copies.data() + offset;
    for (std::int64_t b = 0; b < batch; ++b) {
        std::memcpy(first + static_cast<std::size_t>(b) * n, values.data(), sizeof(int) * n);
    }
    const Clock::time_point start = Clock::now();
    for (std::int64_t b = 0; b < batch; ++b) sorter.sort(kernel, first + static_cast<std::size_t>(b) * n, k);
    const Clock::time_point stop = Clock::now();
    return elapsed_ns(start, stop) / static_cast<double>(batch);
}

// Sorts back to back that make a sample last min_sample_ns, for sorts of
// about per_sort_ns each, as far as the copies may take.
std::int64_t batch_for(double per_sort_ns, std::size_t n) {
    const std::int64_t cap = std::max<std::int64_t>(1, max_sample_values / static_cast<std::int64_t>(std::max<std::size_t>(n, 1)));
    const auto wanted = static_cast<std::int64_t>(std::ceil(min_sample_ns / std::max(per_sort_ns, 1.0)));
    return std::clamp<std::int64_t>(wanted, 1, cap);
}

}  // namespace

TrialSetUp int_sort_trials(const std::vector<int>& values, const SweepSettings& settings,
                           std::optional<bool>* repeats) {
    return [&values, &settings, repeats](std::mt19937& rng) -> SeriesTimer {
        // Buffers of the trial's own: the scratch, and the copies at an
        // offset of its own, so that each trial sorts at other addresses.
        auto sorter = std::make_shared<TimedSort>(values.size(), settings.threads, settings.stable);
        auto copies = std::make_shared<std::vector<int>>();
        const std::size_t offset = rng() % max_trial_offset;
        return [&values, &settings, sorter, copies, offset, repeats](std::size_t series, int k, std::int64_t batch) {
            copies->resize(offset + static_cast<std::size_t>(batch) * values.size());
            const double ns = time_sample(*sorter, settings.kernels[series], values, *copies, offset, k, batch);
            if (repeats != nullptr && !repeats->has_value()) {  // After the clock stopped.
                const auto first = copies->begin() + static_cast<std::ptrdiff_t>(offset);
                const auto last = first + static_cast<std::ptrdiff_t>(values.size());
                *repeats = std::adjacent_find(first, last) != last;
            }
            return ns;
        };
    };
}

namespace {

// The samples of one sweep's series (kernel and group) as they are taken,
// and the race among the groups of each series: which still take samples.
class Race {
public:
    Race(std::size_t series, std::size_t groups)
        : groups_(groups), samples_(series * groups), out_(series * groups), capped_(series * groups) {}

    // Keeps group in the race whatever its times: merge sort alone and the
    // caller's reference k, which how much k matters compares with.
    void keep(std::size_t group) { kept_.push_back(group); }
    // Turns past merge sort alone (the first group) instead of past the
    // fastest: the limit is the first group's median and its interquartile
    // range, so that a walk goes on to where the hybrid is slower than
    // merge sort (SweepSettings::turn_past_merge_sort).
    void turn_past_first() { past_first_ = true; }

    void add(std::size_t at, double ns) { samples_[at].push_back(ns); }
    bool in(std::size_t at) const { return !out_[at]; }
    // True for a kept group that the race would have taken out: it takes
    // race_samples a trial, enough for the trials' paired ratio, and no
    // more (its samples cost more than any group's in the race).
    bool capped(std::size_t at) const { return capped_[at]; }

    // Takes out of the race every group of every series, among the first
    // `groups` groups, whose fastest sample is more than race_margin above
    // the median of the series' fastest group, once it has race_samples.
    void judge(std::size_t groups) {
        for (std::size_t s = 0; s * groups_ < samples_.size(); ++s) {
            const double best = fastest_median(s, groups);
            for (std::size_t g = 0; g < groups; ++g) {
                const std::vector<double>& mine = samples_[s * groups_ + g];
                if (static_cast<int>(mine.size()) < race_samples) continue;
                const bool kept = std::find(kept_.begin(), kept_.end(), g) != kept_.end();
                const bool slower = *std::min_element(mine.begin(), mine.end()) > (1 + race_margin) * best;
                if (slower) (kept ? capped_ : out_)[s * groups_ + g] = true;
            }
        }
    }

    // True when the last turned_groups of the first `groups` groups are
    // each, on every series, slower than its fastest group by turn_margin
    // and the fastest's interquartile range.
    bool turned(std::size_t groups) const {
        if (groups <= static_cast<std::size_t>(turned_groups)) return false;
        for (std::size_t s = 0; s * groups_ < samples_.size(); ++s) {
            const std::size_t best = fastest_group(s, groups);
            const double limit = turn_limit(s, groups);
            for (std::size_t g = groups - turned_groups; g < groups; ++g) {
                const std::vector<double>& mine = samples_[s * groups_ + g];
                if (g <= best || *std::min_element(mine.begin(), mine.end()) <= limit) return false;
            }
        }
        return true;
    }

    // The largest over the series of the time past which a group of series
    // s counts as slower than its fastest among the first `groups`: the
    // fastest's median, plus turn_margin of it and its interquartile range.
    double turn_limit(std::size_t groups) const {
        double limit = 0;
        for (std::size_t s = 0; s * groups_ < samples_.size(); ++s) limit = std::max(limit, turn_limit(s, groups));
        return limit;
    }

private:
    double turn_limit(std::size_t s, std::size_t groups) const {
        if (past_first_ && !samples_[s * groups_].empty()) {
            const TimeStats first = time_stats(samples_[s * groups_]);
            return first.median + (first.q3 - first.q1);
        }
        const TimeStats fastest = time_stats(samples_[s * groups_ + fastest_group(s, groups)]);
        return (1 + turn_margin) * fastest.median + (fastest.q3 - fastest.q1);
    }
    std::size_t fastest_group(std::size_t s, std::size_t groups) const {
        std::size_t best = 0;
        double best_median = 0;
        for (std::size_t g = 0; g < groups; ++g) {
            const std::vector<double>& mine = samples_[s * groups_ + g];
            if (mine.empty()) continue;
            const double median = time_stats(mine).median;
            if (best_median == 0 || median < best_median) best = g, best_median = median;
        }
        return best;
    }
    double fastest_median(std::size_t s, std::size_t groups) const {
        return time_stats(samples_[s * groups_ + fastest_group(s, groups)]).median;
    }

    std::size_t groups_;
    std::vector<std::vector<double>> samples_;
    std::vector<bool> out_;
    std::vector<bool> capped_;
    std::vector<std::size_t> kept_;  // Groups never out of the race.
    bool past_first_ = false;        // turn_past_first.
};

// The first point of each group of points (ascending ks, a group's points
// consecutive): the one k of the group that is timed.
std::vector<std::size_t> group_heads(const std::vector<SweepPoint>& points) {
    std::vector<std::size_t> heads;
    for (std::size_t at = 0; at < points.size(); ++at) {
        if (at == 0 || points[at].group != points[at - 1].group) heads.push_back(at);
    }
    return heads;
}

// The group at head (of points) when the walk, having timed `walked`
// groups, cannot reach it: its shifts alone, at min_shift_ns each, would
// take longer than the slowest series' turn limit.
std::optional<GroupOutOfReach> out_of_reach(const SweepPoint& head, std::size_t walked, const Race& race) {
    if (walked == 0) return std::nullopt;
    const double at_least = static_cast<double>(head.insertion_shifts) * min_shift_ns;
    const double limit = race.turn_limit(walked);
    if (at_least <= limit) return std::nullopt;
    return GroupOutOfReach{head.k, head.insertion_shifts, at_least, limit};
}

// The first (series, group) of order that is open to samples, among the
// first `open` groups and still in the race; order's first when none is.
std::size_t warm_up_of(const std::vector<std::size_t>& order, std::size_t groups, std::size_t open, const Race& race) {
    for (const std::size_t at : order) {
        if (at % groups < open && race.in(at)) return at;
    }
    return order.front();
}

// One sample of series s at k, per sort: the first of a trial sizes its
// batch (batch_for) and, when that is more than one sort, is taken again at
// that size, so that a sample lasts min_sample_ns as far as the copies may.
double batched_sample(const SeriesTimer& timer, std::size_t s, int k, std::int64_t& batch, std::size_t n) {
    if (batch != 0) return timer(s, k, batch);
    const double once = timer(s, k, 1);
    batch = batch_for(once, n);
    return batch > 1 ? timer(s, k, batch) : once;
}

// Keeps merge sort alone (k = 1) and the reference k's group in the race,
// and turns past merge sort when settings ask; returns the reference's
// group, which a walk times however slow.
std::optional<std::size_t> set_up_race(Race& race, const SweepSettings& settings, const std::vector<SweepPoint>& points,
                                       const std::vector<std::size_t>& heads) {
    if (settings.turn_past_merge_sort && points[heads[0]].k == 1) race.turn_past_first();
    std::optional<std::size_t> reference;
    for (std::size_t g = 0; g < heads.size(); ++g) {
        const SweepPoint& head = points[heads[g]];
        if (head.k == 1) race.keep(g);
        if (settings.reference_k && head.k <= *settings.reference_k &&
            (g + 1 == heads.size() || points[heads[g + 1]].k > *settings.reference_k)) {
            reference = g;
            race.keep(g);
        }
    }
    return reference;
}

// What a walk of k goes by: the groups, the series, the samples it takes
// of each group, and the reference's group, which it times however slow.
struct WalkPlan {
    std::size_t groups;
    std::size_t series;
    int samples;
    std::optional<std::size_t> reference;
};

// The walk: group by group from `walked` on, plan.samples of each on every
// series, until the time has turned (Race::turned) or the next group is
// out of reach (which out_of_reach then holds). Before it stops where the
// time turned, the groups that turned it are timed again, so that one
// burst of noise does not end it; still slower, it stops.
template <class Sample>
void walk_groups(Race& race, const WalkPlan& plan, const std::vector<SweepPoint>& points,
                 const std::vector<std::size_t>& heads, std::size_t& walked,
                 std::optional<GroupOutOfReach>& out_of_reach_at, Sample& sample) {
    const auto take = [&](std::size_t group) {
        for (int r = 0; r < plan.samples; ++r) {
            for (std::size_t s = 0; s < plan.series; ++s) sample(s * plan.groups + group, r + 1);
        }
    };
    std::size_t confirmed = 0;  // The walk's length when the groups that turned it were timed again.
    while (true) {
        while (walked < plan.groups && (!race.turned(walked) || (plan.reference && walked <= *plan.reference))) {
            const bool must = plan.reference && walked <= *plan.reference;  // Timed however slow.
            out_of_reach_at = must ? std::nullopt : out_of_reach(points[heads[walked]], walked, race);
            if (out_of_reach_at) return;
            take(walked++);
        }
        if (walked == plan.groups || confirmed == walked) return;
        confirmed = walked;
        for (std::size_t g = walked - turned_groups; g < walked; ++g) take(g);
        if (race.turned(walked)) return;
    }
}

}  // namespace

TimedSamples timed_samples(std::size_t n, std::size_t series_count, const TrialSetUp& set_up,
                           const SweepSettings& settings, const std::vector<SweepPoint>& points) {
    const std::size_t ks = points.size();
    const std::vector<std::size_t> heads = group_heads(points);
    const std::size_t groups = heads.size();
    const int trials = std::clamp(settings.trials, 1, settings.repeat);
    TimedSamples out;
    out.samples.assign(series_count, KernelSamples(static_cast<std::size_t>(trials), std::vector<std::vector<double>>(ks)));
    Race race(series_count, groups);
    const std::optional<std::size_t> reference = set_up_race(race, settings, points, heads);
    std::size_t walked = settings.until_turned ? 0 : groups;  // Groups open to samples.
    std::size_t samples_done = 0;
    double ns_spent = 0;
    int rounds_done = 0;
    std::mt19937 rng(settings.seed ^ 0x7F4A7C15u);  // Apart from the shuffles' and resamples' streams.
    for (int trial = 0; trial < trials; ++trial) {
        const SeriesTimer timer = set_up(rng);
        std::vector<std::int64_t> batch(series_count * groups, 0);  // 0: not sized yet in this trial.
        std::vector<int> in_trial(series_count * groups, 0);        // Samples taken in this trial.
        std::vector<std::size_t> order(series_count * groups);
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::shuffle(order.begin(), order.end(), rng);
        const int rounds = settings.repeat / trials + (trial < settings.repeat % trials ? 1 : 0);
        // One sample of series and group at (series * groups + group); a
        // first one that sized a batch of more than one sort is not kept.
        auto sample = [&](std::size_t at, int round) {
            const std::size_t s = at / groups;
            const int k = points[heads[at % groups]].k;
            if (settings.poll) settings.poll();
            if (settings.progress) {
                const double per_sample = samples_done == 0 ? 0 : ns_spent / static_cast<double>(samples_done);
                const auto left = static_cast<double>(series_count * walked) *
                                  static_cast<double>(std::max(settings.repeat - rounds_done, 0));
                settings.progress({round, settings.repeat, k, per_sample * left});
            }
            const Clock::time_point start = Clock::now();
            const double per_sort = batched_sample(timer, s, k, batch[at], n);
            ns_spent += elapsed_ns(start, Clock::now());
            ++samples_done;
            out.samples[s][static_cast<std::size_t>(trial)][heads[at % groups]].push_back(per_sort);
            race.add(at, per_sort);
            ++in_trial[at];
        };
        // A warm-up sort, not kept: the trial's buffers are fresh. Of a
        // group this trial times: any other may insertion-sort leaves of
        // thousands of values, which a walk never reaches.
        const std::size_t warm = warm_up_of(order, groups, std::max<std::size_t>(walked, 1), race);
        timer(warm / groups, points[heads[warm % groups]].k, 1);
        int round = 0;
        if (trial == 0 && settings.until_turned) {  // The walk: group by group until the time turns.
            round = std::min(race_samples, rounds);
            walk_groups(race, {groups, series_count, round, reference}, points, heads, walked, out.out_of_reach,
                        sample);
            rounds_done += round;
            out.turned = walked < groups;
            race.judge(walked);
        }
        for (; round < rounds; ++round) {
            ++rounds_done;
            for (const std::size_t at : order) {
                const bool capped = race.capped(at) && in_trial[at] >= race_samples;
                if (at % groups < walked && race.in(at) && !capped) sample(at, rounds_done);
            }
            if (round + 1 >= race_samples) race.judge(walked);
        }
    }
    out.points = walked == groups ? ks : heads[walked];
    for (KernelSamples& series : out.samples) {
        for (std::vector<std::vector<double>>& trial : series) trial.resize(out.points);
    }
    return out;
}

}  // namespace sweep_parts

}  // namespace setsort

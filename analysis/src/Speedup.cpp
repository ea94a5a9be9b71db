// How much k matters: ratios of one kernel's group times within a sweep,
// each with its interval from the trials.
#include "setsort/analysis/Speedup.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace setsort {

// Pools the samples of every point that falls in group, over all trials or from one when trial is
// given. samples[t] runs parallel to sweep.points, and the second bound lets a trial with fewer
// entries give what it has. An empty result means the group was not timed there, which the callers
// test for.
std::vector<double> group_samples(const SetSweep& sweep, const KernelTimes& kt, long long group,
                                  std::optional<std::size_t> trial) {
    std::vector<double> out;
    for (std::size_t t = 0; t < kt.samples.size(); ++t) {
        if (trial && t != *trial) continue;
        for (std::size_t at = 0; at < sweep.points.size() && at < kt.samples[t].size(); ++at) {
            if (sweep.points[at].group == group) out.insert(out.end(), kt.samples[t][at].begin(), kt.samples[t][at].end());
        }
    }
    return out;
}

// The two-sided 95% point of Student's t: table entry df - 1 up to 30, with df below 1 read as 1.
// Above that a curve falls towards the normal 1.96, for example 1.96 + 2.372 / 60, about 2.00, at
// df 60.
double t_975(int df) {
    static constexpr double table[] = {12.706, 4.303, 3.182, 2.776, 2.571, 2.447, 2.365, 2.306, 2.262, 2.228,
                                       2.201,  2.179, 2.160, 2.145, 2.131, 2.120, 2.110, 2.101, 2.093, 2.086,
                                       2.080,  2.074, 2.069, 2.064, 2.060, 2.056, 2.052, 2.048, 2.045, 2.042};
    if (df <= 30) return table[std::max(df, 1) - 1];
    return 1.96 + 2.372 / df;
}

// The notch's half width relative to the median. For small widths this is also the half width of
// the median's logarithm, so it can stand beside the log ratios in speedup.
double log_notch(const std::vector<double>& samples) {
    if (samples.empty()) return 0;
    const TimeStats stats = time_stats(samples);
    return notch_half_width(stats, samples.size()) / stats.median;
}

// The ratio comes from the samples of all trials pooled, its interval from how much the single
// trials' ratios differ. An untimed group, or a group against itself, returns early with only the
// group filled in, so callers compare groups before they print a ratio.
Speedup speedup(const SetSweep& sweep, const KernelTimes& kt, long long slower_group, long long faster_group) {
    Speedup s;
    s.group = slower_group;
    const std::vector<double> slower = group_samples(sweep, kt, slower_group);
    const std::vector<double> faster = group_samples(sweep, kt, faster_group);
    if (slower.empty() || faster.empty() || slower_group == faster_group) return s;
    s.times = statistic_of(time_stats(slower), kt.statistic) / statistic_of(time_stats(faster), kt.statistic);
    std::vector<double> logs;  // Per trial that timed both: the log of their ratio.
    for (std::size_t t = 0; t < kt.samples.size(); ++t) {
        // Both groups are taken from the same trial, so whatever slowed that whole trial divides
        // out of its ratio.
        const std::vector<double> a = group_samples(sweep, kt, slower_group, t);
        const std::vector<double> b = group_samples(sweep, kt, faster_group, t);
        if (a.empty() || b.empty()) continue;
        logs.push_back(std::log(statistic_of(time_stats(a), kt.statistic) / statistic_of(time_stats(b), kt.statistic)));
    }
    double log_half_width = 0;
    // A standard deviation divides by the count less one, so it takes at least two trials that
    // timed both groups.
    if (logs.size() >= 2) {
        double mean = 0;
        for (const double v : logs) mean += v / static_cast<double>(logs.size());
        double squares = 0;
        for (const double v : logs) squares += (v - mean) * (v - mean);
        const double sd = std::sqrt(squares / static_cast<double>(logs.size() - 1));
        // With logs 0.18, 0.20 and 0.22 the sd is 0.02 and df is 2, so this is 4.303 * 0.02 /
        // sqrt(3), about 0.050.
        log_half_width = t_975(static_cast<int>(logs.size()) - 1) * sd / std::sqrt(static_cast<double>(logs.size()));
    } else {
        s.from_trials = false;
        // The log of a ratio is a difference of logs, so the two half widths add up to its widest
        // error.
        log_half_width = log_notch(slower) + log_notch(faster);
    }
    // Back from logs to a plain ratio: with times 1.22 and a log half width of 0.050 this gives
    // about 0.06. It is the distance to the upper end, the longer of the two, so one ± figure
    // covers both sides.
    s.half_width = s.times * std::expm1(log_half_width);
    return s;
}

namespace {

// Whether some trial of kt timed a k of group.
bool timed(const SetSweep& sweep, const KernelTimes& kt, long long group) {
    return !group_samples(sweep, kt, group).empty();
}

}  // namespace

// Needs at least one point in the sweep and kt.fastest as a valid index into the points; neither
// is checked here. An unset merge_sort or reference means not timed, while one whose group equals
// the fastest is set but holds no ratio.
KMatters k_matters(const SetSweep& sweep, const KernelTimes& kt) {
    KMatters out;
    const long long fastest = sweep.points[kt.fastest].group;
    long long slowest = fastest;
    double slowest_ns = 0;
    for (std::size_t at = 0; at < sweep.points.size(); ++at) {
        const long long group = sweep.points[at].group;
        // Only the first of neighbouring points with one group is looked at, since group_samples
        // already pools the whole group.
        if (at > 0 && sweep.points[at - 1].group == group) continue;
        const std::vector<double> samples = group_samples(sweep, kt, group);
        if (samples.empty()) continue;
        const double ns = statistic_of(time_stats(samples), kt.statistic);
        if (ns > slowest_ns) slowest = group, slowest_ns = ns;
    }
    out.slowest = speedup(sweep, kt, slowest, fastest);
    if (sweep.points.front().k == 1 && timed(sweep, kt, 1)) out.merge_sort = speedup(sweep, kt, 1, fastest);
    if (sweep.reference_k) {
        // The reference k is compared through the group it falls in, as other ks of that group
        // split the set the same way.
        const long long group = split_groups(sweep.n, {*sweep.reference_k}).front();
        if (timed(sweep, kt, group)) out.reference = speedup(sweep, kt, group, fastest);
    }
    return out;
}

namespace {

// "1.21 ± 0.02 times as fast as", with "(by one trial's spread)" when the
// interval is not the trials'.
std::string times_text(const Speedup& s) {
    char text[96];
    std::snprintf(text, sizeof text, "%.2f \u00b1 %.2f times as fast as", s.times, s.half_width);
    return text;
}

// "k 500-999": a group's ks, its last from n.
std::string group_text(const SetSweep& sweep, long long group) {
    const long long last = group_last_k(sweep.n, group);
    std::string text = "k " + std::to_string(group);
    // A group of a single k is written without a range.
    if (last > group) text.append("-").append(std::to_string(last));
    return text;
}

}  // namespace

// Puts the ratios first, then the notes, then one closing remark if some ratio's interval did not
// come from the trials.
std::string k_matters_text(const SetSweep& sweep, const KernelTimes& kt) {
    const KMatters m = k_matters(sweep, kt);
    const long long fastest = sweep.points[kt.fastest].group;
    std::vector<std::string> ratios;  // "1.21 ± 0.02 times as fast as merge sort alone (k = 1)".
    std::vector<std::string> notes;   // What has no ratio, and why.
    bool one_trial = false;
    const auto against = [&](const Speedup& s, const std::string& what) {
        one_trial = one_trial || !s.from_trials;
        ratios.push_back(times_text(s) + " " + what);
    };
    if (!m.merge_sort) {
        notes.emplace_back("merge sort alone (k = 1) was not timed");
    } else if (m.merge_sort->group == fastest) {
        notes.emplace_back("merge sort alone (k = 1) is the fastest");
    } else {
        against(*m.merge_sort, "merge sort alone (k = 1)");
    }
    // Left out when the slowest group is merge sort's own, whose ratio is already in the list.
    if (m.slowest.group != fastest && (!m.merge_sort || m.slowest.group != m.merge_sort->group)) {
        against(m.slowest, "the slowest group timed (" + group_text(sweep, m.slowest.group) + ")");
    }
    if (sweep.reference_k) {
        const std::string k = "k = " + std::to_string(*sweep.reference_k) + " (the reference)";
        if (!m.reference) {
            notes.push_back(k + " was not timed");
        } else if (m.reference->group == fastest) {
            notes.push_back(k + " is in the fastest group");
        } else {
            against(*m.reference, k);
        }
    }
    std::string text = "how much k matters (" + timed_name(kt) + "): ";
    if (!ratios.empty()) {
        text.append(group_text(sweep, fastest)).append(" runs ");
        for (std::size_t i = 0; i < ratios.size(); ++i) {
            // Three ratios read "a, b and c", two read "a and b".
            if (i > 0) text.append(i + 1 == ratios.size() ? " and " : ", ");
            text.append(ratios[i]);
        }
    } else if (m.slowest.group == fastest) {
        // Goes in front of the notes already gathered, so that the sentence opens with it.
        notes.insert(notes.begin(), group_text(sweep, fastest) + " is the only group timed");
    }
    for (std::size_t i = 0; i < notes.size(); ++i) {
        // No separator before the first note when no ratio precedes it.
        if (i > 0 || !ratios.empty()) text.append("; ");
        text.append(notes[i]);
    }
    if (one_trial) text.append(" (an interval from one trial's spread: the trials did not all time both)");
    return text;
}

}  // namespace setsort

// The groups of k that sort alike (the split tree's range lengths), and
// what one kernel's samples say among them: its band over the trials, the
// edges of the range it touches, and its fit's agreement.
#include "setsort/analysis/Sweep.h"

#include <vector>
#include <string>
#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <stdexcept>

#include "setsort/analysis/Duration.h"
#include "setsort/split_tree.h"

namespace setsort {

const char* edge_name(Edge edge) {
    switch (edge) {
        case Edge::first: return "first";
        case Edge::last: return "last";
        case Edge::inside: break;
    }
    return "";
}

namespace {

// The groups of k that sort alike among a sweep's points, which are
// ascending, so that each group's points are consecutive.
struct Groups {
    std::vector<std::size_t> of;     // Per point: its group.
    std::vector<std::size_t> first;  // Per group: its first point.
    std::vector<std::size_t> last;   // Per group: its last point.
};

Groups groups_of(const std::vector<SweepPoint>& points) {
    Groups g;
    for (std::size_t at = 0; at < points.size(); ++at) {
        if (at == 0 || points[at].group != points[at - 1].group) {
            g.first.push_back(at);
            g.last.push_back(at);
        }
        g.last.back() = at;
        g.of.push_back(g.first.size() - 1);
    }
    return g;
}

// The samples of each group, its points' pooled.
std::vector<std::vector<double>> pooled(const Groups& g, const std::vector<std::vector<double>>& per_point) {
    std::vector<std::vector<double>> out(g.first.size());
    for (std::size_t at = 0; at < per_point.size(); ++at) {
        out[g.of[at]].insert(out[g.of[at]].end(), per_point[at].begin(), per_point[at].end());
    }
    return out;
}

// Where the points first to last of a sweep of n values lie in its range:
// on its last k when a larger k below n was not swept, on its first when
// a smaller k would sort otherwise (the first k's group is above 1).
Edge edge_of(std::size_t first, std::size_t last, const std::vector<SweepPoint>& points, long long n) {
    if (last + 1 == points.size() && points.back().k < n) return Edge::last;
    if (first == 0 && points.front().group > 1) return Edge::first;
    return Edge::inside;
}

// The edge that a band's runs touch, the last first.
Edge band_edge_of(const std::vector<bool>& as_fast, const std::vector<SweepPoint>& points, long long n) {
    if (as_fast.empty()) return Edge::inside;
    if (as_fast.back()) {
        if (const Edge e = edge_of(points.size() - 1, points.size() - 1, points, n); e != Edge::inside) return e;
    }
    return as_fast.front() ? edge_of(0, 0, points, n) : Edge::inside;
}

// The band among the candidates of samples that have any (a trial takes
// none of a group out of the race), as a band over all of them: those
// without samples are in no band and fastest in no resample.
Band band_of_present(const std::vector<std::vector<double>>& samples, const BandSettings& settings) {
    std::vector<std::size_t> present;
    std::vector<std::vector<double>> theirs;
    for (std::size_t at = 0; at < samples.size(); ++at) {
        if (!samples[at].empty()) present.push_back(at), theirs.push_back(samples[at]);
    }
    const Band some = choose_band(theirs, settings);
    Band band;
    band.fastest = present[some.fastest];
    band.as_fast.assign(samples.size(), false);
    band.stats.assign(samples.size(), TimeStats{});
    band.fastest_share.assign(samples.size(), 0);
    for (std::size_t i = 0; i < present.size(); ++i) {
        band.as_fast[present[i]] = some.as_fast[i];
        band.stats[present[i]] = some.stats[i];
        band.fastest_share[present[i]] = some.fastest_share[i];
    }
    return band;
}

// Marks a fitted fit as disagreeing with the measurement unless it matches
// it (max_fit_error): its time at the measured fastest k within that time's
// noise (the notch half-width of the fastest group's median) or
// max_fit_error of it, whichever is wider; its own fastest group inside the
// band, or measured within max_fit_error of the fastest; and its median
// relative error over the groups (one point each) at most max_fit_error. The reason says which failed, and names the group the
// fit misses most with both times.
void judge_fit(const std::vector<SweepPoint>& points, const TimeStats& fastest_stats, std::size_t fastest_samples,
               KernelTimes& kt) {
    if (!kt.fit.fitted()) return;
    const double measured = kt.fastest_ns;
    const double fitted_there = kt.fit.at(points[kt.fastest]);
    const double notch = notch_half_width(fastest_stats, fastest_samples);
    std::vector<double> errors;
    std::size_t worst = kt.fastest;
    double worst_error = -1;
    for (std::size_t at = 0; at < points.size(); ++at) {
        if (at > 0 && points[at].group == points[at - 1].group) continue;
        const double time = statistic_of(kt.ns[at], kt.statistic);
        if (!(time > 0)) continue;
        const double error = std::abs(kt.fit.at(points[at]) - time) / time;
        errors.push_back(error);
        if (error > worst_error) worst_error = error, worst = at;
    }
    std::nth_element(errors.begin(), errors.begin() + static_cast<std::ptrdiff_t>(errors.size() / 2), errors.end());
    const double median_error = errors.empty() ? 0 : errors[errors.size() / 2];
    std::vector<std::string> why;
    if (std::abs(fitted_there - measured) > std::max(notch, max_fit_error * measured)) {
        why.push_back("gives " + format_duration(fitted_there) + " at the measured fastest k = " +
                      std::to_string(points[kt.fastest].k) + ", which took " + format_duration(measured));
    }
    // A predicted k outside the band that runs within max_fit_error of the
    // fastest is a miss within the margin: the fit's k would cost no more.
    const double at_predicted = statistic_of(kt.ns[kt.fit.predicted_fastest], kt.statistic);
    if (!kt.as_fast[kt.fit.predicted_fastest] && at_predicted > (1 + max_fit_error) * measured) {
        const SweepPoint& predicted = points[kt.fit.predicted_fastest];
        why.push_back("puts the fastest at k = " + std::to_string(predicted.k) + " (" +
                      format_duration(kt.fit.at(predicted)) + "), outside the measured band");
    }
    if (median_error > max_fit_error) {
        char percent[32];
        std::snprintf(percent, sizeof percent, "%.0f%%", 100 * median_error);
        why.push_back(std::string("is off by a median ") + percent + " over the groups");
    }
    if (why.empty()) return;
    kt.fit.status = CostFit::Status::disagrees;
    std::string reason = "the fit";
    for (std::size_t i = 0; i < why.size(); ++i) reason += (i == 0 ? " " : i + 1 == why.size() ? " and " : ", ") + why[i];
    char worst_percent[32];
    std::snprintf(worst_percent, sizeof worst_percent, "%.0f%%", 100 * worst_error);
    reason += "; it misses most at k = " + std::to_string(points[worst].k) + ": " +
              format_duration(kt.fit.at(points[worst])) + " fitted, " +
              format_duration(statistic_of(kt.ns[worst], kt.statistic)) + " measured (" + worst_percent + ")";
    kt.fit.reason = reason;
}

// Trial t's fastest group lies outside trial u's band and ran more than
// trials_equivalence slower than u's fastest in u.
bool trial_disagrees(const Band& t, const Band& u, Statistic statistic) {
    if (u.as_fast[t.fastest]) return false;
    return statistic_of(u.stats[t.fastest], statistic) > (1 + trials_equivalence) * statistic_of(u.stats[u.fastest], statistic);
}

}  // namespace

KernelTimes kernel_times_of(Kernel kernel, long long n, const std::vector<SweepPoint>& points,
                            const std::vector<std::vector<std::vector<double>>>& samples,
                            const BandSettings& settings, std::optional<CostModel> model, long long leaf_values) {
    KernelTimes kt;
    kt.kernel = kernel;
    kt.statistic = settings.statistic;
    kt.samples = samples;
    std::vector<std::vector<double>> all(points.size());
    for (const std::vector<std::vector<double>>& trial : samples) {
        for (std::size_t at = 0; at < points.size(); ++at) all[at].insert(all[at].end(), trial[at].begin(), trial[at].end());
    }
    const Groups g = groups_of(points);
    const std::vector<std::vector<double>> pool = pooled(g, all);
    for (std::size_t at = 0; at < points.size(); ++at) {
        // A k of a group timed at another of its ks has the group's samples.
        const std::vector<double>& mine = all[at].empty() ? pool[g.of[at]] : all[at];
        kt.ns.push_back(time_stats(mine));
        kt.unsteady.push_back(unsteady(mine));
    }
    const Band band = choose_band(pool, settings);
    std::vector<bool> in_band = band.as_fast;
    std::vector<Band> trials;
    std::vector<bool> raced(g.first.size(), false);
    for (const std::vector<std::vector<double>>& trial : samples) {
        const std::vector<std::vector<double>> mine = pooled(g, trial);
        for (std::size_t group = 0; group < mine.size(); ++group) raced[group] = raced[group] || mine[group].empty();
        trials.push_back(band_of_present(mine, settings));
        for (std::size_t group = 0; group < in_band.size(); ++group) {
            in_band[group] = in_band[group] || trials.back().as_fast[group];
        }
        kt.trial_fastest.push_back(g.first[trials.back().fastest]);
    }
    for (const Band& t : trials) {
        for (const Band& u : trials) kt.trials_disagree = kt.trials_disagree || trial_disagrees(t, u, settings.statistic);
    }
    kt.fastest = g.first[band.fastest];
    kt.fastest_ns = statistic_of(band.stats[band.fastest], settings.statistic);
    for (std::size_t at = 0; at < points.size(); ++at) {
        kt.as_fast.push_back(in_band[g.of[at]]);
        kt.fastest_share.push_back(band.fastest_share[g.of[at]]);
        kt.raced.push_back(raced[g.of[at]]);
    }
    for (std::size_t group = 0; group < raced.size(); ++group) {
        if (raced[group] && band.stats[group].min <= (1 + band_cap) * kt.fastest_ns) kt.raced_close = true;
    }
    // A sweep of one group compares nothing, so no answer of it is on an edge.
    const bool compared = g.first.size() > 1;
    kt.fastest_edge = compared ? edge_of(g.first[band.fastest], g.last[band.fastest], points, n) : Edge::inside;
    kt.band_edge = compared ? band_edge_of(kt.as_fast, points, n) : Edge::inside;
    kt.fit = fit_costs(points, kt.ns, settings.statistic, model.value_or(cost_model_of(kernel)), n,
                       register_lanes(kernel), leaf_values);
    judge_fit(points, band.stats[band.fastest], pool[band.fastest].size(), kt);
    if (kt.fit.fitted()) {
        const std::size_t group = g.of[kt.fit.predicted_fastest];
        kt.fit_edge = edge_of(g.first[group], g.last[group], points, n);
    }
    return kt;
}

int trials_won(const std::vector<SweepPoint>& points, const KernelTimes& times, std::size_t at) {
    int trials = 0;
    for (const std::size_t fastest : times.trial_fastest) trials += points[fastest].group == points[at].group;
    return trials;
}

std::vector<GroupShare> group_shares(const std::vector<SweepPoint>& points, const KernelTimes& times) {
    const Groups g = groups_of(points);
    std::vector<GroupShare> shares;
    for (std::size_t group = 0; group < g.first.size(); ++group) {
        const double share = times.fastest_share[g.first[group]];
        if (share > 0) shares.push_back({g.first[group], g.last[group], share});
    }
    return shares;
}

std::vector<TrialWins> trial_wins(const std::vector<SweepPoint>& points, const KernelTimes& times) {
    const Groups g = groups_of(points);
    std::vector<TrialWins> wins;
    for (const std::size_t at : times.trial_fastest) {
        const std::size_t group = g.of[at];
        auto found = std::find_if(wins.begin(), wins.end(), [&](const TrialWins& w) { return w.first == g.first[group]; });
        if (found == wins.end()) {
            wins.push_back({g.first[group], g.last[group], 0});
            found = wins.end() - 1;
        }
        ++found->trials;
    }
    std::stable_sort(wins.begin(), wins.end(), [](const TrialWins& a, const TrialWins& b) {
        return a.trials != b.trials ? a.trials > b.trials : a.first < b.first;
    });
    return wins;
}

std::vector<long long> split_tree_lengths(long long n) {
    // Each level halves the lengths of the one above, down to ranges of one
    // value.
    std::vector<long long> lengths;
    std::vector<long long> level{n};
    while (!level.empty()) {
        std::vector<long long> next;
        for (long long m : level) {
            lengths.push_back(m);
            if (!split_tree::is_leaf(m, 1LL)) {
                const auto [left, right] = split_tree::halves(m);
                next.push_back(left);
                next.push_back(right);
            }
        }
        std::sort(next.begin(), next.end());
        next.erase(std::unique(next.begin(), next.end()), next.end());
        level = std::move(next);
    }
    std::sort(lengths.begin(), lengths.end());
    lengths.erase(std::unique(lengths.begin(), lengths.end()), lengths.end());
    return lengths;
}

std::vector<long long> split_groups(long long n, const std::vector<int>& ks) {
    const std::vector<long long> lengths = split_tree_lengths(n);
    std::vector<long long> keys;
    for (int k : ks) {
        const auto above = std::upper_bound(lengths.begin(), lengths.end(), static_cast<long long>(k));
        keys.push_back(above == lengths.begin() ? 1 : *(above - 1));
    }
    return keys;
}

long long group_last_k(long long n, long long group) {
    const std::vector<long long> lengths = split_tree_lengths(n);
    const auto above = std::upper_bound(lengths.begin(), lengths.end(), group);
    return above == lengths.end() ? std::max(n, group) : *above - 1;
}

std::vector<KSpan> band_groups(const std::vector<SweepPoint>& points, const std::vector<bool>& as_fast) {
    std::vector<KSpan> spans;
    for (std::size_t at = 0; at < points.size() && at < as_fast.size(); ++at) {
        if (!as_fast[at]) continue;
        const long long first = std::min<long long>(points[at].group, points[at].k);
        const long long last = std::max<long long>(points[at].group_last_k, points[at].k);
        if (!spans.empty() && first <= spans.back().last + 1) {
            spans.back().last = std::max(spans.back().last, last);
        } else {
            spans.push_back({first, last});
        }
    }
    return spans;
}

std::vector<std::pair<std::size_t, std::size_t>> band_runs(const std::vector<bool>& as_fast) {
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    for (std::size_t i = 0; i < as_fast.size(); ++i) {
        if (!as_fast[i]) continue;
        if (!runs.empty() && runs.back().second + 1 == i) {
            runs.back().second = i;
        } else {
            runs.emplace_back(i, i);
        }
    }
    return runs;
}

}  // namespace setsort

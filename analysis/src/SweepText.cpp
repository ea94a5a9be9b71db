// The sentences of a sweep: its verdict on the null, the shares of the
// resamples, the band as ranges of k, the fit, and the answers that the
// text output ends with.
#include "setsort/analysis/SweepText.h"

#include "setsort/analysis/Duration.h"
#include "setsort/analysis/Speedup.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <stdexcept>

namespace setsort {

// Finds the point farthest from the null by |z| and the p of finding one that far among all the
// groups. The p is the null's own family-wise one when it has it, else a bound from the smallest p
// of a single point. With no defined deviation, the verdict stays undefined.
NullVerdict null_verdict(const SetSweep& sweep) {
    NullVerdict v;
    double p_min = 1;
    std::vector<long long> groups;
    for (std::size_t at = 0; at < sweep.points.size(); ++at) {
        const SweepPoint& p = sweep.points[at];
        if (!p.deviation.defined) continue;
        // The first defined point is taken whatever its z, since v.at starts at 0 and point 0 may
        // itself be undefined. After that only a larger |z| replaces it, so of equal ones the
        // smallest k stays.
        if (!v.defined || std::abs(p.z_total()) > std::abs(sweep.points[v.at].z_total())) v.at = at;
        v.defined = true;
        p_min = std::min(p_min, p.deviation.p);
        // The ks of one group sort alike and so make one test between them. Counting each k
        // instead would inflate the number of tests and with it the p.
        if (std::find(groups.begin(), groups.end(), p.group) == groups.end()) groups.push_back(p.group);
    }
    v.groups = static_cast<int>(groups.size());
    // Šidák's 1 - (1 - p)^groups: p = 0.01 over 3 groups gives 1 - 0.99^3 = 0.0297. log1p and
    // expm1 keep the digits of a tiny p, which 1 - p would round away. A p_min of 1 passes through
    // minus infinity and comes out as 1.
    v.p = v.defined ? std::min(1.0, -std::expm1(v.groups * std::log1p(-std::min(p_min, 1.0)))) : 1.0;
    // The share counted over whole shuffles takes into account that neighbouring groups move
    // together, which the bound cannot, so it replaces the bound where there is one.
    if (v.defined && sweep.family.p) {
        v.p = *sweep.family.p;
        v.from_shuffles = true;
    }
    return v;
}

// Tells how far a walk went and which of four ends it met: a next group out of reach, a turn in
// the time, k = n, or the end of its ks. The sweep must have at least one point.
std::string walk_text(const SetSweep& sweep) {
    std::string text = "timed every group of k from " + std::to_string(sweep.points.front().k) + " to " +
                       std::to_string(sweep.walk.last_k);
    const std::string margin = std::to_string(static_cast<int>(turn_margin * 100)) + "%";
    const std::string past = sweep.walk.past_merge_sort ? "merge sort alone's (k = 1) and the noise"
                                                        : "the fastest, " + margin + " and the noise";
    // Asked before walk.turned, because timed_sweep sets turned for a group out of reach too. In
    // the other order this reason would never be told.
    if (const std::optional<GroupOutOfReach>& beyond = sweep.walk.out_of_reach) {
        char shifts[32];
        std::snprintf(shifts, sizeof shifts, "%.3g", static_cast<double>(beyond->shifts));
        text += ", where the time had turned: the next group (from k = " + std::to_string(beyond->k) + ") makes " +
                shifts + " insertion shifts, which alone take at least " + format_duration(beyond->at_least_ns) +
                ", past " + format_duration(beyond->limit_ns) + " (" + past + "), so it was not timed";
    } else if (sweep.walk.turned) {
        text += ", where the time had turned: " +
                (sweep.walk.past_merge_sort ? std::string("the last ") + std::to_string(turned_groups) +
                                                  " groups were each slower than merge sort alone (k = 1) and the noise"
                                            : "past the fastest, the last " + std::to_string(turned_groups) +
                                                  " groups were each more than " + margin + " and the noise slower");
    } else if (sweep.walk.last_k >= sweep.n) {
        text += " (k = n: every group)";
    } else {
        text += " (the last k it was given)";
    }
    return text + "; a group more than " + std::to_string(static_cast<int>(race_margin * 100)) +
           "% slower than the fastest after " + std::to_string(race_samples) + " samples took no more";
}

// The early returns run from no null at all, through too few shuffles, to a null without spread;
// past them there is a defined farthest point to describe. An exact null passes the two tests of
// shuffles, as it needs none.
std::string randomness_text(const SetSweep& sweep) {
    const std::string start = "against a random order of these values";
    const std::string source = sweep.distinct ? " (exact for distinct values)"
                                              : " (from " + std::to_string(sweep.shuffles) + " shuffles of this set's values)";
    if (!sweep.distinct && sweep.shuffles == 0) return start + ": not judged, as no shuffles were asked for";
    if (!sweep.distinct && sweep.shuffles < min_null_shuffles) {
        return start + ": not judged, as " + std::to_string(sweep.shuffles) +
               " shuffles of this set's values are too few to tell their spread (it takes at least " +
               std::to_string(min_null_shuffles) + ")";
    }
    const NullVerdict verdict = null_verdict(sweep);
    if (!verdict.defined) {
        return start + ": every order of these values sorts alike (there is one value, or all are equal), so there is "
                       "nothing to compare";
    }
    const SweepPoint& far = sweep.points[verdict.at];
    char z[32];
    std::snprintf(z, sizeof z, "%.1f", far.z_total());
    const auto p_text = [](double p) {
        char text[64];
        std::snprintf(text, sizeof text, "%.2g", p);
        return std::string(text);
    };
    // With several groups the p given first is the one for the largest of them, and the p of that
    // k alone follows it in brackets. With a single group there was no choice among groups to
    // allow for, so the point's own p stands by itself.
    std::string text = start + source + ": z = " + z + " at k = " + std::to_string(far.k) + ", p = ";
    if (verdict.groups > 1) {
        text += p_text(verdict.p) + " for the largest of " + std::to_string(verdict.groups) + " groups (" +
                (verdict.from_shuffles ? "the share of " + std::to_string(sweep.family.shuffles) +
                                             " shuffles as far out at some group"
                                       : std::string("a Šidák bound")) +
                "; " + p_text(far.deviation.p) + " at that k alone)";
    } else {
        text += p_text(far.deviation.p);
    }
    // Shuffles cannot show a p below one part in their number plus one, the set itself being
    // counted in: 999 shuffles resolve 1/1000.
    if (far.deviation.p_resolution > 0) text += " (p resolves 1/" + std::to_string(sweep.shuffles + 1) + ")";
    if (sweep.family.p && sweep.family.stopped) {
        text += " (the shuffles stopped once " + std::to_string(null_stop_after) +
                " were as far out: Besag and Clifford's sequential p)";
    }
    // None of the shuffles was as far out, so only an upper limit on p is known: after 99
    // shuffles, p <= 1/100.
    if (sweep.family.p && sweep.family.stopped_far) {
        char factor[16];
        std::snprintf(factor, sizeof factor, "%g", far_stop_factor);
        text += " (the shuffles stopped after " + std::to_string(sweep.family.shuffles) +
                ": none was as far out, and the set lay more than " + factor +
                " times further out than the farthest, so p <= 1/" + std::to_string(sweep.family.shuffles + 1) + ")";
    }
    // The closing words rest on the size of z and not on p, which a small number of shuffles keeps
    // from getting very low.
    const bool is_far = std::abs(far.z_total()) > far_from_random_sd;
    return text + (is_far ? "; this set is far from random"
                          : "; the largest, within 4 sd at every k, as random values would be");
}

std::string fastest_shares_text(const SetSweep& sweep, const KernelTimes& times) {
    // The groups, in the order of their ks, each with its share.
    std::vector<std::pair<std::size_t, std::size_t>> groups;  // First and last point.
    for (std::size_t at = 0; at < sweep.points.size(); ++at) {
        // Looking at the last group alone is enough: the points ascend in k, so the points of a
        // group stand next to each other.
        if (!groups.empty() && sweep.points[groups.back().first].group == sweep.points[at].group) {
            groups.back().second = at;
        } else {
            groups.emplace_back(at, at);
        }
    }
    // Largest share first, read at each group's first point. The loop below relies on this order
    // to stop at the first share that is too small to name.
    std::sort(groups.begin(), groups.end(), [&](const auto& a, const auto& b) {
        return times.fastest_share[a.first] > times.fastest_share[b.first];
    });
    std::string text;
    for (const auto& [first, last] : groups) {
        const double share = times.fastest_share[first];
        // When even the largest share is below named_share the text stays empty, and answers_text
        // puts words of its own in its place.
        if (share < named_share) break;
        if (!text.empty()) text += ", ";
        char group[96];
        if (last > first) {
            std::snprintf(group, sizeof group, "k %d-%d (%.0f%%)", sweep.points[first].k, sweep.points[last].k, 100 * share);
        } else {
            std::snprintf(group, sizeof group, "k %d (%.0f%%)", sweep.points[first].k, 100 * share);
        }
        text += group;
    }
    return text;
}

namespace {

// Adds the ks first to last to a list of them: ", " between, "49-96" or "7".
void add_span(std::string& text, long long first, long long last) {
    // An empty text marks the first entry, so the caller must pass the same string for the whole
    // list and put nothing else in it before.
    if (!text.empty()) text += ", ";
    text += std::to_string(first);
    if (last > first) {
        text += '-';
        text += std::to_string(last);
    }
}

}  // namespace

std::string band_text(const std::vector<SweepPoint>& points, const std::vector<bool>& as_fast) {
    std::string text;
    // The runs are of point indexes and are turned into ks here. A run joins neighbouring swept
    // points, so if 10, 20 and 30 were swept and all are in the band, it reads 10-30.
    for (const auto& [first, last] : band_runs(as_fast)) add_span(text, points[first].k, points[last].k);
    return text;
}

std::string band_groups_text(const std::vector<SweepPoint>& points, const std::vector<bool>& as_fast) {
    std::string text;
    // Spans of whole groups, unlike band_text's swept ks, so they can take in ks that were not
    // swept. answers_text compares the two texts and adds this one only when it differs.
    for (const KSpan& span : band_groups(points, as_fast)) add_span(text, span.first, span.last);
    return text;
}

}  // namespace setsort

namespace setsort {

namespace {

// The ks of points first to last without their "k ": "49-64", "7".
std::string span_text(const std::vector<SweepPoint>& points, std::size_t first, std::size_t last) {
    std::string text = std::to_string(points[first].k);
    if (last > first) {
        text += '-';
        text += std::to_string(points[last].k);
    }
    return text;
}

}  // namespace

std::string ks_text(const std::vector<SweepPoint>& points, std::size_t first, std::size_t last) {
    return "k " + span_text(points, first, last);
}

std::string trials_text(const SetSweep& sweep, const KernelTimes& times) {
    std::string text;
    const std::size_t trials = times.trial_fastest.size();
    // Only the first entry carries the full wording, as in "k 49-64 fastest in 5 of 8 trials, k
    // 33-48 in 3". The text is empty if trial_wins gives nothing.
    for (const TrialWins& w : trial_wins(sweep.points, times)) {
        text += text.empty() ? ks_text(sweep.points, w.first, w.last) + " fastest in " + std::to_string(w.trials) +
                                   " of " + std::to_string(trials) + (trials == 1 ? " trial" : " trials")
                             : ", " + ks_text(sweep.points, w.first, w.last) + " in " + std::to_string(w.trials);
    }
    return text;
}

namespace {

// "; " and the advice pieces that are not empty, joined by ", " and "or".
std::string advice_text(const std::vector<const std::string*>& pieces) {
    std::vector<std::string> given;
    // The empty pieces are dropped before any joining, so that the word before the last piece is
    // chosen by what is really there.
    for (const std::string* piece : pieces) {
        if (!piece->empty()) given.push_back(*piece);
    }
    std::string text;
    for (std::size_t i = 0; i < given.size(); ++i) {
        // The first piece is tested before the last, so a single one gets "; " and no "or". Two
        // read "; a or b" and three "; a, b or c".
        text += i == 0 ? "; " : i + 1 == given.size() ? " or " : ", ";
        text += given[i];
    }
    return text;
}

// "the first k swept (12)" or "the last k swept (128)".
std::string edge_place(const SetSweep& sweep, Edge edge) {
    // Whatever is not Edge::first counts as the last k, so a caller must rule out Edge::inside
    // before it asks.
    const SweepPoint& p = edge == Edge::first ? sweep.points.front() : sweep.points.back();
    return std::string("the ") + edge_name(edge) + " k swept (" + std::to_string(p.k) + ")";
}

}  // namespace

// Warns that the answer may lie beyond the ks swept, because the fastest k, the band or the fit's
// fastest k touches an end of them. The findings are joined into one sentence with one conclusion
// and one piece of advice; with no finding the text is empty.
std::string edge_text(const SetSweep& sweep, const KernelTimes& times, const SweepAdvice& advice) {
    std::vector<std::string> parts;
    if (times.fastest_edge != Edge::inside) {
        parts.push_back("the fastest k = " + std::to_string(sweep.points[times.fastest].k) + " lies on " +
                        edge_place(sweep, times.fastest_edge));
    }
    // A band that reaches the same end as the fastest k adds nothing to what was just said. It is
    // named only when it reaches the other end, or when the fastest lies inside.
    if (times.band_edge != Edge::inside && times.band_edge != times.fastest_edge) {
        parts.push_back("the band reaches " + edge_place(sweep, times.band_edge));
    }
    if (times.fit_edge != Edge::inside) {
        parts.push_back("the fit's fastest k = " + std::to_string(sweep.points[times.fit.predicted_fastest].k) +
                        " lies on " + edge_place(sweep, times.fit_edge));
    }
    if (parts.empty()) return "";
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) text += "; ";
        text += parts[i];
    }
    // Each end touched by any of the three asks for ks beyond it. The fastest on the first k and
    // the band on the last, for example, give "a smaller or larger k". At least one end is touched
    // here, as parts is not empty.
    const bool smaller = times.fastest_edge == Edge::first || times.band_edge == Edge::first ||
                         times.fit_edge == Edge::first;
    const bool larger = times.fastest_edge == Edge::last || times.band_edge == Edge::last ||
                        times.fit_edge == Edge::last;
    text += std::string(": a ") + (smaller && larger ? "smaller or larger" : smaller ? "smaller" : "larger") +
            " k may be as fast or faster";
    return text + advice_text({&advice.widen});
}

std::string disagreement_text(const SetSweep& sweep, const KernelTimes& times) {
    // The empty text is the sign of no finding: sweep_warnings drops it and makes no warning.
    if (!times.trials_disagree) return "";
    char margin[16];
    std::snprintf(margin, sizeof margin, "%.0f%%", 100 * trials_equivalence);
    return "its trials disagree: " + trials_text(sweep, times) +
           ", a trial's fastest outside another trial's band and more than " + margin + " slower there";
}

// Names the groups that stopped being timed early although one of their samples came close to the
// fastest, so that a reader knows the band may be missing them.
std::string race_text(const SetSweep& sweep, const KernelTimes& times) {
    if (!times.raced_close) return "";
    std::string groups;
    for (std::size_t at = 0; at < sweep.points.size(); ++at) {
        const SweepPoint& p = sweep.points[at];
        // A group is looked at once, at its first swept point, else it would be listed again for
        // each of its other ks.
        if (!times.raced[at] || (at > 0 && sweep.points[at - 1].group == p.group)) continue;
        // Judged by the least sample and not the statistic, since one close sample is enough for
        // doubt. Were band_cap 0.05 and the fastest 2.00 ms, a group with a sample of 2.09 ms
        // would be named and one whose least is 2.11 ms would not.
        if (times.ns[at].min > (1 + band_cap) * times.fastest_ns) continue;
        // The whole group is named, from its smallest k to its largest, even if few of its ks were
        // swept.
        add_span(groups, p.group, p.group_last_k);
    }
    char share[16];
    std::snprintf(share, sizeof share, "%.0f%%", 100 * band_cap);
    return "k " + groups + " left the race after " + std::to_string(race_samples) +
           " samples, yet one of them came within " + share +
           " of the fastest: the band may lack it; a sweep of those ks alone times them whole";
}

namespace {

// Every sample of the point at `at` over the trials: its group's, when it
// was timed at another of the group's ks.
std::vector<double> point_samples(const SetSweep& sweep, const KernelTimes& times, std::size_t at) {
    std::vector<double> out;
    for (const std::vector<std::vector<double>>& trial : times.samples) {
        if (at < trial.size()) out.insert(out.end(), trial[at].begin(), trial[at].end());
    }
    // Only one k of a group is timed, so its other points come here with nothing. The loop ends as
    // soon as one other point of the group has given samples, and a point with samples of its own
    // never enters it, so samples of two points are not mixed.
    for (std::size_t other = 0; out.empty() && other < sweep.points.size(); ++other) {
        if (other == at || sweep.points[other].group != sweep.points[at].group) continue;
        for (const std::vector<std::vector<double>>& trial : times.samples) {
            if (other < trial.size()) out.insert(out.end(), trial[other].begin(), trial[other].end());
        }
    }
    return out;
}

// What fired at the unsteady ks, by the rule: the widest spread ("worst
// k = 12, quartiles 16% of the median apart") and the first k whose samples
// split in two clusters ("k = 40 ran at two speeds: its samples split
// between 6.85 ms and 8.70 ms").
std::string unsteady_rules_text(const SetSweep& sweep, const KernelTimes& times) {
    std::optional<std::pair<std::size_t, Unsteadiness>> widest;
    std::optional<std::pair<std::size_t, Unsteadiness>> split;
    for (std::size_t at = 0; at < times.unsteady.size(); ++at) {
        if (!times.unsteady[at]) continue;
        // times.unsteady holds only flags, so the rule is applied again to the pooled samples to
        // learn which one fired and with what numbers. A point for which it gives no reason is
        // passed over.
        const std::optional<Unsteadiness> why = unsteadiness(point_samples(sweep, times, at));
        if (!why) continue;
        if (why->rule == Unsteadiness::Rule::clusters) {
            // The first split, at the smallest k, is kept, while the branch below keeps the widest
            // spread. Both can be set, at different ks, and then both are told.
            if (!split) split.emplace(at, *why);
        } else if (!widest || why->spread > widest->second.spread) {
            widest.emplace(at, *why);
        }
    }
    std::vector<std::string> parts;
    if (widest) {
        char text[96];
        std::snprintf(text, sizeof text, "worst k = %d, quartiles %.0f%% of the median apart",
                      sweep.points[widest->first].k, 100 * widest->second.spread);
        parts.emplace_back(text);
    }
    if (split) {
        parts.push_back("k = " + std::to_string(sweep.points[split->first].k) +
                        " ran at two speeds: its samples split between " + format_duration(split->second.below) +
                        " and " + format_duration(split->second.above));
    }
    std::string text;
    for (const std::string& part : parts) text += (text.empty() ? "" : "; ") + part;
    return text;
}

}  // namespace

// Counts the unsteady ks, names their first few ranges, says which rules fired and ends with the
// advice that is given. It is empty when every k is steady.
std::string unsteady_text(const SetSweep& sweep, const KernelTimes& times, const SweepAdvice& advice) {
    const std::size_t count = static_cast<std::size_t>(std::count(times.unsteady.begin(), times.unsteady.end(), true));
    if (count == 0) return "";
    std::string ranges;
    const auto runs = band_runs(times.unsteady);
    constexpr std::size_t shown_runs = 3;  // Ranges named before "and N more".
    // Five runs read like "1-3, 7, 9-12 and 2 more ranges": the rest are counted as ranges,
    // whereas the count at the start of the sentence is of ks.
    for (std::size_t i = 0; i < runs.size() && i < shown_runs; ++i) {
        if (i > 0) ranges += ", ";
        ranges += span_text(sweep.points, runs[i].first, runs[i].second);
    }
    if (runs.size() > shown_runs) ranges += " and " + std::to_string(runs.size() - shown_runs) + " more ranges";
    const std::string rules = unsteady_rules_text(sweep, times);
    return std::to_string(count) + " of " + std::to_string(times.unsteady.size()) + " ks unsteady (k " + ranges + ")" +
           (rules.empty() ? "" : "; " + rules) + advice_text({&advice.min_statistic, &advice.more_samples, &advice.pin});
}

// Gathers the warnings for one kernel in a fixed order. Each text function returns an empty string
// when it has nothing to report, and warn leaves those out, so the conditions stay in the
// functions that know them.
std::vector<SweepWarning> sweep_warnings(const SetSweep& sweep, const KernelTimes& times, const SweepAdvice& advice) {
    std::vector<SweepWarning> warnings;
    const auto warn = [&](const char* kind, std::string text) {
        if (!text.empty()) warnings.push_back({kind, std::move(text)});
    };
    warn("unsteady", unsteady_text(sweep, times, advice));
    warn("edge", edge_text(sweep, times, advice));
    warn("trials", disagreement_text(sweep, times));
    warn("race", race_text(sweep, times));
    // Only a fit that contradicts the measured times is a warning. A fit with too few groups, a
    // singular one or one that is not physical is told by fit_text alone.
    if (times.fit.status == CostFit::Status::disagrees) {
        warn("fit", "the cost fit disagrees with the measurement: " + times.fit.reason);
    }
    return warnings;
}

std::string least_work_text(const SetSweep& sweep) {
    const SweepPoint& least = sweep.points[sweep.least_work];
    std::string text = "least work: k = " + std::to_string(least.k) + " (" + std::to_string(least.total()) + ")";
    // A strictly smaller total cannot belong to a swept k, since least has the smallest of those.
    // An equal one is no improvement and is not mentioned.
    if (sweep.every_k.least_work < least.total()) {
        text += "; over every k: k = " + std::to_string(sweep.every_k.least_work_k) + " (" +
                std::to_string(sweep.every_k.least_work) + "), outside the swept " +
                ks_text(sweep.points, 0, sweep.points.size() - 1);
    }
    return text;
}

// The same shape as least_work_text, but measured by key comparisons alone, so the two lines may
// name different ks.
std::string fewest_comparisons_text(const SetSweep& sweep) {
    const SweepPoint& fewest = sweep.points[sweep.fewest_comparisons];
    std::string text = "fewest key comparisons: k = " + std::to_string(fewest.k) + " (" +
                       std::to_string(fewest.key_comparisons()) + ")";
    if (sweep.every_k.fewest_comparisons < fewest.key_comparisons()) {
        text += "; over every k: k = " + std::to_string(sweep.every_k.fewest_comparisons_k) + " (" +
                std::to_string(sweep.every_k.fewest_comparisons) + "), outside the swept " +
                ks_text(sweep.points, 0, sweep.points.size() - 1);
    }
    return text;
}

namespace {

// "2.60 ns per comparison, 0.83 ns per shift, 19.6 ns per leaf (R² 0.993,
// 14 groups)", or of the register model "0.31 ns per value moved, 0.52 ns
// per leaf step, ...".
std::string costs_text(const CostFit& fit) {
    const auto cost = [](double ns, const char* per) {
        char text[48];
        std::snprintf(text, sizeof text, "%.3g ns per ", ns);
        return std::string(text) + per;
    };
    std::vector<std::string> costs;
    // Moves, leaf steps and leaves are listed for every register fit, the other costs only if the
    // fit priced them, so that a cost it left out is not shown as a number. model_counts_text
    // tests the same flags in the same order; a new cost belongs in both.
    if (fit.model == CostModel::registers) {
        costs = {cost(fit.ns_per_move, "value moved"), cost(fit.ns_per_leaf_step, "leaf step")};
        if (fit.scanned_value_priced) costs.push_back(cost(fit.ns_per_scanned_value, "value scanned"));
        if (fit.scan_priced) costs.push_back(cost(fit.ns_per_scan_step, "scan step"));
        costs.push_back(cost(fit.ns_per_leaf, "leaf"));
        if (fit.leaf_sorted_priced) costs.push_back(cost(fit.ns_per_leaf_sorted, "leaf sorted"));
    } else {
        costs = {cost(fit.ns_per_comparison, "comparison"), cost(fit.ns_per_shift, "shift"), cost(fit.ns_per_leaf, "leaf")};
    }
    std::string text;
    for (const std::string& c : costs) text += (text.empty() ? "" : ", ") + c;
    char quality[64];
    std::snprintf(quality, sizeof quality, " (R\u00b2 %.3f, %zu groups)", fit.r_squared, fit.groups);
    return text + quality;
}

// What a fit priced: "merge comparisons, shifts and leaves", or of the
// register model "values moved, leaf register steps, leaves" and those of
// its scans and leaves sorted that it priced.
std::string model_counts_text(const CostFit& fit) {
    if (fit.model != CostModel::registers) return "merge comparisons, shifts and leaves";
    std::vector<std::string> counts{"values moved", "leaf register steps"};
    if (fit.scanned_value_priced) counts.emplace_back("values scanned");
    if (fit.scan_priced) counts.emplace_back("scan steps");
    counts.emplace_back("leaves");
    if (fit.leaf_sorted_priced) counts.emplace_back("leaves sorted");
    std::string text;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        // At least three counts reach this loop, so it reads "values moved, leaf register steps
        // and leaves" at its shortest.
        text += (i == 0 ? "" : i + 1 == counts.size() ? " and " : ", ") + counts[i];
    }
    return text;
}

}  // namespace

// "cost fit (plain): 2.60 ns per comparison, 0.83 ns per shift, 19.6 ns per
// leaf (R² 0.993, 14 groups); fastest by the fit: k = 25", or why there is
// no fit, or why the one found is not physical.
std::string fit_text(const SetSweep& sweep, const KernelTimes& kt) {
    const std::string start = "cost fit (" + timed_name(kt) + "): ";
    // Every status but fitted returns from inside the switch, so predicted_fastest is read below
    // only for a fit that stands.
    switch (kt.fit.status) {
        case CostFit::Status::too_few_groups:
        {
            // Indexed by the number of costs less 3: 4 costs give words[1], "four", and the
            // sentence asks for at least 5 groups, one more than the costs. The clamp keeps the
            // index inside the array.
            constexpr const char* words[] = {"three", "four", "five", "six"};  // The costs a model prices: 3 to 6.
            return start + "too few groups of k (" + std::to_string(kt.fit.groups) + ") to fit " +
                   words[std::clamp<std::size_t>(kt.fit.costs, 3, 6) - 3] + " costs; at least " +
                   std::to_string(kt.fit.costs + 1) + " are needed";
        }
        case CostFit::Status::singular: return start + "no fit: " + kt.fit.reason;
        // Said once, without the costs, which no one should use.
        case CostFit::Status::not_physical:
            return start + "its times follow no cost model: priced by " + model_counts_text(kt.fit) +
                   ", the fit is not physical (" + kt.fit.reason + "), so it predicts no k";
        case CostFit::Status::disagrees:
            return start + "its times follow no cost model: priced by " + model_counts_text(kt.fit) +
                   ", the fit disagrees with the measurement (" + kt.fit.reason + "), so it predicts no k";
        case CostFit::Status::fitted: break;
    }
    return start + costs_text(kt.fit) + "; fastest by the fit: k = " + std::to_string(sweep.points[kt.fit.predicted_fastest].k);
}

namespace {

// The ks timed between the band's runs, and why they are out of it: "left
// out, outside every trial's band: k 122 (1.5% slower)", the least
// slowdown of each gap's pooled samples against the fastest's; empty
// without gaps.
std::string band_gaps_text(const SetSweep& sweep, const KernelTimes& kt) {
    const auto runs = band_runs(kt.as_fast);
    // A gap needs a run on each side. Points before the first run or after the last are simply
    // slower and are not listed here.
    if (runs.size() < 2) return "";
    constexpr std::size_t shown_gaps = 3;  // Gaps named before "and N more".
    std::string text;
    for (std::size_t i = 0; i + 1 < runs.size() && i < shown_gaps; ++i) {
        // Runs of points 0-2 and 5-6 leave the gap 3-4. Two runs never touch, or they would be
        // one, so a gap has at least one point.
        const std::size_t first = runs[i].second + 1;
        const std::size_t last = runs[i + 1].first - 1;
        double least = INFINITY;
        // The gap's best point stands for it, which makes the figure a lower limit when there are
        // several: hence "at least" for those. A least of 3.045 ms against a fastest of 3.00 ms
        // gives 1.5%.
        for (std::size_t at = first; at <= last; ++at) least = std::min(least, statistic_of(kt.ns[at], kt.statistic));
        char slower[48];
        std::snprintf(slower, sizeof slower, " (%s%.1f%% slower)", last > first ? "at least " : "",
                      100 * (least / kt.fastest_ns - 1));
        text += (text.empty() ? "" : ", ") + ks_text(sweep.points, first, last) + slower;
    }
    if (runs.size() - 1 > shown_gaps) text += " and " + std::to_string(runs.size() - 1 - shown_gaps) + " more";
    return "left out, outside every trial's band: " + text;
}

// Why the headline's fastest k is not the one most trials found fastest,
// when it is not: "pooled over the trials, k 62 runs 0.3% faster than
// k 61: both are in the band".
std::string pooled_note(const SetSweep& sweep, const KernelTimes& kt) {
    const std::vector<TrialWins> wins = trial_wins(sweep.points, kt);
    // Compared by group, because two ks of one group sort alike and naming both would show a
    // difference that is only noise. The first entry of wins is taken as the one that won most
    // trials.
    if (wins.empty() || sweep.points[wins.front().first].group == sweep.points[kt.fastest].group) return "";
    const double most_won = statistic_of(kt.ns[wins.front().first], kt.statistic);
    char faster[32];
    std::snprintf(faster, sizeof faster, "%.1f%%", 100 * (most_won / kt.fastest_ns - 1));
    // The closing words hang on the most-won k's flag alone, as the fastest k is taken to be in
    // its own band. A most-won k outside the band gets the figures without them.
    return "pooled over the trials, k " + std::to_string(sweep.points[kt.fastest].k) + " runs " + faster +
           " faster than " + ks_text(sweep.points, wins.front().first, wins.front().last) +
           (kt.as_fast[wins.front().first] ? ": both are in the band" : "");
}

}  // namespace

// "least work: k = 5 (1234)", the fewest key comparisons, the null's
// verdict, then per kernel "fastest (avx512, by the median): k = 41
// (3.00 ms); as fast within noise: k 12-104", its trials, the bootstrap's
// shares, the edges it touches and its fit.
std::string answers_text(const SetSweep& sweep, const SweepAdvice& advice) {
    // These three lines depend on the counts and the null, not on any clock, so they are written
    // once; all that follows is repeated for each kernel.
    std::string text = least_work_text(sweep) + "\n" + fewest_comparisons_text(sweep) + "\n" + randomness_text(sweep) + "\n";
    for (const KernelTimes& kt : sweep.kernels) {
        text += "fastest (" + timed_name(kt) + ", by the " + statistic_name(kt.statistic) +
                "): k = " + std::to_string(sweep.points[kt.fastest].k) + " (" + format_duration(kt.fastest_ns) +
                "); as fast within noise in any trial: k " + band_text(sweep.points, kt.as_fast);
        // The swept ks of the band come first, then their whole groups if those say more. Sweeping
        // every k of each group makes the two texts equal, and the bracket is left out.
        if (const std::string groups = band_groups_text(sweep.points, kt.as_fast);
            groups != band_text(sweep.points, kt.as_fast)) {
            text += " (every k of their groups, which sort alike: " + groups + ")";
        }
        if (const std::string gaps = band_gaps_text(sweep, kt); !gaps.empty()) text += "; " + gaps;
        text += "\n";
        // Two separate remarks share one pair of brackets after the trials: that they disagree,
        // and that the pooled fastest is not the one they mostly chose. Either can stand without
        // the other.
        std::string notes = kt.trials_disagree ? "they disagree" : "";
        if (const std::string pooled = pooled_note(sweep, kt); !pooled.empty()) notes += (notes.empty() ? "" : "; ") + pooled;
        text += "  trials: " + trials_text(sweep, kt) + (notes.empty() ? "" : " (" + notes + ")") + "\n";
        const std::string shares = fastest_shares_text(sweep, kt);
        text += "  fastest in bootstrap resamples of the pooled samples: " +
                (shares.empty() ? "no k in 10% or more" : shares) + "\n";
        text += "  " + k_matters_text(sweep, kt) + "\n";
        if (const std::string edge = edge_text(sweep, kt, advice); !edge.empty()) text += "  at the edge: " + edge + "\n";
        text += fit_text(sweep, kt) + "\n";
    }
    return text;
}

// One line of progress for either phase of a sweep. The caller's more_ns is added to the time the
// sweep itself expects, and if the sum is not above 0 no time left is given.
std::string progress_text(const SweepProgress& progress, double more_ns) {
    const double left_ns = progress.ns_left + more_ns;
    // A shuffle count above 0 marks the null's phase. null_options fills in only the shuffles and
    // the time left, so round and k carry nothing then and must not be printed. "At most" is said
    // because the shuffles can stop early.
    if (progress.shuffles > 0) {
        return "the null, " + std::to_string(progress.shuffle) + " of at most " + std::to_string(progress.shuffles) +
               " shuffles" + (left_ns > 0 ? "; at most about " + format_duration(left_ns) + " left" : "");
    }
    // Round 0 stands for the warm-up sort that comes before a trial's rounds.
    return (progress.round == 0 ? std::string("warm-up")
                                : "round " + std::to_string(progress.round) + " of " + std::to_string(progress.rounds)) +
           ", k = " + std::to_string(progress.k) + (left_ns > 0 ? "; about " + format_duration(left_ns) + " left" : "");
}

}  // namespace setsort

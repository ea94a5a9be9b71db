// Two saved runs compared set by set and kernel by kernel: a time's noise
// is the spread between the trials of both runs (a t interval on the ratio
// of their fastest times), or, with one trial between them, the notches of
// their samples.
#include "setsort/runs/Comparison.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "setsort/analysis/Duration.h"
#include "setsort/analysis/Speedup.h"
#include "setsort/analysis/SweepText.h"

namespace setsort {

bool KernelChange::grew_more_than(double percent) const {
    return time_moved && new_ns > old_ns * (1 + percent / 100);
}

bool RunComparison::moved() const {
    return std::any_of(changes.begin(), changes.end(), [](const KernelChange& c) { return c.k_moved || c.time_moved; });
}

namespace {

// The groups of k that kt has a sample of, in some trial.
std::set<long long> timed_groups(const SetSweep& sweep, const KernelTimes& kt) {
    std::set<long long> out;
    for (const auto& trial : kt.samples) {
        for (std::size_t at = 0; at < sweep.points.size(); ++at) {
            if (!trial[at].empty()) out.insert(sweep.points[at].group);
        }
    }
    return out;
}

// The statistic's time of one sort of a group, its samples pooled.
double group_ns(const SetSweep& sweep, const KernelTimes& kt, long long group) {
    const std::vector<double> pooled = group_samples(sweep, kt, group);
    return pooled.empty() ? 0 : statistic_of(time_stats(pooled), kt.statistic);
}

// The index of the smallest k of kt's fastest group among groups: its own
// fastest when that is one of them.
std::size_t fastest_among(const SetSweep& sweep, const KernelTimes& kt, const std::set<long long>& groups) {
    if (groups.contains(sweep.points[kt.fastest].group)) return kt.fastest;
    std::size_t best = kt.fastest;
    double best_ns = 0;
    for (std::size_t at = 0; at < sweep.points.size(); ++at) {
        const long long group = sweep.points[at].group;
        if (!groups.contains(group) || (at > 0 && sweep.points[at - 1].group == group)) continue;
        const double ns = group_ns(sweep, kt, group);
        if (ns > 0 && (best_ns == 0 || ns < best_ns)) {
            best = at;
            best_ns = ns;
        }
    }
    return best;
}

// The logarithms of a group's time in each trial that sampled it.
std::vector<double> trial_logs(const SetSweep& sweep, const KernelTimes& kt, long long group) {
    std::vector<double> out;
    for (std::size_t t = 0; t < kt.samples.size(); ++t) {
        const std::vector<double> samples = group_samples(sweep, kt, group, t);
        if (!samples.empty()) out.push_back(std::log(statistic_of(time_stats(samples), kt.statistic)));
    }
    return out;
}

// The half-width of the 95% interval of the difference of two runs' log
// times, from the spread between the trials of both (a pooled variance):
// what makes one run's time differ from another's is what changes
// between processes and buffers, which the trials each take afresh, not
// the spread of one trial's samples. None with fewer than three trials
// between the two runs (no spread to pool).
std::optional<double> trial_log_noise(const std::vector<double>& a, const std::vector<double>& b) {
    const int df = static_cast<int>(a.size() + b.size()) - 2;
    if (a.empty() || b.empty() || df < 1) return std::nullopt;
    double squares = 0;
    for (const auto* logs : {&a, &b}) {
        double mean = 0;
        for (const double v : *logs) mean += v / static_cast<double>(logs->size());
        for (const double v : *logs) squares += (v - mean) * (v - mean);
    }
    const double variance = squares / df;
    return t_975(df) * std::sqrt(variance * (1.0 / static_cast<double>(a.size()) + 1.0 / static_cast<double>(b.size())));
}

// True when the band of times marks a point of the group of k: never when
// the sweep timed no k of that group (a k past the ks it swept).
bool in_band(const SetSweep& sweep, const KernelTimes& kt, int k) {
    const long long group = split_groups(sweep.n, {k}).front();
    for (std::size_t at = 0; at < sweep.points.size(); ++at) {
        if (sweep.points[at].group == group && kt.as_fast[at]) return true;
    }
    return false;
}

// The ks of a sweep, as the texts name them: "k 1-128", "k 5, 32".
std::string swept_ks(const SetSweep& sweep) { return ks_text(sweep.points, 0, sweep.points.size() - 1); }

bool same_ks(const SetSweep& a, const SetSweep& b) {
    return std::equal(a.points.begin(), a.points.end(), b.points.begin(), b.points.end(),
                      [](const SweepPoint& x, const SweepPoint& y) { return x.k == y.k; });
}

std::string data_text(const DataSource& d) {
    switch (d.kind) {
        case DataSource::Kind::file: return d.file + " (SHA-256 " + d.sha256.substr(0, 12) + "...)";
        case DataSource::Kind::values: return std::to_string(d.count) + " values (SHA-256 " + d.sha256.substr(0, 12) + "...)";
        case DataSource::Kind::generated:
            return std::string(shape_name(d.shape)) + " " + std::to_string(d.n) + ", seed " + std::to_string(d.seed);
    }
    return "";
}

// One digest of the values for values of two types: no two reads give it,
// as the digest holds the type's name, so one of the runs was edited.
[[nodiscard]] std::optional<Refusal> refuse_contradicting_data(const DataSource& a, const DataSource& b) {
    if (a.values_sha256.empty() || a.values_sha256 != b.values_sha256 || a.value_type == b.value_type) return std::nullopt;
    return Refusal("the runs give their values one digest, but as " + a.value_type + " and as " + b.value_type +
                   " values, which no two reads do (the digest holds the type): one of the runs was edited");
}

// How a value read differs from b: "float64 values (SHA-256 ...) of column temp".
std::string values_read_text(const DataSource& d) {
    return (d.value_type.empty() ? std::string("values") : d.value_type + " values") + " (SHA-256 " +
           d.values_sha256.substr(0, 12) + "...)" + (d.column.empty() ? "" : " of column " + d.column);
}

// Why a and b are other data, or nothing when they are the same but for
// the file's name. The values themselves decide, where both runs keep
// their digest: a file and a call of the same values are the same data.
std::optional<std::string> data_difference(const DataSource& a, const DataSource& b) {
    const bool one_file = a.kind == DataSource::Kind::file && b.kind == DataSource::Kind::file &&
                          a.sha256 == b.sha256 && a.file_bytes == b.file_bytes;
    if (!a.values_sha256.empty() && !b.values_sha256.empty()) {
        if (a.values_sha256 == b.values_sha256) return std::nullopt;
        if (one_file) {  // Read otherwise: another type or column, NaN skipped or not.
            return "the runs read other values from one file (" + data_text(b) + "): " + values_read_text(a) +
                   " against " + values_read_text(b);
        }
    } else if (a.kind == b.kind) {
        const bool same = a.kind == DataSource::Kind::generated ? a == b
                          : a.kind == DataSource::Kind::file  ? one_file
                                                              : a.sha256 == b.sha256 && a.count == b.count;
        if (same) return std::nullopt;
    }
    return "the runs sorted other data (" + data_text(a) + " against " + data_text(b) + ")";
}

// The groups that both a and b timed.
std::set<long long> common_groups(const SetSweep& a, const KernelTimes& was, const SetSweep& b, const KernelTimes& now) {
    const std::set<long long> old_groups = timed_groups(a, was);
    std::set<long long> out;
    for (const long long group : timed_groups(b, now)) {
        if (old_groups.contains(group)) out.insert(group);
    }
    return out;
}

// "-7% (1.07 ± 0.02 times faster)": the change of the time and its ratio
// with the ratio's 95% half-width.
std::string ratio_text(const KernelChange& c) {
    const double change = 100 * (c.ratio - 1);
    const bool slower = c.ratio >= 1;
    const double times = slower ? c.ratio : 1 / c.ratio;
    const double error = times * std::expm1(c.log_noise);
    char text[128];
    std::snprintf(text, sizeof text, "%+.0f%% (%.2f \u00b1 %.2f times %s", std::abs(change) < 0.5 ? 0.0 : change, times,
                  error, std::lround(times * 100) == 100 ? "as fast" : slower ? "slower" : "faster");
    return std::string(text) + (c.trial_noise ? ")" : ", by the spread within a trial: one trial between them)");
}

KernelChange change_of(const SetSweep& old_sweep, const KernelTimes& was, const SetSweep& new_sweep,
                       const KernelTimes& now) {
    KernelChange c;
    c.kernel = now.kernel;
    c.timed = timed_name(now);
    c.set = new_sweep.set;
    c.other_ks = !same_ks(old_sweep, new_sweep);
    const std::set<long long> common = common_groups(old_sweep, was, new_sweep, now);
    c.common_groups = static_cast<int>(common.size());
    const std::size_t old_at = fastest_among(old_sweep, was, common);
    const std::size_t new_at = fastest_among(new_sweep, now, common);
    const long long old_group = old_sweep.points[old_at].group;
    const long long new_group = new_sweep.points[new_at].group;
    c.old_k = old_sweep.points[old_at].k;
    c.new_k = new_sweep.points[new_at].k;
    c.k_moved = !in_band(old_sweep, was, c.new_k) && !in_band(new_sweep, now, c.old_k);
    c.old_ns = old_at == was.fastest ? was.fastest_ns : group_ns(old_sweep, was, old_group);
    c.new_ns = new_at == now.fastest ? now.fastest_ns : group_ns(new_sweep, now, new_group);
    c.ratio = c.old_ns > 0 ? c.new_ns / c.old_ns : 1;
    const std::optional<double> between_trials =
        trial_log_noise(trial_logs(old_sweep, was, old_group), trial_logs(new_sweep, now, new_group));
    c.trial_noise = between_trials.has_value();
    c.log_noise = between_trials ? *between_trials
                                 : log_notch(group_samples(old_sweep, was, old_group)) +
                                       log_notch(group_samples(new_sweep, now, new_group));
    c.time_moved = std::abs(std::log(c.ratio)) > std::max(c.log_noise, std::log1p(band_floor));
    std::string other;
    if (c.other_ks) {
        other = "; the runs swept other ks (" + swept_ks(old_sweep) + " and " + swept_ks(new_sweep) + ")" +
                (common.empty() ? ", no group of k in both"
                                : ", compared over the " + std::to_string(common.size()) + " groups of k both timed");
    }
    c.text = c.timed + ": fastest k " + std::to_string(c.old_k) + " -> " + std::to_string(c.new_k) +
             (c.k_moved ? ", each outside the other's band" : ", within the bands") + "; its time " +
             format_duration(c.old_ns) + " -> " + format_duration(c.new_ns) + ", " + ratio_text(c) + ", " +
             (c.time_moved ? "beyond the noise" : "within the noise") + other;
    return c;
}

// Why two runs cannot be compared set by set, whatever anyway says: runs
// that contradict each other, or other sets.
[[nodiscard]] std::optional<Refusal> refuse_unlike_runs(const SavedRun& old, const SavedRun& now) {
    if (auto contradiction = refuse_contradicting_data(old.provenance.data, now.provenance.data)) return contradiction;
    if (old.sweeps.size() != now.sweeps.size()) {
        return Refusal("the runs hold " + std::to_string(old.sweeps.size()) + " and " +
                       std::to_string(now.sweeps.size()) + " sets");
    }
    for (std::size_t s = 0; s < old.sweeps.size(); ++s) {
        const SetSweep& a = old.sweeps[s];
        const SetSweep& b = now.sweeps[s];
        if (a.n != b.n) {
            return Refusal("set " + std::to_string(b.set) + " holds " + std::to_string(a.n) +
                           " values in one run and " + std::to_string(b.n) + " in the other");
        }
    }
    return std::nullopt;
}

// Why two runs are not compared unless anyway: other data or other kernels.
[[nodiscard]] std::optional<Refusal> refuse_other_runs(const SavedRun& old, const SavedRun& now) {
    if (const std::optional<std::string> other = data_difference(old.provenance.data, now.provenance.data)) {
        return Refusal(*other);
    }
    if (old.provenance.kernels != now.provenance.kernels) return Refusal("the runs timed other kernels");
    return std::nullopt;
}

// Frequencies this far apart (a share of the old) differ: past a CPU's own
// steps within one run.
constexpr double frequency_tolerance = 0.05;

// How the machine states a and b (old and new) differ, a sentence each;
// what either run did not record is not compared.
std::vector<std::string> machine_differences(const MachineState& a, const MachineState& b) {
    std::vector<std::string> out;
    const auto mhz = [](double v) { return std::to_string(std::lround(v)) + " MHz"; };
    const auto apart = [](const std::optional<double>& x, const std::optional<double>& y) {
        return x && y && std::abs(*x - *y) > frequency_tolerance * *x;
    };
    if (apart(a.mhz_per_cpu, b.mhz_per_cpu)) {
        out.push_back("the CPU ran at " + mhz(*a.mhz_per_cpu) + " and at " + mhz(*b.mhz_per_cpu));
    }
    if (apart(a.max_mhz, b.max_mhz)) out.push_back("the CPUs' largest frequencies were " + mhz(*a.max_mhz) + " and " + mhz(*b.max_mhz));
    if (!a.governor.empty() && !b.governor.empty() && a.governor != b.governor) {
        out.push_back("the frequency governors were " + a.governor + " and " + b.governor);
    }
    for (const auto& [run, state] : {std::pair{"old", &a}, std::pair{"new", &b}}) {
        if (!state->cpus_shared.value_or(false)) continue;
        std::string said = std::string("the ") + run + " run shared its CPUs with other work";
        char load[96];
        if (state->others_load) {  // Of the CPUs it could use.
            std::snprintf(load, sizeof load, " (%.1f CPUs' worth of it on those the run could use)", *state->others_load);
            said += load;
        } else if (state->load_avg && state->load_avg_end) {  // A saved run may say so without its loads.
            std::snprintf(load, sizeof load, " (a load of %.1f)", std::max((*state->load_avg)[0], (*state->load_avg_end)[0]));
            said += load;
        }
        out.push_back(said);
    }
    if (!a.library_build_type.empty() && !b.library_build_type.empty() && a.library_build_type != b.library_build_type) {
        out.push_back("the library was built as " + a.library_build_type + " and as " + b.library_build_type);
    }
    return out;
}

}  // namespace

RunComparison compare_runs(const SavedRun& old, const SavedRun& now, bool anyway) {
    RunComparison out;
    if (!old.sizes.empty() || !now.sizes.empty()) {
        out.refusal = Refusal("a size sweep is compared by its rows, not by this: compare sweeps of one set");
        return out;
    }
    const std::optional<Refusal> unlike = refuse_unlike_runs(old, now);
    const std::optional<Refusal> other = anyway ? std::nullopt : refuse_other_runs(old, now);
    out.refusal = other ? other : unlike;
    out.anyway_compares = other && !unlike;  // Said only where anyway would compare them.
    if (out.refusal) return out;
    out.machine_differences = machine_differences(old.provenance.machine, now.provenance.machine);
    for (std::size_t s = 0; s < old.sweeps.size(); ++s) {
        const SetSweep& a = old.sweeps[s];
        const SetSweep& b = now.sweeps[s];
        for (const KernelTimes& now_times : b.kernels) {
            const auto was = std::find_if(a.kernels.begin(), a.kernels.end(),
                                          [&](const KernelTimes& kt) { return timed_name(kt) == timed_name(now_times); });
            if (was != a.kernels.end()) out.changes.push_back(change_of(a, *was, b, now_times));
        }
    }
    if (out.changes.empty()) out.refusal = Refusal("the runs timed no kernel in common");
    return out;
}

}  // namespace setsort

// A run of sweeps as JSON (read and written with nlohmann::json), and the
// comparison of two runs.
#include "setsort/analysis/SavedRun.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "setsort/analysis/Duration.h"

namespace setsort {

namespace {

using Json = nlohmann::ordered_json;

// A number that JSON can hold: NaN and infinities as null.
Json number(double v) { return std::isfinite(v) ? Json(v) : Json(nullptr); }

Json data_json(const DataSource& d) {
    Json j;
    switch (d.kind) {
        case DataSource::Kind::file:
            j["kind"] = "file";
            j["file"] = d.file;
            j["format"] = d.sets ? "sets" : "values";
            j["bytes"] = d.bytes;
            j["sha256"] = d.sha256;
            break;
        case DataSource::Kind::values:
            j["kind"] = "values";
            j["values"] = d.bytes / 4;
            j["sha256"] = d.sha256;
            break;
        case DataSource::Kind::generated:
            j["kind"] = "generated";
            j["shape"] = shape_name(d.shape);
            j["n"] = d.n;
            j["seed"] = d.seed;
            j["distinct"] = d.params.distinct;
            j["swapped_percent"] = d.params.swapped_percent;
            j["run_length"] = d.params.run_length;
            break;
    }
    return j;
}

Json provenance_json(const Provenance& p) {
    return Json{{"program", p.program},   {"version", p.version},
                {"compiler", p.compiler}, {"flags", p.flags},
                {"cpu", p.cpu},           {"instruction_sets", p.instruction_sets},
                {"kernels", p.kernels},   {"cores", p.cores},
                {"threads", p.threads},   {"os", p.os},
                {"host", p.host},         {"date", p.date},
                {"command", p.command},   {"seed", p.seed},
                {"data", data_json(p.data)}};
}

Json point_json(const SweepPoint& p) {
    return Json{{"k", p.k},
                {"group", p.group},
                {"leaves", p.leaves},
                {"merge_comparisons", p.merge_comparisons},
                {"insertion_shifts", p.insertion_shifts},
                {"total", p.total()},
                {"insertion_comparisons", p.insertion_comparisons},
                {"key_comparisons", p.key_comparisons()},
                {"expected",
                 {{"merge_comparisons", p.expected.merge_comparisons},
                  {"insertion_shifts", p.expected.insertion_shifts},
                  {"total", p.expected_total()},
                  {"insertion_comparisons", p.expected_insertion_comparisons},
                  {"key_comparisons", p.expected_key_comparisons()}}},
                {"sd",
                 {{"merge_comparisons", p.sd.merge_comparisons},
                  {"insertion_shifts", p.sd.insertion_shifts},
                  {"total", p.total_sd},
                  {"insertion_comparisons", p.sd_insertion_comparisons},
                  {"key_comparisons", p.sd_key_comparisons}}},
                {"deviation",
                 p.deviation.defined ? Json{{"z", p.deviation.z}, {"p", p.deviation.p},
                                            {"p_resolution", p.deviation.p_resolution}}
                                     : Json(nullptr)}};
}

// [[first k, last k], ...] of the runs of a band.
Json runs_json(const std::vector<SweepPoint>& points, const std::vector<bool>& marked) {
    Json runs = Json::array();
    for (const auto& [first, last] : band_runs(marked)) runs.push_back({points[first].k, points[last].k});
    return runs;
}

Json kernel_json(const SetSweep& sweep, const KernelTimes& kt, const SweepAdvice& advice) {
    Json trials = Json::array();
    for (const TrialWins& w : trial_wins(sweep.points, kt)) {
        trials.push_back({{"from", sweep.points[w.first].k}, {"to", sweep.points[w.last].k}, {"trials", w.trials}});
    }
    Json shares = Json::array();
    for (const GroupShare& g : group_shares(sweep.points, kt)) {
        shares.push_back({{"from", sweep.points[g.first].k}, {"to", sweep.points[g.last].k}, {"share", g.share}});
    }
    Json warnings = Json::array();
    for (const SweepWarning& w : sweep_warnings(sweep, kt, advice)) warnings.push_back({{"kind", w.kind}, {"text", w.text}});
    const CostFit& f = kt.fit;
    return Json{{"kernel", kernel_name(kt.kernel)},
                {"statistic", statistic_name(kt.statistic)},
                {"fastest_k", sweep.points[kt.fastest].k},
                {"fastest_ns", kt.fastest_ns},
                {"band", runs_json(sweep.points, kt.as_fast)},
                {"trials", trials},
                {"trials_disagree", kt.trials_disagree},
                {"bootstrap_shares", shares},
                {"fastest_edge", edge_name(kt.fastest_edge)},
                {"band_edge", edge_name(kt.band_edge)},
                {"fit_edge", edge_name(kt.fit_edge)},
                {"unsteady", runs_json(sweep.points, kt.unsteady)},
                {"fit",
                 {{"status", fit_status_name(f.status)},
                  {"reason", f.reason},
                  {"groups", f.groups},
                  {"ns_per_comparison", f.has_costs() ? number(f.ns_per_comparison) : Json(nullptr)},
                  {"ns_per_shift", f.has_costs() ? number(f.ns_per_shift) : Json(nullptr)},
                  {"ns_per_leaf", f.has_costs() ? number(f.ns_per_leaf) : Json(nullptr)},
                  {"r_squared", f.has_costs() ? number(f.r_squared) : Json(nullptr)},
                  {"predicted_k", f.fitted() ? Json(sweep.points[f.predicted_fastest].k) : Json(nullptr)}}},
                {"warnings", warnings},
                {"samples_ns", kt.samples}};
}

Json sweep_json(const SetSweep& sweep, const SweepAdvice& advice) {
    Json points = Json::array();
    for (const SweepPoint& p : sweep.points) points.push_back(point_json(p));
    Json kernels = Json::array();
    for (const KernelTimes& kt : sweep.kernels) kernels.push_back(kernel_json(sweep, kt, advice));
    const SweepPoint& least = sweep.points[sweep.least_work];
    const SweepPoint& fewest = sweep.points[sweep.fewest_comparisons];
    return Json{{"set", sweep.set},
                {"n", sweep.n},
                {"rounds", sweep.rounds},
                {"trials", sweep.trials},
                {"null", {{"source", sweep.distinct ? "exact" : "shuffles"}, {"shuffles", sweep.shuffles},
                          {"verdict", randomness_text(sweep)}}},
                {"least_work", {{"k", least.k}, {"total", least.total()}}},
                {"fewest_key_comparisons", {{"k", fewest.k}, {"key_comparisons", fewest.key_comparisons()}}},
                {"every_k",
                 {{"least_work_k", sweep.every_k.least_work_k},
                  {"least_work", sweep.every_k.least_work},
                  {"fewest_comparisons_k", sweep.every_k.fewest_comparisons_k},
                  {"fewest_comparisons", sweep.every_k.fewest_comparisons}}},
                {"points", points},
                {"kernels", kernels}};
}

Json size_json(const SizePoint& s) {
    return Json{{"n", s.n},
                {"kernel", kernel_name(s.kernel)},
                {"least_work_k", s.least_work_k},
                {"least_work_total", s.least_work_total},
                {"fastest_k", s.fastest_k},
                {"fastest_ns", s.fastest_ns},
                {"as_fast_from", s.band_from},
                {"as_fast_to", s.band_to},
                {"as_fast", s.band},
                {"fastest_edge", edge_name(s.fastest_edge)},
                {"least_work_k_every", s.least_work_k_every},
                {"fewest_comparisons_k", s.fewest_comparisons_k}};
}

[[noreturn]] void refuse(const std::string& why) { throw std::invalid_argument(why); }

// The member name of j, which must be there.
const Json& at(const Json& j, const char* name) {
    if (!j.is_object() || !j.contains(name)) refuse(std::string("the run lacks \"") + name + "\"");
    return j.at(name);
}

template <class T>
T get(const Json& j, const char* name) {
    try {
        return at(j, name).get<T>();
    } catch (const nlohmann::json::exception&) {
        refuse(std::string("\"") + name + "\" is not of its type");
    }
}

// A double that may be null (NaN).
double get_number(const Json& j, const char* name) {
    const Json& v = at(j, name);
    if (v.is_null()) return std::nan("");
    if (!v.is_number()) refuse(std::string("\"") + name + "\" is not a number");
    return v.get<double>();
}

Kernel kernel_of(const std::string& name) {
    const std::optional<Kernel> kernel = kernel_named(name);
    if (!kernel) refuse("the run names an unknown kernel \"" + name + "\"");
    return *kernel;
}

DataSource data_from(const Json& j) {
    DataSource d;
    const std::string kind = get<std::string>(j, "kind");
    if (kind == "file") {
        d.kind = DataSource::Kind::file;
        d.file = get<std::string>(j, "file");
        d.sets = get<std::string>(j, "format") == "sets";
        d.bytes = get<std::int64_t>(j, "bytes");
        d.sha256 = get<std::string>(j, "sha256");
    } else if (kind == "values") {
        d.kind = DataSource::Kind::values;
        d.bytes = 4 * get<std::int64_t>(j, "values");
        d.sha256 = get<std::string>(j, "sha256");
    } else if (kind == "generated") {
        d.kind = DataSource::Kind::generated;
        const std::optional<Shape> shape = shape_named(get<std::string>(j, "shape"));
        if (!shape) refuse("the run names an unknown shape");
        d.shape = *shape;
        d.n = get<long long>(j, "n");
        d.seed = get<std::uint32_t>(j, "seed");
        d.params.distinct = get<int>(j, "distinct");
        d.params.swapped_percent = get<double>(j, "swapped_percent");
        d.params.run_length = get<long long>(j, "run_length");
    } else {
        refuse("the run's data are of an unknown kind \"" + kind + "\"");
    }
    return d;
}

Provenance provenance_from(const Json& j) {
    Provenance p;
    p.program = get<std::string>(j, "program");
    p.version = get<std::string>(j, "version");
    p.compiler = get<std::string>(j, "compiler");
    p.flags = get<std::string>(j, "flags");
    p.cpu = get<std::string>(j, "cpu");
    p.instruction_sets = get<std::vector<std::string>>(j, "instruction_sets");
    p.kernels = get<std::vector<std::string>>(j, "kernels");
    p.cores = get<unsigned>(j, "cores");
    p.threads = get<int>(j, "threads");
    p.os = get<std::string>(j, "os");
    p.host = get<std::string>(j, "host");
    p.date = get<std::string>(j, "date");
    p.command = get<std::vector<std::string>>(j, "command");
    p.seed = get<std::uint32_t>(j, "seed");
    p.data = data_from(at(j, "data"));
    return p;
}

SweepPoint point_from(const Json& j) {
    SweepPoint p;
    p.k = get<int>(j, "k");
    p.group = get<long long>(j, "group");
    p.leaves = get<long long>(j, "leaves");
    p.merge_comparisons = get<std::int64_t>(j, "merge_comparisons");
    p.insertion_shifts = get<std::int64_t>(j, "insertion_shifts");
    p.insertion_comparisons = get<std::int64_t>(j, "insertion_comparisons");
    const Json& e = at(j, "expected");
    p.expected.merge_comparisons = get_number(e, "merge_comparisons");
    p.expected.insertion_shifts = get_number(e, "insertion_shifts");
    p.expected_insertion_comparisons = get_number(e, "insertion_comparisons");
    const Json& sd = at(j, "sd");
    p.sd.merge_comparisons = get_number(sd, "merge_comparisons");
    p.sd.insertion_shifts = get_number(sd, "insertion_shifts");
    p.total_sd = get_number(sd, "total");
    p.sd_insertion_comparisons = get_number(sd, "insertion_comparisons");
    p.sd_key_comparisons = get_number(sd, "key_comparisons");
    const Json& d = at(j, "deviation");
    if (!d.is_null()) {
        p.deviation.defined = true;
        p.deviation.z = get_number(d, "z");
        p.deviation.p = get_number(d, "p");
        p.deviation.p_resolution = get_number(d, "p_resolution");
    }
    return p;
}

SetSweep sweep_from(const Json& j, const BandSettings& band) {
    SetSweep s;
    s.set = get<int>(j, "set");
    s.n = get<int>(j, "n");
    s.rounds = get<int>(j, "rounds");
    s.trials = get<int>(j, "trials");
    const Json& null = at(j, "null");
    s.distinct = get<std::string>(null, "source") == "exact";
    s.shuffles = get<int>(null, "shuffles");
    for (const Json& p : at(j, "points")) s.points.push_back(point_from(p));
    if (s.points.empty()) refuse("a sweep of the run has no k");
    for (std::size_t at_ = 1; at_ < s.points.size(); ++at_) {
        if (s.points[at_].k <= s.points[at_ - 1].k) refuse("the ks of a sweep of the run are not ascending");
    }
    s.least_work = least_work_point(s.points);
    s.fewest_comparisons = fewest_comparisons_point(s.points);
    const Json& every = at(j, "every_k");
    s.every_k = {get<int>(every, "least_work_k"), get<std::int64_t>(every, "least_work"),
                 get<int>(every, "fewest_comparisons_k"), get<std::int64_t>(every, "fewest_comparisons")};
    for (const Json& k : at(j, "kernels")) {
        KernelSamples samples;
        try {
            samples = at(k, "samples_ns").get<KernelSamples>();
        } catch (const nlohmann::json::exception&) {
            refuse("\"samples_ns\" is not a list of trials of lists of samples per k");
        }
        if (samples.empty()) refuse("a kernel of the run has no trial");
        for (const auto& trial : samples) {
            if (trial.size() != s.points.size()) refuse("a trial of the run has not one list of samples per k");
            for (const auto& mine : trial) {
                if (mine.empty()) refuse("a k of the run has no sample in a trial");
            }
        }
        BandSettings mine = band;
        const std::optional<Statistic> statistic = statistic_named(get<std::string>(k, "statistic"));
        if (!statistic) refuse("the run names an unknown statistic");
        mine.statistic = *statistic;
        s.kernels.push_back(kernel_times_of(kernel_of(get<std::string>(k, "kernel")), s.n, s.points, samples, mine));
    }
    return s;
}

SizePoint size_from(const Json& j) {
    SizePoint s;
    s.n = get<long long>(j, "n");
    s.kernel = kernel_of(get<std::string>(j, "kernel"));
    s.least_work_k = get<int>(j, "least_work_k");
    s.least_work_total = get<std::int64_t>(j, "least_work_total");
    s.fastest_k = get<int>(j, "fastest_k");
    s.fastest_ns = get_number(j, "fastest_ns");
    s.band_from = get<int>(j, "as_fast_from");
    s.band_to = get<int>(j, "as_fast_to");
    s.band = get<std::string>(j, "as_fast");
    const std::string edge = get<std::string>(j, "fastest_edge");
    s.fastest_edge = edge == "first" ? Edge::first : edge == "last" ? Edge::last : Edge::inside;
    s.least_work_k_every = get<int>(j, "least_work_k_every");
    s.fewest_comparisons_k = get<int>(j, "fewest_comparisons_k");
    return s;
}

}  // namespace

std::string run_json(const SavedRun& run, const SweepAdvice& advice) {
    Json sweeps = Json::array();
    for (const SetSweep& sweep : run.sweeps) sweeps.push_back(sweep_json(sweep, advice));
    Json sizes = Json::array();
    for (const SizePoint& s : run.sizes) sizes.push_back(size_json(s));
    const Json document{{"schema", run_schema},
                        {"version", run_schema_version},
                        {"provenance", provenance_json(run.provenance)},
                        {"settings",
                         {{"statistic", statistic_name(run.statistic)},
                          {"resamples", run.resamples},
                          {"repeat", run.repeat},
                          {"trials", run.trials},
                          {"shuffles", run.shuffles}}},
                        {"sweeps", sweeps},
                        {"sizes", sizes}};
    return document.dump(1) + "\n";
}

SavedRun run_from_json(std::string_view text) {
    Json j;
    try {
        j = Json::parse(text.begin(), text.end());
    } catch (const nlohmann::json::parse_error& e) {
        refuse(std::string("not JSON: ") + e.what());
    }
    if (!j.is_object() || !j.contains("schema") || j.at("schema") != run_schema) {
        refuse(std::string("not a saved run (its \"schema\" is not \"") + run_schema + "\")");
    }
    if (get<int>(j, "version") != run_schema_version) {
        refuse("a run of schema version " + std::to_string(get<int>(j, "version")) + ", and this reads version " +
               std::to_string(run_schema_version));
    }
    SavedRun run;
    run.provenance = provenance_from(at(j, "provenance"));
    const Json& settings = at(j, "settings");
    const std::optional<Statistic> statistic = statistic_named(get<std::string>(settings, "statistic"));
    if (!statistic) refuse("the run names an unknown statistic");
    run.statistic = *statistic;
    run.resamples = get<int>(settings, "resamples");
    if (run.resamples < 1) refuse("the run's resamples are fewer than 1");
    run.repeat = get<int>(settings, "repeat");
    run.trials = get<int>(settings, "trials");
    run.shuffles = get<int>(settings, "shuffles");
    const BandSettings band{run.statistic, run.resamples, run.provenance.seed};
    for (const Json& sweep : at(j, "sweeps")) run.sweeps.push_back(sweep_from(sweep, band));
    for (const Json& size : at(j, "sizes")) run.sizes.push_back(size_from(size));
    return run;
}

bool RunComparison::moved() const {
    return std::any_of(changes.begin(), changes.end(), [](const KernelChange& c) { return c.k_moved || c.time_moved; });
}

namespace {

// The median and the notch half-width of the pooled samples of the group
// of point at in times.
struct Notched {
    double median = 0;
    double notch = 0;
};
Notched fastest_notch(const SetSweep& sweep, const KernelTimes& kt) {
    std::vector<double> pooled;
    for (const auto& trial : kt.samples) {
        for (std::size_t at = 0; at < sweep.points.size(); ++at) {
            if (sweep.points[at].group == sweep.points[kt.fastest].group) {
                pooled.insert(pooled.end(), trial[at].begin(), trial[at].end());
            }
        }
    }
    if (pooled.empty()) return {kt.fastest_ns, 0};
    const TimeStats stats = time_stats(pooled);
    return {stats.median, 1.58 * (stats.q3 - stats.q1) / std::sqrt(static_cast<double>(pooled.size()))};
}

// True when the band of times marks a point of the group of k.
bool in_band(const SetSweep& sweep, const KernelTimes& kt, int k) {
    long long group = -1;
    for (const SweepPoint& p : sweep.points) {
        if (p.k <= k) group = p.group;
    }
    for (std::size_t at = 0; at < sweep.points.size(); ++at) {
        if (sweep.points[at].group == group && kt.as_fast[at]) return true;
    }
    return false;
}

std::string data_text(const DataSource& d) {
    switch (d.kind) {
        case DataSource::Kind::file: return d.file + " (SHA-256 " + d.sha256.substr(0, 12) + "...)";
        case DataSource::Kind::values: return std::to_string(d.bytes / 4) + " values (SHA-256 " + d.sha256.substr(0, 12) + "...)";
        case DataSource::Kind::generated:
            return std::string(shape_name(d.shape)) + " " + std::to_string(d.n) + ", seed " + std::to_string(d.seed);
    }
    return "";
}

// The data of a and b, the same but for the file's name.
bool same_data(const DataSource& a, const DataSource& b) {
    if (a.kind != b.kind) return false;
    if (a.kind == DataSource::Kind::generated) return a == b;
    return a.sha256 == b.sha256 && a.bytes == b.bytes;
}

KernelChange change_of(const SetSweep& old_sweep, const KernelTimes& was, const SetSweep& new_sweep,
                       const KernelTimes& now) {
    KernelChange c;
    c.kernel = now.kernel;
    c.set = new_sweep.set;
    c.old_k = old_sweep.points[was.fastest].k;
    c.new_k = new_sweep.points[now.fastest].k;
    c.k_moved = !in_band(old_sweep, was, c.new_k) && !in_band(new_sweep, now, c.old_k);
    const Notched a = fastest_notch(old_sweep, was);
    const Notched b = fastest_notch(new_sweep, now);
    c.old_ns = was.fastest_ns;
    c.new_ns = now.fastest_ns;
    c.time_moved = std::abs(b.median - a.median) > std::max(a.notch + b.notch, band_floor * a.median);
    char percent[32];
    const double change = c.old_ns > 0 ? 100 * (c.new_ns / c.old_ns - 1) : 0.0;
    std::snprintf(percent, sizeof percent, "%+.0f%%", std::abs(change) < 0.5 ? 0.0 : change);
    c.text = std::string(kernel_name(c.kernel)) + ": fastest k " + std::to_string(c.old_k) + " -> " +
             std::to_string(c.new_k) + (c.k_moved ? ", each outside the other's band" : ", within the bands") +
             "; its time " + format_duration(c.old_ns) + " -> " + format_duration(c.new_ns) + ", " + percent + ", " +
             (c.time_moved ? "beyond the noise" : "within the noise");
    return c;
}

}  // namespace

namespace {

// Why two runs cannot be compared set by set, whatever their sets hold.
std::optional<Refusal> refuse_runs(const SavedRun& old, const SavedRun& now, bool anyway) {
    if (!old.sizes.empty() || !now.sizes.empty()) {
        return Refusal("a size sweep is compared by its rows, not by this: compare sweeps of one set");
    }
    if (!anyway && !same_data(old.provenance.data, now.provenance.data)) {
        return Refusal("the runs sorted other data (" + data_text(old.provenance.data) + " against " +
                       data_text(now.provenance.data) + ")");
    }
    if (!anyway && old.provenance.kernels != now.provenance.kernels) return Refusal("the runs timed other kernels");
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

}  // namespace

RunComparison compare_runs(const SavedRun& old, const SavedRun& now, bool anyway) {
    RunComparison out;
    out.refusal = refuse_runs(old, now, anyway);
    if (out.refusal) return out;
    for (std::size_t s = 0; s < old.sweeps.size(); ++s) {
        const SetSweep& a = old.sweeps[s];
        const SetSweep& b = now.sweeps[s];
        for (const KernelTimes& now_times : b.kernels) {
            const auto was = std::find_if(a.kernels.begin(), a.kernels.end(),
                                          [&](const KernelTimes& kt) { return kt.kernel == now_times.kernel; });
            if (was != a.kernels.end()) out.changes.push_back(change_of(a, *was, b, now_times));
        }
    }
    if (out.changes.empty()) out.refusal = Refusal("the runs timed no kernel in common");
    return out;
}

}  // namespace setsort

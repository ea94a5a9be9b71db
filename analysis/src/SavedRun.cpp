// A run of sweeps as JSON (read and written with nlohmann::json), and the
// comparison of two runs.
#include "setsort/analysis/SavedRun.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <set>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "JsonWriter.h"
#include "SweepParts.h"
#include "setsort/analysis/Duration.h"
#include "setsort/analysis/Limits.h"
#include "setsort/analysis/SweepText.h"

namespace setsort {

namespace {

// A saved run as it is read: nlohmann's tree over std::map, whose members
// never move once placed (an ordered_json copies its members when it grows,
// and a copy that fails part way destroys what it copied, which allocates).
using Json = nlohmann::json;

using json_out::Writer;

// The digest of the values themselves, when known.
void write_values_digest(Writer& w, const DataSource& d) {
    // Writes both members or neither: values_digest_from insists on a value_type once there is a
    // digest.
    if (d.values_sha256.empty()) return;
    w.member("values_sha256", d.values_sha256);
    w.member("value_type", d.value_type);
}

// Each kind writes the members that data_from asks for under that kind, so a member added or
// renamed here needs the same change there.
void write_data(Writer& w, const DataSource& d) {
    w.begin_object();
    switch (d.kind) {
        case DataSource::Kind::file:
            w.member("kind", "file");
            w.member("file", d.file);
            w.member("format", d.sets ? "sets" : "values");
            w.member("bytes", d.bytes);
            w.member("sha256", d.sha256);
            write_values_digest(w, d);
            break;
        case DataSource::Kind::values:
            w.member("kind", "values");
            // Counted at 4 bytes a value: 4000 bytes are saved as 1000, and data_from multiplies
            // by 4 to get the bytes back.
            w.member("values", d.bytes / 4);
            w.member("sha256", d.sha256);
            write_values_digest(w, d);
            break;
        case DataSource::Kind::generated:
            w.member("kind", "generated");
            w.member("shape", shape_name(d.shape));
            w.member("n", d.n);
            w.member("seed", d.seed);
            w.member("distinct", d.params.distinct);
            w.member("swapped_percent", d.params.swapped_percent);
            w.member("run_length", d.params.run_length);
            break;
    }
    w.end_object();
}

// A value that may be unset: null then.
template <class T>
void write_optional(Writer& w, const char* name, const std::optional<T>& v) {
    // The key is written in either case, so a reader sees null for a value that was not recorded,
    // and cannot take it for 0 or for a missing member.
    w.key(name);
    if (!v) {
        w.null();
    } else if constexpr (std::is_same_v<T, std::array<double, 3>>) {
        w.array(std::vector<double>(v->begin(), v->end()));
    } else {
        w.value(*v);
    }
}

// A text that may be empty: null then.
void write_text_or_null(Writer& w, const char* name, const std::string& text) {
    // optional_text turns the null back into an empty text on loading, so an empty text survives
    // the round trip.
    write_optional(w, name, text.empty() ? std::optional<std::string>() : std::optional<std::string>(text));
}

void write_machine(Writer& w, const MachineState& m) {
    w.begin_object();
    write_optional(w, "mhz_per_cpu", m.mhz_per_cpu);
    write_optional(w, "max_mhz", m.max_mhz);
    write_text_or_null(w, "governor", m.governor);
    // Follows from the governor: true for any but "performance", null when the governor is
    // unknown. machine_from does not read it back, since the governor is saved as well.
    write_optional(w, "cpu_scaling_enabled",
                   m.governor.empty() ? std::optional<bool>() : std::optional<bool>(m.governor != "performance"));
    w.key("caches");
    w.begin_array();
    for (const CacheInfo& c : m.caches) {
        w.begin_object();
        w.member("type", c.type);
        w.member("level", c.level);
        w.member("size", c.size);
        w.member("num_sharing", c.num_sharing);
        w.end_object();
    }
    w.end_array();
    write_optional(w, "load_avg", m.load_avg);
    write_optional(w, "load_avg_end", m.load_avg_end);
    write_optional(w, "cpus_shared", m.cpus_shared);
    write_text_or_null(w, "library_build_type", m.library_build_type);
    write_text_or_null(w, "git_commit", m.git_commit);
    w.end_object();
}

// provenance_from reads these members by the same names and requires each of them but "machine",
// so dropping or renaming one makes new files unreadable to it.
void write_provenance(Writer& w, const Provenance& p) {
    w.begin_object();
    w.member("program", p.program);
    w.member("version", p.version);
    w.member("compiler", p.compiler);
    w.member("flags", p.flags);
    w.member("cpu", p.cpu);
    w.key("instruction_sets");
    w.array(p.instruction_sets);
    w.key("kernels");
    w.array(p.kernels);
    w.member("cores", p.cores);
    w.member("threads", p.threads);
    w.member("os", p.os);
    w.member("host", p.host);
    w.member("date", p.date);
    w.key("command");
    w.array(p.command);
    w.member("seed", p.seed);
    w.key("data");
    write_data(w, p.data);
    w.key("machine");
    write_machine(w, p.machine);
    w.end_object();
}

// {"merge_comparisons": ..., ...} of one of a point's expected or sd.
void write_counts(Writer& w, double merges, double shifts, double total, double insertions, double keys) {
    w.begin_object();
    w.member("merge_comparisons", merges);
    w.member("insertion_shifts", shifts);
    w.member("total", total);
    w.member("insertion_comparisons", insertions);
    w.member("key_comparisons", keys);
    w.end_object();
}

void write_point(Writer& w, const SweepPoint& p) {
    w.begin_object();
    w.member("k", p.k);
    w.member("group", p.group);
    w.member("group_last_k", p.group_last_k);
    w.member("leaves", p.leaves);
    w.key("bounds");
    w.begin_object();
    w.member("best_merge_comparisons", p.bounds.best_merge_comparisons);
    w.member("worst_merge_comparisons", p.bounds.worst_merge_comparisons);
    w.member("best_insertion_shifts", p.bounds.best_insertion_shifts);
    w.member("worst_insertion_shifts", p.bounds.worst_insertion_shifts);
    w.end_object();
    w.member("merge_comparisons", p.merge_comparisons);
    w.member("insertion_shifts", p.insertion_shifts);
    w.member("total", p.total());
    w.member("insertion_comparisons", p.insertion_comparisons);
    w.member("key_comparisons", p.key_comparisons());
    w.key("expected");
    write_counts(w, p.expected.merge_comparisons, p.expected.insertion_shifts, p.expected_total(),
                 p.expected_insertion_comparisons, p.expected_key_comparisons());
    w.key("sd");
    write_counts(w, p.sd.merge_comparisons, p.sd.insertion_shifts, p.total_sd, p.sd_insertion_comparisons,
                 p.sd_key_comparisons);
    w.key("deviation");
    if (p.deviation.defined) {
        w.begin_object();
        w.member("z", p.deviation.z);
        w.member("p", p.deviation.p);
        w.member("p_resolution", p.deviation.p_resolution);
        w.end_object();
    } else {
        w.null();
    }
    w.end_object();
}

// [[first k, last k], ...] of the runs of a band.
void write_runs(Writer& w, const std::vector<SweepPoint>& points, const std::vector<bool>& marked) {
    w.begin_array();
    // band_runs gives pairs of indexes into points, both ends included, and the file gets the ks
    // at them: with ks 1, 2, 4, 8 and only the middle two marked, [[2, 4]].
    for (const auto& [first, last] : band_runs(marked)) w.array(std::vector<int>{points[first].k, points[last].k});
    w.end_array();
}

// {"from": k, "to": k, name: v} per group of groups.
template <class Groups, class Value>
void write_groups(Writer& w, const SetSweep& sweep, const Groups& groups, const char* name, Value value) {
    // first and last of a group are indexes into sweep.points, so groups must have been built from
    // this same sweep. value picks out the one number that name labels.
    w.begin_array();
    for (const auto& g : groups) {
        w.begin_object();
        w.member("from", sweep.points[g.first].k);
        w.member("to", sweep.points[g.last].k);
        w.member(name, value(g));
        w.end_object();
    }
    w.end_array();
}

// A cost that the fit may not have: null then.
void write_cost(Writer& w, const char* name, bool has, double v) {
    // The flag decides, not v: a fit without costs still has doubles in those fields, and they
    // must not be saved as if they were measured.
    w.key(name);
    if (has) {
        w.value(v);
    } else {
        w.null();
    }
}

// Asks two separate questions: has_costs() guards the costs and r_squared, and fitted() guards
// predicted_fastest, which is used as an index into the points only when it holds.
void write_fit(Writer& w, const SetSweep& sweep, const CostFit& f) {
    w.begin_object();
    w.member("status", fit_status_name(f.status));
    w.member("reason", f.reason);
    w.member("groups", f.groups);
    write_cost(w, "ns_per_comparison", f.has_costs(), f.ns_per_comparison);
    write_cost(w, "ns_per_shift", f.has_costs(), f.ns_per_shift);
    write_cost(w, "ns_per_leaf", f.has_costs(), f.ns_per_leaf);
    write_cost(w, "r_squared", f.has_costs(), f.r_squared);
    w.key("predicted_k");
    if (f.fitted()) {
        w.value(sweep.points[f.predicted_fastest].k);
    } else {
        w.null();
    }
    w.end_object();
}

// Of all this, sweep_from reads back the kernel, the statistic and the samples, and has
// kernel_times_of work out the rest again. A change to how bands or fits are computed therefore
// shows in old runs too, once they are loaded.
void write_kernel(Writer& w, const SetSweep& sweep, const KernelTimes& kt, const SweepAdvice& advice) {
    w.begin_object();
    w.member("kernel", timed_name(kt));
    w.member("statistic", statistic_name(kt.statistic));
    w.member("fastest_k", sweep.points[kt.fastest].k);
    w.member("fastest_ns", kt.fastest_ns);
    w.key("band");
    write_runs(w, sweep.points, kt.as_fast);
    w.key("trials");
    write_groups(w, sweep, trial_wins(sweep.points, kt), "trials", [](const TrialWins& g) { return g.trials; });
    w.member("trials_disagree", kt.trials_disagree);
    w.key("bootstrap_shares");
    write_groups(w, sweep, group_shares(sweep.points, kt), "share", [](const GroupShare& g) { return g.share; });
    w.member("fastest_edge", edge_name(kt.fastest_edge));
    w.member("band_edge", edge_name(kt.band_edge));
    w.member("fit_edge", edge_name(kt.fit_edge));
    w.key("unsteady");
    write_runs(w, sweep.points, kt.unsteady);
    w.key("fit");
    write_fit(w, sweep, kt.fit);
    w.key("warnings");
    w.begin_array();
    // The one place where advice matters: it shapes the warnings, and nothing that a load reads
    // back.
    for (const SweepWarning& warning : sweep_warnings(sweep, kt, advice)) {
        w.begin_object();
        w.member("kind", warning.kind);
        w.member("text", warning.text);
        w.end_object();
    }
    w.end_array();
    w.key("samples_ns");
    // Nested by trial, then by k in the order of the points, then by sample: two trials of three
    // ks make an outer list of 2, each holding 3 lists. samples_from relies on this order, as no k
    // is written beside its samples.
    w.array(kt.samples);
    w.end_object();
}

void write_sweep(Writer& w, const SetSweep& sweep, const SweepAdvice& advice) {
    const SweepPoint& least = sweep.points[sweep.least_work];
    const SweepPoint& fewest = sweep.points[sweep.fewest_comparisons];
    w.begin_object();
    w.member("set", sweep.set);
    w.member("n", sweep.n);
    w.member("rounds", sweep.rounds);
    w.member("trials", sweep.trials);
    w.key("null");
    w.begin_object();
    w.member("source", sweep.distinct ? "exact" : "shuffles");
    w.member("shuffles", sweep.shuffles);
    if (sweep.family.p >= 0) {
        w.member("family_p", sweep.family.p);
        w.member("family_shuffles", sweep.family.shuffles);
        w.member("family_stopped", sweep.family.stopped);
    }
    w.member("verdict", randomness_text(sweep));
    w.end_object();
    w.key("least_work");
    w.begin_object();
    w.member("k", least.k);
    w.member("total", least.total());
    w.end_object();
    w.key("fewest_key_comparisons");
    w.begin_object();
    w.member("k", fewest.k);
    w.member("key_comparisons", fewest.key_comparisons());
    w.end_object();
    w.key("every_k");
    w.begin_object();
    w.member("least_work_k", sweep.every_k.least_work_k);
    w.member("least_work", sweep.every_k.least_work);
    w.member("fewest_comparisons_k", sweep.every_k.fewest_comparisons_k);
    w.member("fewest_comparisons", sweep.every_k.fewest_comparisons);
    w.end_object();
    w.key("points");
    w.begin_array();
    for (const SweepPoint& p : sweep.points) write_point(w, p);
    w.end_array();
    w.key("kernels");
    w.begin_array();
    for (const KernelTimes& kt : sweep.kernels) write_kernel(w, sweep, kt, advice);
    w.end_array();
    w.end_object();
}

// A row on its own, without samples. size_from has nothing to recompute from, so it takes each of
// these members as written.
void write_size(Writer& w, const SizePoint& s) {
    w.begin_object();
    w.member("n", s.n);
    w.member("kernel", kernel_name(s.kernel));
    w.member("least_work_k", s.least_work_k);
    w.member("least_work_total", s.least_work_total);
    w.member("fastest_k", s.fastest_k);
    w.member("fastest_ns", s.fastest_ns);
    w.member("as_fast_from", s.band_from);
    w.member("as_fast_to", s.band_to);
    w.member("as_fast", s.band);
    w.member("fastest_edge", edge_name(s.fastest_edge));
    w.member("least_work_k_every", s.least_work_k_every);
    w.member("fewest_comparisons_k", s.fewest_comparisons_k);
    w.end_object();
}

// Every check below ends here. As it does not return, callers may use a value straight after the
// test, as kernel_of does with its optional. run_from_json catches only nlohmann's exceptions, so
// these messages reach its caller unchanged.
[[noreturn]] void refuse(const std::string& why) { throw std::invalid_argument(why); }

// The member name of j, which must be there.
const Json& at(const Json& j, const char* name) {
    // Names the missing member in the message, which the library's own exception would leave to be
    // reworded. The reference points into j and lives no longer than the tree.
    if (!j.is_object() || !j.contains(name)) refuse(std::string("the run lacks \"") + name + "\"");
    return j.at(name);
}

// The member name of j as a T: a string, a list of strings, a bool.
template <class T>
T get(const Json& j, const char* name) {
    // Only a wrong type is reworded here; the invalid_argument that at throws for a missing member
    // is not an nlohmann exception and passes through.
    try {
        return at(j, name).get<T>();
    } catch (const nlohmann::json::exception&) {
        refuse(std::string("\"") + name + "\" is not of its type");
    }
}

// The member name of j, a whole number from low to high (not a fraction,
// nor a number past either end, which a narrower type would cut).
template <class Int = std::int64_t>
Int whole(const Json& j, const char* name, std::int64_t low, std::int64_t high) {
    const Json& v = at(j, name);
    // Never returns, as refuse throws, so the casts after each test see only values within the
    // range.
    const auto outside = [&](const std::string& value) {
        refuse(std::string("\"") + name + "\" is " + value + ", outside " + std::to_string(low) + " to " +
               std::to_string(high));
    };
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        // The parser keeps whole numbers without a minus sign as unsigned. Testing against high
        // before the cast to signed matters: 18446744073709551615 would turn into -1 and could
        // pass for a small number. high itself must not be negative, or its own cast would make it
        // huge.
        if (u > static_cast<std::uint64_t>(high) || static_cast<std::int64_t>(u) < low) outside(std::to_string(u));
        return static_cast<Int>(u);
    }
    // A number written with a point or an exponent is refused even when its value is whole, such
    // as 3.0.
    if (!v.is_number_integer()) refuse(std::string("\"") + name + "\" is not a whole number");
    const auto s = v.get<std::int64_t>();
    if (s < low || s > high) outside(std::to_string(s));
    return static_cast<Int>(s);
}

// A count of the sort's work.
std::int64_t count(const Json& j, const char* name) { return whole(j, name, 0, max_saved_count); }
// A k, or a set's number.
int positive_int(const Json& j, const char* name) { return whole<int>(j, name, 1, INT_MAX); }

// A double that may be null (NaN).
double get_number(const Json& j, const char* name) {
    const Json& v = at(j, name);
    if (v.is_null()) return std::nan("");
    // Whole numbers pass as well: 5 is read as 5.0.
    if (!v.is_number()) refuse(std::string("\"") + name + "\" is not a number");
    return v.get<double>();
}

// Knows only the names of kernels. A name such as "generic (int64)" must be dealt with before this
// is called, as sweep_from does.
Kernel kernel_of(const std::string& name) {
    const std::optional<Kernel> kernel = kernel_named(name);
    if (!kernel) refuse("the run names an unknown kernel \"" + name + "\"");
    return *kernel;
}

std::string optional_text(const Json& j, const char* name);

// The digest of the values themselves, when the run keeps it (runs saved
// before it was kept do not).
void values_digest_from(const Json& j, DataSource& d) {
    d.values_sha256 = optional_text(j, "values_sha256");
    if (d.values_sha256.empty()) return;
    // From here on the type is required: a digest covers the type's name along with the values, so
    // it means little without it.
    d.value_type = get<std::string>(j, "value_type");
    if (!value_type_named(d.value_type)) refuse("the run names an unknown value type \"" + d.value_type + "\"");
}

// The kind is settled first, and only the members of that kind are then asked for; the other
// fields of d keep their defaults.
DataSource data_from(const Json& j) {
    DataSource d;
    const std::string kind = get<std::string>(j, "kind");
    if (kind == "file") {
        d.kind = DataSource::Kind::file;
        d.file = get<std::string>(j, "file");
        d.sets = get<std::string>(j, "format") == "sets";
        d.bytes = whole(j, "bytes", 0, INT64_MAX);
        d.sha256 = get<std::string>(j, "sha256");
        values_digest_from(j, d);
    } else if (kind == "values") {
        d.kind = DataSource::Kind::values;
        // The upper limit is a quarter of INT64_MAX so that the multiplication by 4 cannot
        // overflow.
        d.bytes = 4 * whole(j, "values", 0, INT64_MAX / 4);
        d.sha256 = get<std::string>(j, "sha256");
        values_digest_from(j, d);
    } else if (kind == "generated") {
        d.kind = DataSource::Kind::generated;
        const std::optional<Shape> shape = shape_named(get<std::string>(j, "shape"));
        if (!shape) refuse("the run names an unknown shape");
        d.shape = *shape;
        d.n = whole(j, "n", 0, max_generated_n);
        d.seed = whole<std::uint32_t>(j, "seed", 0, UINT32_MAX);
        d.params.distinct = whole<int>(j, "distinct", 1, INT_MAX);
        d.params.swapped_percent = get_number(j, "swapped_percent");
        // Written as the negation of being in range because get_number gives NaN for null: every
        // comparison with NaN is false, so NaN is refused here, while "below 0 or above 100" would
        // let it through.
        if (!(d.params.swapped_percent >= 0 && d.params.swapped_percent <= 100)) {
            refuse("\"swapped_percent\" is not a percentage from 0 to 100");
        }
        d.params.run_length = whole(j, "run_length", 1, max_generated_n);
    } else {
        refuse("the run's data are of an unknown kind \"" + kind + "\"");
    }
    return d;
}

// A number that may be null (unset), or absent.
std::optional<double> optional_number(const Json& j, const char* name) {
    if (!j.contains(name) || j.at(name).is_null()) return std::nullopt;
    const double v = get_number(j, name);
    // 0 is allowed; a negative frequency is not.
    if (!std::isfinite(v) || v < 0) refuse(std::string("\"") + name + "\" is not a number of 0 or more");
    return v;
}

// A text that may be null (empty), or absent.
std::string optional_text(const Json& j, const char* name) {
    if (!j.contains(name) || j.at(name).is_null()) return "";
    // Absent and null are the only ways to be empty by default; a member of another type, such as
    // a number, is still refused by get.
    return get<std::string>(j, name);
}

// Three load averages, or null, or absent.
std::optional<std::array<double, 3>> load_from(const Json& j, const char* name) {
    if (!j.contains(name) || j.at(name).is_null()) return std::nullopt;
    const Json& list = j.at(name);
    // The length is settled before the loop below indexes the list.
    if (!list.is_array() || list.size() != 3) refuse(std::string("\"") + name + "\" is not three load averages");
    std::array<double, 3> load{};
    for (std::size_t i = 0; i < 3; ++i) {
        if (!list[i].is_number() || !(list[i].get<double>() >= 0)) refuse(std::string("\"") + name + "\" is not three load averages");
        load[i] = list[i].get<double>();
    }
    return load;
}

// Each member may be missing and then leaves its field as constructed, so runs saved with fewer of
// them still load, and machine_differences passes over what is unset. An entry of "caches", once
// there, needs all four of its members.
MachineState machine_from(const Json& j) {
    MachineState m;
    m.mhz_per_cpu = optional_number(j, "mhz_per_cpu");
    m.max_mhz = optional_number(j, "max_mhz");
    m.governor = optional_text(j, "governor");
    if (j.contains("caches")) {
        const Json& caches = j.at("caches");
        // caches_of gives at most 16 entries, so the limit stops only lists that no machine_state
        // has written.
        if (!caches.is_array() || caches.size() > 64) refuse("\"caches\" is not a list of caches");
        for (const Json& c : caches) {
            m.caches.push_back({get<std::string>(c, "type"), whole<int>(c, "level", 0, 16),
                                whole(c, "size", 0, INT64_MAX), whole<int>(c, "num_sharing", 0, INT_MAX)});
        }
    }
    m.load_avg = load_from(j, "load_avg");
    m.load_avg_end = load_from(j, "load_avg_end");
    if (j.contains("cpus_shared") && !j.at("cpus_shared").is_null()) m.cpus_shared = get<bool>(j, "cpus_shared");
    m.library_build_type = optional_text(j, "library_build_type");
    m.git_commit = optional_text(j, "git_commit");
    return m;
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
    p.cores = whole<unsigned>(j, "cores", 0, UINT32_MAX);
    p.threads = whole<int>(j, "threads", 0, INT_MAX);
    p.os = get<std::string>(j, "os");
    p.host = get<std::string>(j, "host");
    p.date = get<std::string>(j, "date");
    p.command = get<std::vector<std::string>>(j, "command");
    // More than a record: run_of hands this seed to the bands of each sweep, which are worked out
    // again on loading.
    p.seed = whole<std::uint32_t>(j, "seed", 0, UINT32_MAX);
    p.data = data_from(at(j, "data"));
    if (j.contains("machine")) p.machine = machine_from(at(j, "machine"));  // Runs saved before it have none.
    return p;
}

// A point of a sweep of n values.
SweepPoint point_from(const Json& j, long long n) {
    SweepPoint p;
    p.k = positive_int(j, "k");
    p.group = whole(j, "group", 0, INT64_MAX);
    p.group_last_k = group_last_k(n, p.group);  // A function of n and the group: recomputed, as the bounds are.
    p.leaves = whole(j, "leaves", 0, INT_MAX);
    p.bounds = count_bounds(n, p.k);  // A function of n and k: recomputed, so that runs saved without them load.
    p.merge_comparisons = count(j, "merge_comparisons");
    p.insertion_shifts = count(j, "insertion_shifts");
    p.insertion_comparisons = count(j, "insertion_comparisons");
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

// Refuses samples with a trial of none, or a group of k with none in any
// trial (sweep_parts::unsampled).
void refuse_unsampled(const KernelSamples& samples, const std::vector<SweepPoint>& points) {
    std::vector<long long> groups;
    for (const SweepPoint& p : points) groups.push_back(p.group);
    const sweep_parts::Unsampled lack = sweep_parts::unsampled(samples, groups);
    if (lack == sweep_parts::Unsampled::trial) refuse("a trial of the run has no sample");
    if (lack == sweep_parts::Unsampled::group) refuse("a group of k of the run has no sample in any trial");
}

// A kernel's samples: per trial, per k, nanoseconds, each positive and
// finite, at most max_repeat per k over the trials (as a run takes them).
KernelSamples samples_from(const Json& k, std::size_t points) {
    const Json& list = at(k, "samples_ns");
    const auto refuse_shape = [] { refuse("\"samples_ns\" is not a list of trials of lists of samples per k"); };
    if (!list.is_array() || list.empty()) refuse("a kernel of the run has no trial");
    if (list.size() > static_cast<std::size_t>(max_repeat)) refuse("a kernel of the run has more trials than samples");
    std::vector<std::size_t> per_k(points, 0);
    KernelSamples samples;
    for (const Json& trial : list) {
        if (!trial.is_array()) refuse_shape();
        if (trial.size() != points) refuse("a trial of the run has not one list of samples per k");
        auto& mine = samples.emplace_back();
        for (std::size_t at = 0; at < points; ++at) {
            const Json& ns = trial[at];
            if (!ns.is_array()) refuse_shape();
            per_k[at] += ns.size();
            if (per_k[at] > static_cast<std::size_t>(max_repeat)) {
                refuse("a k of the run has more than " + std::to_string(max_repeat) + " samples");
            }
            auto& times = mine.emplace_back();
            times.reserve(ns.size());
            for (const Json& v : ns) {
                if (!v.is_number()) refuse_shape();
                const double t = v.get<double>();
                if (!(std::isfinite(t) && t > 0)) refuse("a sample of the run is not a positive number of nanoseconds");
                times.push_back(t);
            }
        }
    }
    return samples;
}

SetSweep sweep_from(const Json& j, const BandSettings& band) {
    SetSweep s;
    s.set = positive_int(j, "set");
    s.n = positive_int(j, "n");
    s.rounds = whole<int>(j, "rounds", 1, max_repeat);
    s.trials = whole<int>(j, "trials", 1, max_repeat);
    const Json& null = at(j, "null");
    s.distinct = get<std::string>(null, "source") == "exact";
    s.shuffles = whole<int>(null, "shuffles", 0, max_shuffles);
    if (null.contains("family_p")) {  // Runs saved before the null's family-wise p have none.
        s.family.p = get<double>(null, "family_p");
        if (!(s.family.p >= 0 && s.family.p <= 1)) refuse("\"family_p\" is not a share");
        s.family.shuffles = whole<int>(null, "family_shuffles", 1, max_shuffles);
        s.family.stopped = get<bool>(null, "family_stopped");
    }
    const Json& points = at(j, "points");
    if (!points.is_array()) refuse("\"points\" is not a list");
    if (points.size() > static_cast<std::size_t>(max_k_values)) refuse("a sweep of the run has too many ks");
    for (const Json& p : points) s.points.push_back(point_from(p, s.n));
    if (s.points.empty()) refuse("a sweep of the run has no k");
    for (std::size_t at_ = 1; at_ < s.points.size(); ++at_) {
        if (s.points[at_].k <= s.points[at_ - 1].k) refuse("the ks of a sweep of the run are not ascending");
    }
    s.least_work = least_work_point(s.points);
    s.fewest_comparisons = fewest_comparisons_point(s.points);
    const Json& every = at(j, "every_k");
    s.every_k = {positive_int(every, "least_work_k"), count(every, "least_work"),
                 positive_int(every, "fewest_comparisons_k"), count(every, "fewest_comparisons")};
    for (const Json& k : at(j, "kernels")) {
        const KernelSamples samples = samples_from(k, s.points.size());
        refuse_unsampled(samples, s.points);
        BandSettings mine = band;
        const std::optional<Statistic> statistic = statistic_named(get<std::string>(k, "statistic"));
        if (!statistic) refuse("the run names an unknown statistic");
        mine.statistic = *statistic;
        // A kernel, or the generic sort of another type ("generic (int64)").
        const std::string timed = get<std::string>(k, "kernel");
        const bool generic = timed.starts_with("generic");
        s.kernels.push_back(kernel_times_of(generic ? Kernel::plain : kernel_of(timed), s.n, s.points, samples, mine));
        if (generic) s.kernels.back().timed = timed;
    }
    return s;
}

// Checks each member by itself; nothing ties one to another, such as as_fast_from to as_fast_to.
SizePoint size_from(const Json& j) {
    SizePoint s;
    s.n = whole(j, "n", 1, max_generated_n);
    s.kernel = kernel_of(get<std::string>(j, "kernel"));
    s.least_work_k = positive_int(j, "least_work_k");
    s.least_work_total = count(j, "least_work_total");
    s.fastest_k = positive_int(j, "fastest_k");
    s.fastest_ns = get_number(j, "fastest_ns");
    s.band_from = positive_int(j, "as_fast_from");
    s.band_to = positive_int(j, "as_fast_to");
    s.band = get<std::string>(j, "as_fast");
    const std::string edge = get<std::string>(j, "fastest_edge");
    // Any text but "first" and "last" is read as inside.
    s.fastest_edge = edge == "first" ? Edge::first : edge == "last" ? Edge::last : Edge::inside;
    s.least_work_k_every = positive_int(j, "least_work_k_every");
    s.fewest_comparisons_k = positive_int(j, "fewest_comparisons_k");
    return s;
}

// Most levels of arrays and objects inside one another that a saved run
// may have: a run has seven.
constexpr int max_json_depth = 32;

// True when text nests arrays and objects deeper than max_json_depth
// (outside its strings), which no run does.
bool nests_too_deep(std::string_view text) {
    // A single pass over the text before parsing. It does not check that brackets match in kind or
    // number, which is left to the parser; it only bounds how deep dismantle will have to recurse.
    int depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\') {
                // Skips the character after a backslash, so that in "a\"[" the escaped quote does
                // not end the string and the bracket is not counted.
                ++i;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            // 32 levels open at once pass, and the 33rd is refused.
            if (++depth > max_json_depth) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

// Empties j, its children first, allocating nothing: nlohmann's destructor
// of an array or object with members allocates (it flattens them onto a
// vector), and a failed allocation there would end the process.
void dismantle(Json& j) noexcept {
    // Calls itself once per level of nesting, so its use of the stack is bounded by
    // nests_too_deep, which must have passed the text first. Numbers, strings and the like have no
    // children and are left alone.
    if (j.is_array()) {
        auto& array = j.get_ref<Json::array_t&>();
        while (!array.empty()) {
            // The child is emptied before it is removed, so the destructor that pop_back runs
            // finds no members to flatten.
            dismantle(array.back());
            array.pop_back();
        }
    } else if (j.is_object()) {
        auto& object = j.get_ref<Json::object_t&>();
        while (!object.empty()) {
            // object_t is a std::map here, and erasing at an iterator from it only frees a node.
            const auto last = std::prev(object.end());
            dismantle(last->second);
            object.erase(last);
        }
    }
}

// Holds a parsed document, dismantled when it goes, whatever ends it.
struct Document {
    Json json;
    Document() = default;
    // Not copyable: a second tree would have to be allocated, and the one in hand is the only one
    // needed.
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;
    ~Document() { dismantle(json); }
};

// The run in j, read and checked field by field.
SavedRun run_of(const Json& j) {
    // Compared as a string: nlohmann's comparison with a string makes a
    // value of it inside a noexcept function, where a failed allocation
    // would end the process.
    const auto names_the_schema = [&] {
        // Each test guards the next: at would throw for a missing member, and get_ref for one that
        // is not a string.
        return j.is_object() && j.contains("schema") && j.at("schema").is_string() &&
               j.at("schema").get_ref<const std::string&>() == run_schema;
    };
    if (!names_the_schema()) {
        refuse(std::string("not a saved run (its \"schema\" is not \"") + run_schema + "\")");
    }
    // Any whole number is let through here, so that a run of another version gets the message that
    // names both versions and not one about a range.
    const std::int64_t version = whole(j, "version", INT64_MIN, INT64_MAX);
    if (version != run_schema_version) {
        refuse("a run of schema version " + std::to_string(version) + ", and this reads version " +
               std::to_string(run_schema_version));
    }
    SavedRun run;
    // Read before the sweeps because its seed goes into the band settings below.
    run.provenance = provenance_from(at(j, "provenance"));
    const Json& settings = at(j, "settings");
    const std::optional<Statistic> statistic = statistic_named(get<std::string>(settings, "statistic"));
    if (!statistic) refuse("the run names an unknown statistic");
    run.statistic = *statistic;
    run.resamples = whole<int>(settings, "resamples", 1, max_resamples);
    run.repeat = whole<int>(settings, "repeat", 1, max_repeat);
    run.trials = whole<int>(settings, "trials", 1, max_repeat);
    run.shuffles = whole<int>(settings, "shuffles", 1, max_shuffles);
    // Made from the run's own settings, not from the program's current ones, so the bands are
    // recomputed under the conditions they were saved with.
    const BandSettings band{run.statistic, run.resamples, run.provenance.seed};
    for (const Json& sweep : at(j, "sweeps")) run.sweeps.push_back(sweep_from(sweep, band));
    for (const Json& size : at(j, "sizes")) run.sizes.push_back(size_from(size));
    return run;
}

}  // namespace

// Writes the whole run as one object with a line end after it. The members that run_of needs must
// all be here; what else is written is derived and is worked out afresh on loading. Raise
// run_schema_version when the meaning of a member changes, since that is what a reader checks
// before the rest.
std::string run_json(const SavedRun& run, const SweepAdvice& advice) {
    std::string out;
    Writer w(out);
    w.begin_object();
    w.member("schema", run_schema);
    w.member("version", run_schema_version);
    w.key("provenance");
    write_provenance(w, run.provenance);
    w.key("settings");
    w.begin_object();
    w.member("statistic", statistic_name(run.statistic));
    w.member("resamples", run.resamples);
    w.member("repeat", run.repeat);
    w.member("trials", run.trials);
    w.member("shuffles", run.shuffles);
    w.end_object();
    w.key("sweeps");
    w.begin_array();
    for (const SetSweep& sweep : run.sweeps) write_sweep(w, sweep, advice);
    w.end_array();
    w.key("sizes");
    w.begin_array();
    for (const SizePoint& s : run.sizes) write_size(w, s);
    w.end_array();
    w.end_object();
    out += '\n';
    return out;
}

// The cheap tests on the text come first, size and then depth, so that the parser and the
// recursive dismantling only meet input within bounds. Throws std::invalid_argument for text that
// is no saved run. The result owns its strings and numbers, so nothing in it refers to the
// document once that is gone.
SavedRun run_from_json(std::string_view text) {
    if (text.size() > static_cast<std::size_t>(max_saved_run_bytes)) {
        refuse("larger than a saved run may be (" + std::to_string(max_saved_run_bytes) + " bytes)");
    }
    // A byte order mark, which some editors put at the start, is dropped before the scan and the
    // parse.
    if (text.starts_with(utf8_bom)) text.remove_prefix(utf8_bom.size());
    if (nests_too_deep(text)) refuse("not a saved run (nested deeper than any run is)");
    Document document;
    try {
        // Parsed into the document itself, so that a tree left part built by
        // a failure is the document's to dismantle.
        nlohmann::detail::json_sax_dom_parser<Json> dom(document.json, true);
        Json::sax_parse(text.data(), text.data() + text.size(), &dom);
    } catch (const nlohmann::json::exception& e) {  // A syntax error, or a number past a double.
        refuse(std::string("not JSON: ") + e.what());
    }
    try {
        // The document outlives the call and is dismantled after the run is built, or while the
        // exception leaves.
        return run_of(document.json);
    } catch (const nlohmann::json::exception& e) {  // Anything the checks above did not foresee.
        refuse(std::string("not a saved run: ") + e.what());
    }
}

bool KernelChange::grew_more_than(double percent) const {
    // Needs both: a growth past the percentage and one beyond the noise. With percent 5 and an old
    // time of 100, a new time of 106 counts only if time_moved is set, and 105 does not count at
    // all.
    return time_moved && new_ns > old_ns * (1 + percent / 100);
}

bool RunComparison::moved() const {
    // Differences in the machine or in the ks swept do not count as a move.
    return std::any_of(changes.begin(), changes.end(), [](const KernelChange& c) { return c.k_moved || c.time_moved; });
}

namespace {

// The samples of a group of k in one trial of kt's (trial >= 0), or in
// every trial (trial < 0).
std::vector<double> group_samples(const SetSweep& sweep, const KernelTimes& kt, long long group, int trial) {
    std::vector<double> out;
    for (std::size_t t = 0; t < kt.samples.size(); ++t) {
        if (trial >= 0 && t != static_cast<std::size_t>(trial)) continue;
        for (std::size_t at = 0; at < sweep.points.size(); ++at) {
            if (sweep.points[at].group == group) out.insert(out.end(), kt.samples[t][at].begin(), kt.samples[t][at].end());
        }
    }
    return out;
}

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
    const std::vector<double> pooled = group_samples(sweep, kt, group, -1);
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
        const std::vector<double> samples = group_samples(sweep, kt, group, static_cast<int>(t));
        if (!samples.empty()) out.push_back(std::log(statistic_of(time_stats(samples), kt.statistic)));
    }
    return out;
}

// The 97.5% quantile of Student's t with df degrees of freedom (at least
// 1): a table to 30, then the Cornish-Fisher series.
double t_975(int df) {
    static constexpr double table[] = {12.706, 4.303, 3.182, 2.776, 2.571, 2.447, 2.365, 2.306, 2.262, 2.228,
                                       2.201,  2.179, 2.160, 2.145, 2.131, 2.120, 2.110, 2.101, 2.093, 2.086,
                                       2.080,  2.074, 2.069, 2.064, 2.060, 2.056, 2.052, 2.048, 2.045, 2.042};
    if (df <= 30) return table[df - 1];
    return 1.96 + 2.372 / df;
}

// The half-width of the 95% interval of the difference of two runs' log
// times, from the spread between the trials of both (a pooled variance):
// what makes one run's time differ from another's is what changes
// between processes and buffers, which the trials each take afresh, not
// the spread of one trial's samples. Below 0 with fewer than three trials
// between the two runs (no spread to pool).
double log_noise(const std::vector<double>& a, const std::vector<double>& b) {
    const int df = static_cast<int>(a.size() + b.size()) - 2;
    if (a.empty() || b.empty() || df < 1) return -1;
    double squares = 0;
    for (const auto* logs : {&a, &b}) {
        double mean = 0;
        for (const double v : *logs) mean += v / static_cast<double>(logs->size());
        for (const double v : *logs) squares += (v - mean) * (v - mean);
    }
    const double variance = squares / df;
    return t_975(df) * std::sqrt(variance * (1.0 / static_cast<double>(a.size()) + 1.0 / static_cast<double>(b.size())));
}

// The half-width of the log-time interval of one trial each: the notch of
// each run's pooled samples (1.58 IQR / sqrt(samples)), as a share of its median.
double log_notch(const std::vector<double>& samples) {
    if (samples.empty()) return 0;
    const TimeStats stats = time_stats(samples);
    return 1.58 * (stats.q3 - stats.q1) / std::sqrt(static_cast<double>(samples.size())) / stats.median;
}

// True when the band of times marks a point of the group of k: never when
// the sweep timed no k of that group (a k past the ks it swept).
bool in_band(const SetSweep& sweep, const KernelTimes& kt, int k) {
    // Goes by group and not by k itself, so a k that the sweep did not time still counts when
    // another k of its group was timed and is in the band.
    const long long group = split_groups(sweep.n, {k}).front();
    for (std::size_t at = 0; at < sweep.points.size(); ++at) {
        if (sweep.points[at].group == group && kt.as_fast[at]) return true;
    }
    return false;
}

// The ks of a sweep, as the texts name them: "k 1-128", "k 5, 32".
std::string swept_ks(const SetSweep& sweep) { return ks_text(sweep.points, 0, sweep.points.size() - 1); }

bool same_ks(const SetSweep& a, const SetSweep& b) {
    // Given both ends of each range, std::equal also finds lists of different lengths unequal.
    return std::equal(a.points.begin(), a.points.end(), b.points.begin(), b.points.end(),
                      [](const SweepPoint& x, const SweepPoint& y) { return x.k == y.k; });
}

std::string data_text(const DataSource& d) {
    switch (d.kind) {
        // The first 12 digits are enough for a person to tell two files apart; same_data compares
        // the digests in full.
        case DataSource::Kind::file: return d.file + " (SHA-256 " + d.sha256.substr(0, 12) + "...)";
        case DataSource::Kind::values: return std::to_string(d.bytes / 4) + " values (SHA-256 " + d.sha256.substr(0, 12) + "...)";
        case DataSource::Kind::generated:
            return std::string(shape_name(d.shape)) + " " + std::to_string(d.n) + ", seed " + std::to_string(d.seed);
    }
    return "";
}

// The data of a and b, the same but for the file's name.
bool same_data(const DataSource& a, const DataSource& b) {
    // The values themselves, where both runs keep their digest: a file
    // and a call of the same values are the same data.
    if (!a.values_sha256.empty() && !b.values_sha256.empty()) return a.values_sha256 == b.values_sha256;
    // Without both digests of the values, a file and a call are never matched, even if they hold
    // the same numbers, because their other members describe different things.
    if (a.kind != b.kind) return false;
    if (a.kind == DataSource::Kind::generated) return a == b;
    return a.sha256 == b.sha256 && a.bytes == b.bytes;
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
    c.log_noise = log_noise(trial_logs(old_sweep, was, old_group), trial_logs(new_sweep, now, new_group));
    c.trial_noise = c.log_noise >= 0;
    if (!c.trial_noise) {
        c.log_noise = log_notch(group_samples(old_sweep, was, old_group, -1)) +
                      log_notch(group_samples(new_sweep, now, new_group, -1));
    }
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

}  // namespace

namespace {

// Why two runs cannot be compared set by set, whatever their sets hold.
std::optional<Refusal> refuse_runs(const SavedRun& old, const SavedRun& now, bool anyway) {
    // Three refusals hold even with anyway: size sweeps, another number of sets, and sets of
    // different sizes. It waives only the tests for the same data and the same kernels.
    if (!old.sizes.empty() || !now.sizes.empty()) {
        return Refusal("a size sweep is compared by its rows, not by this: compare sweeps of one set");
    }
    if (!anyway && !same_data(old.provenance.data, now.provenance.data)) {
        return Refusal("the runs sorted other data (" + data_text(old.provenance.data) + " against " +
                       data_text(now.provenance.data) + ")");
    }
    if (!anyway && old.provenance.kernels != now.provenance.kernels) return Refusal("the runs timed other kernels");
    // compare_runs pairs the sets by position, so their numbers must agree before the loop below
    // indexes both lists.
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

// Frequencies this far apart (a share of the old) differ: past a CPU's own
// steps within one run.
constexpr double frequency_tolerance = 0.05;

// How the machine states a and b (old and new) differ, a sentence each;
// what either run did not record is not compared.
std::vector<std::string> machine_differences(const MachineState& a, const MachineState& b) {
    std::vector<std::string> out;
    const auto mhz = [](double v) { return std::to_string(std::lround(v)) + " MHz"; };
    const auto apart = [](const std::optional<double>& x, const std::optional<double>& y) {
        // False when either is unset. With an old frequency of 3000 MHz the margin is 150, so 3150
        // is not apart and 3160 is.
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
        // Not recorded is treated as not shared.
        if (!state->cpus_shared.value_or(false)) continue;
        std::string said = std::string("the ") + run + " run shared its CPUs with other work";
        if (state->load_avg && state->load_avg_end) {  // A saved run may say so without its loads.
            char load[64];
            // The larger one-minute load, the same figure that end_machine_state holds against the
            // cores.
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

// Once the runs pass refuse_runs, sets are paired by position and kernels by name. A refusal
// leaves changes empty, so a caller should look at refusal first.
RunComparison compare_runs(const SavedRun& old, const SavedRun& now, bool anyway) {
    RunComparison out;
    out.refusal = refuse_runs(old, now, anyway);
    if (out.refusal) return out;
    out.machine_differences = machine_differences(old.provenance.machine, now.provenance.machine);
    for (std::size_t s = 0; s < old.sweeps.size(); ++s) {
        const SetSweep& a = old.sweeps[s];
        const SetSweep& b = now.sweeps[s];
        for (const KernelTimes& now_times : b.kernels) {
            const auto was = std::find_if(a.kernels.begin(), a.kernels.end(),
                                          [&](const KernelTimes& kt) { return timed_name(kt) == timed_name(now_times); });
            // A kernel that only one of the runs timed is passed over without a word; this arises
            // when anyway has waived the test for the same kernels.
            if (was != a.kernels.end()) out.changes.push_back(change_of(a, *was, b, now_times));
        }
    }
    // With nothing to compare, an empty list of changes would read as "nothing moved", so it is
    // made a refusal.
    if (out.changes.empty()) out.refusal = Refusal("the runs timed no kernel in common");
    return out;
}

}  // namespace setsort

// A saved run read back from its JSON: every field checked against its
// rule (RunFields.h), every answer drawn again from the samples.
#include <climits>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "JsonDocument.h"
#include "RunFields.h"
#include "setsort/analysis/Expected.h"
#include "setsort/analysis/Limits.h"
#include "setsort/analysis/Sizes.h"
#include "setsort/analysis/Sweep.h"
#include "setsort/runs/SavedRun.h"

namespace setsort {

namespace {

namespace names = run_fields::names;

[[noreturn]] void refuse(const std::string& why) { throw std::invalid_argument(why); }

std::string quoted(const char* name) { return std::string("\"") + name + "\""; }

bool has(const Json& j, const char* name) { return j.is_object() && j.contains(name); }

// True when j has the member name, and it is not null.
bool has_value(const Json& j, const char* name) { return has(j, name) && !j.at(name).is_null(); }

// The member name of j, which must be there.
const Json& at(const Json& j, const char* name) {
    if (!has(j, name)) refuse("the run lacks " + quoted(name));
    return j.at(name);
}

// The member name of j as a T: a string, a list of strings, a bool, a double.
template <class T>
T get(const Json& j, const char* name) {
    try {
        return at(j, name).get<T>();
    } catch (const Json::exception&) {
        refuse(quoted(name) + " is not of its type");
    }
}

// The member name of j, a whole number within rule (not a fraction, nor a
// number past either end, which a narrower type would cut).
template <class Int = std::int64_t>
Int whole(const Json& j, const char* name, run_fields::Whole rule) {
    const Json& v = at(j, name);
    const auto outside = [&](const std::string& value) {
        refuse(quoted(name) + " is " + value + ", outside " + std::to_string(rule.low) + " to " +
               std::to_string(rule.high));
    };
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(rule.high) || static_cast<std::int64_t>(u) < rule.low) {
            outside(std::to_string(u));
        }
        return static_cast<Int>(u);
    }
    if (!v.is_number_integer()) refuse(quoted(name) + " is not a whole number");
    const auto s = v.get<std::int64_t>();
    if (s < rule.low || s > rule.high) outside(std::to_string(s));
    return static_cast<Int>(s);
}

// A double that may be null (NaN).
double number(const Json& j, const char* name) {
    const Json& v = at(j, name);
    if (v.is_null()) return std::nan("");
    if (!v.is_number()) refuse(quoted(name) + " is not a number");
    return v.get<double>();
}

// A number that may be null (unset), or absent.
std::optional<double> optional_number(const Json& j, const char* name) {
    if (!has_value(j, name)) return std::nullopt;
    const double v = number(j, name);
    if (!std::isfinite(v) || v < 0) refuse(quoted(name) + " is not a number of 0 or more");
    return v;
}

// Three load averages, or null, or absent.
std::optional<std::array<double, 3>> loads(const Json& j, const char* name) {
    if (!has_value(j, name)) return std::nullopt;
    const Json& list = j.at(name);
    if (!list.is_array() || list.size() != 3) refuse(quoted(name) + " is not three load averages");
    std::array<double, 3> load{};
    for (std::size_t i = 0; i < 3; ++i) {
        if (!list[i].is_number() || !(list[i].get<double>() >= 0)) refuse(quoted(name) + " is not three load averages");
        load[i] = list[i].get<double>();
    }
    return load;
}

template <class Record>
Record record_of(const Json& j);

// Reads each field of a record from the object j by its rule.
struct FieldReader {
    const Json& j;

    template <class Member, class Rule>
    void operator()(const char* name, Member&& member, const Rule& rule) const {
        using namespace run_fields;
        using T = std::remove_cvref_t<Member>;
        if constexpr (std::is_same_v<Rule, Derived>) {
            return;  // Drawn again from the rest.
        } else if constexpr (std::is_same_v<Rule, Whole>) {
            member = whole<T>(j, name, rule);
        } else if constexpr (std::is_same_v<Rule, Text>) {
            member = get<std::string>(j, name);
        } else if constexpr (std::is_same_v<Rule, TextOrNull> || std::is_same_v<Rule, TextIfAny>) {
            member = has_value(j, name) ? get<std::string>(j, name) : std::string();
        } else if constexpr (std::is_same_v<Rule, TypeName>) {
            member = get<std::string>(j, name);
            if (!value_type_named(member)) refuse("the run names an unknown value type \"" + member + "\"");
        } else if constexpr (std::is_same_v<Rule, Texts>) {
            member = get<std::vector<std::string>>(j, name);
        } else if constexpr (std::is_same_v<Rule, Number>) {
            member = number(j, name);
        } else if constexpr (std::is_same_v<Rule, Percent>) {
            member = number(j, name);
            if (!(member >= 0 && member <= 100)) refuse(quoted(name) + " is not a percentage from 0 to 100");
        } else if constexpr (std::is_same_v<Rule, OptionalNumber>) {
            member = optional_number(j, name);
        } else if constexpr (std::is_same_v<Rule, Flag>) {
            member = get<bool>(j, name);
        } else if constexpr (std::is_same_v<Rule, OptionalFlag>) {
            member = has_value(j, name) ? std::optional<bool>(get<bool>(j, name)) : std::nullopt;
        } else if constexpr (std::is_same_v<Rule, Loads>) {
            member = loads(j, name);
        } else if constexpr (std::is_same_v<Rule, Record>) {
            if (!rule.optional || has(j, name)) member = record_of<T>(at(j, name));
        } else if constexpr (std::is_same_v<Rule, Records>) {
            read_records(name, member, rule);
        } else {
            const std::string text = get<std::string>(j, name);
            const auto named = rule.named(text);
            if (!named) refuse(std::string(rule.unknown) + " \"" + text + "\"");
            member = *named;
        }
    }

    template <class List>
    void read_records(const char* name, List& list, run_fields::Records rule) const {
        if (!has(j, name)) return;
        const Json& records = j.at(name);
        if (!records.is_array() || records.size() > rule.most) refuse(quoted(name) + " is not a list of its records");
        for (const Json& r : records) list.push_back(record_of<typename List::value_type>(r));
    }
};

template <class Record>
Record record_of(const Json& j) {
    Record record;
    run_fields::fields(record, FieldReader{j});
    return record;
}

// A point's bounds: those of n distinct values at k, a function of n and k
// drawn again (runs saved without them load), unless the run found the
// exact bounds of its repeated values, which must lie within those.
CountBounds bounds_from(const Json& point, long long n, int k) {
    CountBounds b = count_bounds(n, k);
    if (!has(point, names::bounds) || !has(at(point, names::bounds), names::bounds_for)) return b;
    const Json& j = at(point, names::bounds);
    const std::string of = get<std::string>(j, names::bounds_for);
    if (of == bounds_of_name(BoundsOf::distinct)) return b;
    if (of == bounds_of_name(BoundsOf::distinct_only)) {
        b.of = BoundsOf::distinct_only;
        return b;
    }
    if (of != bounds_of_name(BoundsOf::these_values)) refuse("the run's bounds are for \"" + of + "\", which no run names");
    const CountBounds outer = b;
    b.of = BoundsOf::these_values;
    b.best_merge_comparisons = whole(j, "best_merge_comparisons", {outer.best_merge_comparisons, outer.worst_merge_comparisons});
    b.worst_merge_comparisons = whole(j, "worst_merge_comparisons", {b.best_merge_comparisons, outer.worst_merge_comparisons});
    b.best_insertion_shifts = whole(j, "best_insertion_shifts", {outer.best_insertion_shifts, outer.worst_insertion_shifts});
    b.worst_insertion_shifts = whole(j, "worst_insertion_shifts", {b.best_insertion_shifts, outer.worst_insertion_shifts});
    return b;
}

// A point of a sweep of n values.
SweepPoint point_from(const Json& j, long long n) {
    SweepPoint p;
    p.k = whole<int>(j, names::k, run_fields::positive);
    p.group = whole(j, names::group, {0, INT64_MAX});
    p.group_last_k = group_last_k(n, p.group);  // A function of n and the group: drawn again, as the bounds are.
    p.leaves = whole(j, names::leaves, {0, INT_MAX});
    p.bounds = bounds_from(j, n, p.k);
    p.merge_comparisons = whole(j, names::merge_comparisons, run_fields::count);
    p.insertion_shifts = whole(j, names::insertion_shifts, run_fields::count);
    p.insertion_comparisons = whole(j, names::insertion_comparisons, run_fields::count);
    const Json& e = at(j, names::expected);
    p.expected.merge_comparisons = number(e, names::merge_comparisons);
    p.expected.insertion_shifts = number(e, names::insertion_shifts);
    p.expected_insertion_comparisons = number(e, names::insertion_comparisons);
    const Json& sd = at(j, names::sd);
    p.sd.merge_comparisons = number(sd, names::merge_comparisons);
    p.sd.insertion_shifts = number(sd, names::insertion_shifts);
    p.total_sd = number(sd, names::total);
    p.sd_insertion_comparisons = number(sd, names::insertion_comparisons);
    p.sd_key_comparisons = number(sd, names::key_comparisons);
    const Json& d = at(j, names::deviation);
    if (!d.is_null()) {
        p.deviation.defined = true;
        p.deviation.z = number(d, names::z);
        p.deviation.p = number(d, names::p);
        p.deviation.p_resolution = number(d, names::p_resolution);
    }
    return p;
}

// Refuses samples with a trial of none, or a group of k with none in any
// trial.
void refuse_unsampled(const KernelSamples& samples, const std::vector<SweepPoint>& points) {
    std::vector<long long> groups;
    for (const SweepPoint& p : points) groups.push_back(p.group);
    const Unsampled lack = unsampled(samples, groups);
    if (lack == Unsampled::trial) refuse("a trial of the run has no sample");
    if (lack == Unsampled::group) refuse("a group of k of the run has no sample in any trial");
}

// One trial's samples per k, in nanoseconds, each positive and finite;
// per_k counts them, at most max_repeat per k over the trials (as a run
// takes them).
std::vector<std::vector<double>> trial_from(const Json& trial, std::vector<std::size_t>& per_k) {
    const auto refuse_shape = [] { refuse("\"samples_ns\" is not a list of trials of lists of samples per k"); };
    if (!trial.is_array()) refuse_shape();
    if (trial.size() != per_k.size()) refuse("a trial of the run has not one list of samples per k");
    std::vector<std::vector<double>> mine;
    for (std::size_t at = 0; at < per_k.size(); ++at) {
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
    return mine;
}

// A kernel's samples: per trial, per k, nanoseconds.
KernelSamples samples_from(const Json& k, std::size_t points) {
    const Json& list = at(k, names::samples_ns);
    if (!list.is_array() || list.empty()) refuse("a kernel of the run has no trial");
    if (list.size() > static_cast<std::size_t>(max_repeat)) refuse("a kernel of the run has more trials than samples");
    std::vector<std::size_t> per_k(points, 0);
    KernelSamples samples;
    for (const Json& trial : list) samples.push_back(trial_from(trial, per_k));
    return samples;
}

// A kernel's times, judged again from its samples by band (and the
// statistic it names).
KernelTimes kernel_from(const Json& k, const SetSweep& s, BandSettings band) {
    const KernelSamples samples = samples_from(k, s.points.size());
    refuse_unsampled(samples, s.points);
    const std::optional<Statistic> statistic = statistic_named(get<std::string>(k, names::statistic));
    if (!statistic) refuse("the run names an unknown statistic");
    band.statistic = *statistic;
    // A kernel, or the generic sort of another type ("generic (int64)").
    const std::string timed = get<std::string>(k, names::kernel);
    const bool generic = timed.starts_with("generic");
    std::optional<Kernel> kernel = generic ? Kernel::plain : kernel_named(timed);
    if (!kernel) refuse("the run names an unknown kernel \"" + timed + "\"");
    // Runs saved before the AVX-512 kernel's leaves of 128 name no
    // register_leaf_values: their kernels sorted leaves of up to 64 in
    // registers.
    constexpr long long leaf_values_before = 64;
    long long leaf_values = 0;
    if (cost_model_of(*kernel) == CostModel::registers) {
        const Json& fit = k.at("fit");
        leaf_values = has(fit, "register_leaf_values") ? whole<long long>(fit, "register_leaf_values", {1, 1 << 20})
                                                       : leaf_values_before;
    }
    KernelTimes times = kernel_times_of(*kernel, s.n, s.points, samples, band, std::nullopt, leaf_values);
    if (generic) times.timed = timed;
    if (has(k, "build")) times.build = get<std::string>(k, "build");
    return times;
}

// The null's numbers that a sweep keeps: where it came from, and the
// family-wise p when it was found.
void null_from(const Json& null, SetSweep& s) {
    s.distinct = get<std::string>(null, names::source) == "exact";
    s.shuffles = whole<int>(null, names::shuffles, {0, max_shuffles});
    if (!has(null, names::family_p)) return;  // Runs saved before the null's family-wise p have none.
    const double p = get<double>(null, names::family_p);
    if (!(p >= 0 && p <= 1)) refuse("\"family_p\" is not a share");
    s.family.p = p;
    s.family.shuffles = whole<int>(null, names::family_shuffles, {1, max_shuffles});
    s.family.stopped = get<bool>(null, names::family_stopped);
    s.family.stopped_far = has(null, names::family_stopped_far) && get<bool>(null, names::family_stopped_far);
}

// Refuses points whose group, leaves or counts no sort of n values at
// their k gives: a group is what n and k make it (the comparison pools
// samples by group), and every count lies within its bounds over every
// order.
void refuse_points_unlike_n(const std::vector<SweepPoint>& points, long long n) {
    std::vector<int> ks;
    for (const SweepPoint& p : points) ks.push_back(p.k);
    const std::vector<long long> groups = split_groups(n, ks);
    for (std::size_t at_ = 0; at_ < points.size(); ++at_) {
        const SweepPoint& p = points[at_];
        const std::string where = "k = " + std::to_string(p.k) + " of " + std::to_string(n) + " values";
        if (p.group != groups[at_]) {
            refuse("the run puts " + where + " in group " + std::to_string(p.group) + ", but it sorts as group " +
                   std::to_string(groups[at_]));
        }
        if (p.leaves != leaf_count(n, p.k)) {
            refuse("the run gives " + where + " " + std::to_string(p.leaves) + " leaves, but it makes " +
                   std::to_string(leaf_count(n, p.k)));
        }
        const CountBounds& b = p.bounds;
        if (p.merge_comparisons < b.best_merge_comparisons || p.merge_comparisons > b.worst_merge_comparisons ||
            p.insertion_shifts < b.best_insertion_shifts || p.insertion_shifts > b.worst_insertion_shifts) {
            refuse("the run's counts at " + where + " lie outside what any order of them makes");
        }
        const SweepPoint* before = at_ > 0 ? &points[at_ - 1] : nullptr;
        if (before && before->group == p.group &&
            (before->merge_comparisons != p.merge_comparisons || before->insertion_shifts != p.insertion_shifts ||
             before->insertion_comparisons != p.insertion_comparisons)) {
            refuse("the run counts " + where + " otherwise than k = " + std::to_string(before->k) +
                   ", which sorts alike");
        }
    }
}

// Where a sweep's walk stopped (runs saved before it kept none: not walked).
RangeWalk walk_from(const Json& sweep) {
    RangeWalk walk;
    if (!has(sweep, names::walk) || at(sweep, names::walk).is_null()) return walk;
    const Json& j = at(sweep, names::walk);
    walk.walked = true;
    walk.turned = get<bool>(j, "turned");
    walk.last_k = whole<int>(j, "last_k", run_fields::positive);
    walk.past_merge_sort = get<bool>(j, "past_merge_sort");
    if (const Json& o = at(j, "out_of_reach"); !o.is_null()) {
        walk.out_of_reach = GroupOutOfReach{whole<int>(o, names::k, run_fields::positive),
                                            whole(o, "shifts", run_fields::count), number(o, "at_least_ns"),
                                            number(o, "limit_ns")};
    }
    return walk;
}

// The points of a sweep: at least one, of ascending ks.
std::vector<SweepPoint> points_from(const Json& j, long long n) {
    const Json& list = at(j, names::points);
    if (!list.is_array()) refuse("\"points\" is not a list");
    if (list.size() > static_cast<std::size_t>(max_k_values)) refuse("a sweep of the run has too many ks");
    std::vector<SweepPoint> points;
    for (const Json& p : list) points.push_back(point_from(p, n));
    if (points.empty()) refuse("a sweep of the run has no k");
    for (std::size_t at_ = 1; at_ < points.size(); ++at_) {
        if (points[at_].k <= points[at_ - 1].k) refuse("the ks of a sweep of the run are not ascending");
    }
    refuse_points_unlike_n(points, n);
    return points;
}

SetSweep sweep_from(const Json& j, const BandSettings& band) {
    SetSweep s;
    s.set = whole<int>(j, names::set, run_fields::positive);
    s.n = whole<int>(j, names::n, run_fields::positive);
    s.rounds = whole<int>(j, names::rounds, {1, max_repeat});
    s.trials = whole<int>(j, names::trials, {1, max_repeat});
    null_from(at(j, names::null), s);
    if (has(j, names::reference_k) && !at(j, names::reference_k).is_null()) {  // Runs saved before it lack it.
        s.reference_k = whole<int>(j, names::reference_k, run_fields::positive);
    }
    s.points = points_from(j, s.n);
    s.walk = walk_from(j);
    if (s.walk.walked && s.walk.last_k != s.points.back().k) refuse("the run's walk ends at another k than its points");
    for (SweepPoint& p : s.points) {  // Runs saved before the bounds said what they are for.
        if (!s.distinct && p.bounds.of == BoundsOf::distinct) p.bounds.of = BoundsOf::distinct_only;
    }
    s.least_work = least_work_point(s.points);
    s.fewest_comparisons = fewest_comparisons_point(s.points);
    s.every_k = record_of<BestOverEveryK>(at(j, names::every_k));
    for (const Json& k : at(j, names::kernels)) s.kernels.push_back(kernel_from(k, s, band));
    return s;
}

// True when j's schema is the saved run's. Compared as a string: nlohmann's
// comparison with a string makes a value of it inside a noexcept function,
// where a failed allocation would end the process.
bool names_the_schema(const Json& j) {
    return has(j, names::schema) && j.at(names::schema).is_string() &&
           j.at(names::schema).get_ref<const std::string&>() == run_schema;
}

// The run in j, read and checked field by field.
SavedRun run_of(const Json& j) {
    if (!names_the_schema(j)) refuse(std::string("not a saved run (its \"schema\" is not \"") + run_schema + "\")");
    const std::int64_t version = whole(j, names::version, {INT64_MIN, INT64_MAX});
    if (version != run_schema_version) {
        refuse("a run of schema version " + std::to_string(version) + ", and this reads version " +
               std::to_string(run_schema_version));
    }
    SavedRun run;
    run.provenance = record_of<Provenance>(at(j, names::provenance));
    run_fields::settings_fields(run, FieldReader{at(j, names::settings)});
    const BandSettings band{run.statistic, run.resamples, run.provenance.seed};
    for (const Json& sweep : at(j, names::sweeps)) run.sweeps.push_back(sweep_from(sweep, band));
    // What was timed, as the sweeps name it (runs saved before named the
    // int kernel asked for beside a generic sort).
    if (!run.sweeps.empty()) run.provenance.kernels = timed_kernels(run.sweeps);
    const Json& sizes = at(j, names::sizes);
    if (!sizes.is_array()) refuse("\"sizes\" is not a list");
    if (!sizes.empty() && !run.sweeps.empty()) {  // Drawn again from the sweeps of each size, as the text is.
        for (const SetSweep& sweep : run.sweeps) {
            for (const SizePoint& row : size_points(sweep)) run.sizes.push_back(row);
        }
    } else {
        for (const Json& size : sizes) run.sizes.push_back(record_of<SizePoint>(size));
    }
    return run;
}

}  // namespace

SavedRun run_from_json(std::string_view text) {
    if (text.size() > static_cast<std::size_t>(max_saved_run_bytes)) {
        refuse("larger than a saved run may be (" + std::to_string(max_saved_run_bytes) + " bytes)");
    }
    if (text.starts_with(utf8_bom)) text.remove_prefix(utf8_bom.size());
    std::optional<JsonDocument> document;
    try {
        document.emplace(text, max_saved_run_values);
    } catch (const std::invalid_argument& e) {
        const std::string why = e.what();
        if (why.starts_with("holds more values")) {
            refuse("not a saved run (it holds more than " + std::to_string(max_saved_run_values) +
                   " values, more than any run may)");
        }
        refuse(why.starts_with("not JSON") ? why : "not a saved run (" + why + ")");
    }
    try {
        return run_of(document->root());
    } catch (const Json::exception& e) {  // Anything the checks above did not foresee.
        refuse(std::string("not a saved run: ") + e.what());
    }
}

}  // namespace setsort

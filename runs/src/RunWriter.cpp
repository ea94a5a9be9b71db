// A run of sweeps written as JSON: its records by their fields
// (RunFields.h), its sweeps with every sample and every answer.
#include <string>
#include <type_traits>
#include <vector>

#include "JsonWriter.h"
#include "RunFields.h"
#include "setsort/analysis/Speedup.h"
#include "setsort/analysis/SweepText.h"
#include "setsort/runs/SavedRun.h"

namespace setsort {

namespace {

namespace names = run_fields::names;
using json_out::Writer;

// Declared ahead because the three writers below call one another: write_value passes a record to
// write_record, which visits its fields with FieldWriter, which comes back to write_value for each
// field with no rule of its own. Records nested in records are written by that recursion.
template <class Value>
void write_value(Writer& w, const Value& v);

// Writes one field of a record by its rule.
struct FieldWriter {
    // Held by reference, so the const call operator can still write and a temporary FieldWriter
    // adds to the same document.
    Writer& w;

    template <class Value, class Rule>
    void operator()(const char* name, const Value& value, const Rule& rule) const {
        // The return has to come before the key is written: an empty text leaves no trace in the
        // object, whereas a key already written would need a value after it.
        if constexpr (std::is_same_v<Rule, run_fields::TextIfAny>) {
            if (value.empty()) return;
        }
        w.key(name);
        // A rule that can name the value wins over the value's type, so the document holds the
        // name instead of the stored value.
        if constexpr (requires { rule.name(value); }) {
            w.value(rule.name(value));
        } else if constexpr (std::is_same_v<Rule, run_fields::TextOrNull>) {
            // Unlike TextIfAny, this rule keeps the key for an empty text, so a reader finds the
            // member with null.
            if (value.empty()) {
                w.null();
            } else {
                w.value(value);
            }
        } else {
            // The remaining rules say nothing about the form, and the value's type decides it.
            write_value(w, value);
        }
    }
};

// A record as an object of its fields.
template <class Record>
void write_record(Writer& w, const Record& record) {
    w.begin_object();
    // The field list lives in run_fields::fields, which hands over names, values and rules; a
    // field added there needs no change here unless its type or rule needs a new form.
    run_fields::fields(record, FieldWriter{w});
    w.end_object();
}

// A value by its type: an unset optional as null, three loads as a list, a
// list of strings or of records, a record, or a scalar.
template <class Value>
void write_value(Writer& w, const Value& v) {
    // Optionals are tested first because they are classes too and would otherwise be taken for
    // records. The value inside goes through write_value again, so an optional may hold a scalar,
    // a list or a record.
    if constexpr (requires { v.has_value(); }) {
        if (!v) {
            w.null();
        } else {
            write_value(w, *v);
        }
    } else if constexpr (std::is_same_v<Value, std::array<double, 3>>) {
        // The array of loads must be caught before the general list branch, which would treat each
        // double as a record. It is copied because the writer is given a vector here.
        w.array(std::vector<double>(v.begin(), v.end()));
    } else if constexpr (std::is_same_v<Value, std::vector<std::string>>) {
        w.array(v);
    } else if constexpr (requires { v.begin(); } && !std::is_same_v<Value, std::string>) {
        // What is left with a begin() is a list of records; std::string has one as well, hence its
        // exclusion in the condition. An empty list gives an empty array, not null.
        w.begin_array();
        for (const auto& record : v) write_record(w, record);
        w.end_array();
    } else if constexpr (std::is_class_v<Value> && !std::is_same_v<Value, std::string>) {
        write_record(w, v);
    } else {
        // Numbers, flags and strings end here, strings because both class branches above exclude
        // them.
        w.value(v);
    }
}

// {"merge_comparisons": ..., ...} of one of a point's expected or sd.
void write_counts(Writer& w, double merges, double shifts, double total, double insertions, double keys) {
    // All five numbers are doubles, so the compiler does not notice two swapped arguments; callers
    // must keep the order of the parameters.
    w.begin_object();
    w.member(names::merge_comparisons, merges);
    w.member(names::insertion_shifts, shifts);
    w.member(names::total, total);
    w.member(names::insertion_comparisons, insertions);
    w.member(names::key_comparisons, keys);
    w.end_object();
}

void write_bounds(Writer& w, const CountBounds& b) {
    w.begin_object();
    w.member("best_merge_comparisons", b.best_merge_comparisons);
    w.member("worst_merge_comparisons", b.worst_merge_comparisons);
    w.member("best_insertion_shifts", b.best_insertion_shifts);
    w.member("worst_insertion_shifts", b.worst_insertion_shifts);
    w.member(names::bounds_for, bounds_of_name(b.of));
    w.end_object();
}

void write_deviation(Writer& w, const Deviation& d) {
    // An undefined deviation becomes a single null in place of the object, so its z and p are
    // never written as if they meant something.
    if (!d.defined) {
        w.null();
        return;
    }
    w.begin_object();
    w.member(names::z, d.z);
    w.member(names::p, d.p);
    w.member(names::p_resolution, d.p_resolution);
    w.end_object();
}

void write_point(Writer& w, const SweepPoint& p) {
    w.begin_object();
    w.member(names::k, p.k);
    w.member(names::group, p.group);
    w.member(names::group_last_k, p.group_last_k);
    w.member(names::leaves, p.leaves);
    w.key(names::bounds);
    write_bounds(w, p.bounds);
    w.member(names::merge_comparisons, p.merge_comparisons);
    w.member(names::insertion_shifts, p.insertion_shifts);
    w.member(names::total, p.total());
    w.member(names::insertion_comparisons, p.insertion_comparisons);
    w.member(names::key_comparisons, p.key_comparisons());
    w.key(names::expected);
    write_counts(w, p.expected.merge_comparisons, p.expected.insertion_shifts, p.expected_total(),
                 p.expected_insertion_comparisons, p.expected_key_comparisons());
    w.key(names::sd);
    // The sds of the sums are values of their own, not added up here, because standard deviations
    // do not add: independent counts with sds 3 and 4 have a sum with sd 5, not 7.
    write_counts(w, p.sd.merge_comparisons, p.sd.insertion_shifts, p.total_sd, p.sd_insertion_comparisons,
                 p.sd_key_comparisons);
    w.key(names::deviation);
    write_deviation(w, p.deviation);
    w.end_object();
}

// [[first k, last k], ...] of the runs of a band.
void write_runs(Writer& w, const std::vector<SweepPoint>& points, const std::vector<bool>& marked) {
    w.begin_array();
    // The runs are pairs of indices into points, both ends included, and are turned into ks here.
    // With ks 2, 4, 8, 16 and marks on the middle two, the output is [[4, 8]]. The marks must
    // therefore be in the order of points, one for each.
    for (const auto& [first, last] : band_runs(marked)) w.array(std::vector<int>{points[first].k, points[last].k});
    w.end_array();
}

// {"from": k, "to": k, name: v} per group of groups.
template <class Groups, class Value>
void write_groups(Writer& w, const SetSweep& sweep, const Groups& groups, const char* name, Value value) {
    w.begin_array();
    // A group's first and last are indices into sweep.points, not ks. The callable picks the one
    // number that differs between the kinds of group, so trial wins and bootstrap shares have the
    // same layout.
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
    // The key is written either way, so a missing cost reads as null and the set of members does
    // not depend on the fit; v is ignored when has is false.
    w.key(name);
    if (has) {
        w.value(v);
    } else {
        w.null();
    }
}

void write_fit(Writer& w, const SetSweep& sweep, const CostFit& f) {
    w.begin_object();
    w.member("status", fit_status_name(f.status));
    w.member("reason", f.reason);
    w.member("groups", f.groups);
    // Each model's own costs; the other model's are null.
    const bool counts = f.has_costs() && f.model == CostModel::counts;
    // At most one of the two flags is true, and neither is when the fit has no costs. A counts fit
    // with costs thus gives a number for ns_per_comparison and null for ns_per_move, while
    // ns_per_leaf and r_squared are numbers under both models.
    const bool registers = f.has_costs() && f.model == CostModel::registers;
    write_cost(w, "ns_per_comparison", counts, f.ns_per_comparison);
    write_cost(w, "ns_per_shift", counts, f.ns_per_shift);
    write_cost(w, "ns_per_leaf", f.has_costs(), f.ns_per_leaf);
    write_cost(w, "r_squared", f.has_costs(), f.r_squared);
    w.key("predicted_k");
    // predicted_fastest is an index into the sweep's points and is read only once the fit is known
    // to have succeeded.
    if (f.fitted()) {
        w.value(sweep.points[f.predicted_fastest].k);
    } else {
        w.null();
    }
    w.member("model", cost_model_name(f.model));
    write_cost(w, "ns_per_move", registers, f.ns_per_move);
    write_cost(w, "ns_per_leaf_step", registers, f.ns_per_leaf_step);
    // These last three costs need more than the register model: each has its own flag telling
    // whether the fit priced it, and is null without it.
    write_cost(w, "ns_per_scanned_value", registers && f.scanned_value_priced, f.ns_per_scanned_value);
    write_cost(w, "ns_per_scan_step", registers && f.scan_priced, f.ns_per_scan_step);
    write_cost(w, "ns_per_leaf_sorted", registers && f.leaf_sorted_priced, f.ns_per_leaf_sorted);
    // The longest leaf the kernel timed sorted in registers, which the
    // register model's counts take on load.
    if (f.model == CostModel::registers) w.member("register_leaf_values", f.leaf_values);
    w.end_object();
}

// One speedup: {"k_from", "k_to", "times", "half_width", "from_trials"}, or
// null when there is none.
void write_speedup(Writer& w, const SetSweep& sweep, const std::optional<Speedup>& s) {
    if (!s) {
        w.null();
        return;
    }
    w.begin_object();
    w.member("k_from", s->group);
    // A speedup stores only the first k of its group; the last one is worked out from the set's
    // size.
    w.member("k_to", group_last_k(sweep.n, s->group));
    w.member("times", s->times);
    w.member("half_width", s->half_width);
    w.member("from_trials", s->from_trials);
    w.end_object();
}

// How much k matters to kt, as k_matters finds it, and its sentence.
void write_k_matters(Writer& w, const SetSweep& sweep, const KernelTimes& kt) {
    // Each of the three speedups may be absent on its own, and write_speedup then puts null under
    // its key.
    const KMatters m = k_matters(sweep, kt);
    w.begin_object();
    w.key("merge_sort");
    write_speedup(w, sweep, m.merge_sort);
    w.key("slowest");
    write_speedup(w, sweep, m.slowest);
    w.key("reference");
    write_speedup(w, sweep, m.reference);
    w.member("text", k_matters_text(sweep, kt));
    w.end_object();
}

void write_warnings(Writer& w, const SetSweep& sweep, const KernelTimes& kt, const SweepAdvice& advice) {
    w.begin_array();
    // The advice is handed down from run_json for this call alone. With no warnings the array is
    // empty.
    for (const SweepWarning& warning : sweep_warnings(sweep, kt, advice)) {
        w.begin_object();
        w.member("kind", warning.kind);
        w.member("text", warning.text);
        w.end_object();
    }
    w.end_array();
}

void write_kernel(Writer& w, const SetSweep& sweep, const KernelTimes& kt, const SweepAdvice& advice) {
    w.begin_object();
    w.member(names::kernel, timed_name(kt));
    if (!kt.build.empty()) w.member("build", kt.build);  // The caller's build, which the provenance does not name.
    w.member(names::statistic, statistic_name(kt.statistic));
    // fastest is an index into sweep.points, so kt must belong to this very sweep; the marks in
    // as_fast and unsteady depend on the same points.
    w.member("fastest_k", sweep.points[kt.fastest].k);
    w.member("fastest_ns", kt.fastest_ns);
    w.key("band");
    w.begin_array();
    // The spans of band_groups are written as they come, without a lookup in points.
    for (const KSpan& span : band_groups(sweep.points, kt.as_fast)) w.array(std::vector<long long>{span.first, span.last});
    w.end_array();
    w.key("band_timed");
    // The same as_fast marks again, this time as runs whose ends are ks found in points.
    write_runs(w, sweep.points, kt.as_fast);
    w.key(names::trials);
    write_groups(w, sweep, trial_wins(sweep.points, kt), names::trials, [](const TrialWins& g) { return g.trials; });
    w.member("trials_disagree", kt.trials_disagree);
    w.key("bootstrap_shares");
    write_groups(w, sweep, group_shares(sweep.points, kt), "share", [](const GroupShare& g) { return g.share; });
    w.member("fastest_edge", edge_name(kt.fastest_edge));
    w.member("band_edge", edge_name(kt.band_edge));
    w.member("fit_edge", edge_name(kt.fit_edge));
    w.key("unsteady");
    write_runs(w, sweep.points, kt.unsteady);
    w.key("k_matters");
    write_k_matters(w, sweep, kt);
    w.key("fit");
    write_fit(w, sweep, kt.fit);
    w.key("warnings");
    write_warnings(w, sweep, kt, advice);
    w.key(names::samples_ns);
    w.array(kt.samples);
    w.end_object();
}

void write_null(Writer& w, const SetSweep& sweep) {
    w.begin_object();
    w.member(names::source, sweep.distinct ? "exact" : "shuffles");
    w.member(names::shuffles, sweep.shuffles);
    // Without a family p its four members are left out together, not written as null.
    if (sweep.family.p) {
        w.member(names::family_p, *sweep.family.p);
        w.member(names::family_shuffles, sweep.family.shuffles);
        w.member(names::family_stopped, sweep.family.stopped);
        w.member(names::family_stopped_far, sweep.family.stopped_far);
    }
    const NullVerdict verdict = null_verdict(sweep);
    w.key(names::sweep_p);
    // verdict.at is used as an index only inside this branch; an undefined verdict gives null for
    // sweep_p, but the sentence under the verdict key is written all the same.
    if (verdict.defined) {  // The verdict's numbers: the sweep's p over its groups, and the k of the largest |z|.
        w.begin_object();
        w.member(names::p, verdict.p);
        w.member("from", verdict.from_shuffles ? "shuffles" : "sidak");
        w.member("groups", verdict.groups);
        w.member(names::k, sweep.points[verdict.at].k);
        w.member(names::z, sweep.points[verdict.at].z_total());
        w.end_object();
    } else {
        w.null();
    }
    w.member(names::verdict, randomness_text(sweep));
    w.end_object();
}

// Where a walk of k stopped, and why, as walk_text says; null when the ks
// were not walked.
void write_walk(Writer& w, const SetSweep& sweep) {
    if (!sweep.walk.walked) {
        w.null();
        return;
    }
    w.begin_object();
    w.member("turned", sweep.walk.turned);
    w.member("last_k", sweep.walk.last_k);
    w.member("past_merge_sort", sweep.walk.past_merge_sort);
    w.key("out_of_reach");
    // The reference binds to the optional itself, and the condition then tests whether it holds a
    // value.
    if (const std::optional<GroupOutOfReach>& o = sweep.walk.out_of_reach) {
        w.begin_object();
        w.member(names::k, o->k);
        w.member("shifts", o->shifts);
        w.member("at_least_ns", o->at_least_ns);
        w.member("limit_ns", o->limit_ns);
        w.end_object();
    } else {
        w.null();
    }
    w.member("text", walk_text(sweep));
    w.end_object();
}

// The k and count of the point at `at`, as an object.
void write_best(Writer& w, const char* name, const SweepPoint& point, const char* count, std::int64_t value) {
    w.key(name);
    w.begin_object();
    w.member(names::k, point.k);
    // The name of the count is the caller's, so the object shows what was minimised: {"k": 8,
    // "total": 120} for least work, with key_comparisons in place of total for the other.
    w.member(count, value);
    w.end_object();
}

void write_sweep(Writer& w, const SetSweep& sweep, const SweepAdvice& advice) {
    // Both indices are followed before anything is written, so a sweep needs at least one point.
    const SweepPoint& least = sweep.points[sweep.least_work];
    const SweepPoint& fewest = sweep.points[sweep.fewest_comparisons];
    w.begin_object();
    w.member(names::set, sweep.set);
    w.member(names::n, sweep.n);
    w.member(names::rounds, sweep.rounds);
    w.member(names::trials, sweep.trials);
    w.key(names::reference_k);
    if (sweep.reference_k) {
        w.value(*sweep.reference_k);
    } else {
        w.null();
    }
    w.key(names::null);
    write_null(w, sweep);
    w.key(names::walk);
    write_walk(w, sweep);
    write_best(w, names::least_work, least, names::total, least.total());
    write_best(w, names::fewest_key_comparisons, fewest, names::key_comparisons, fewest.key_comparisons());
    w.key(names::every_k);
    write_record(w, sweep.every_k);
    w.key(names::points);
    w.begin_array();
    for (const SweepPoint& p : sweep.points) write_point(w, p);
    w.end_array();
    w.key(names::kernels);
    w.begin_array();
    // Every kernel gets the whole sweep because its times refer to points by index.
    for (const KernelTimes& kt : sweep.kernels) write_kernel(w, sweep, kt, advice);
    w.end_array();
    w.end_object();
}

}  // namespace

std::string run_json(const SavedRun& run, const SweepAdvice& advice) {
    std::string out;
    Writer w(out);
    w.begin_object();
    w.member(names::schema, run_schema);
    w.member(names::version, run_schema_version);
    w.key(names::provenance);
    write_record(w, run.provenance);
    w.key(names::settings);
    w.begin_object();
    // The settings are fields of the run itself, so they have their own field list, and the object
    // around them is opened and closed by hand instead of by write_record.
    run_fields::settings_fields(run, FieldWriter{w});
    w.end_object();
    w.key(names::sweeps);
    w.begin_array();
    for (const SetSweep& sweep : run.sweeps) write_sweep(w, sweep, advice);
    w.end_array();
    w.key(names::sizes);
    write_value(w, run.sizes);
    w.end_object();
    out += '\n';
    return out;
}

}  // namespace setsort

/*
 * Turns a finished sweep, or the rows of a size sweep, into the nested dicts and NumPy columns
 * that Python callers receive. sweep_result asks for each kernel's fit and answers under that
 * kernel's name, then adds the columns, the null's numbers, the walk and the texts for the whole
 * sweep. sizes_result does the same for one row per n. Both check their columns against the CSV's
 * lists, so a column missing here raises an error. The sweep holds positions into its points where
 * Python wants a k, so much of the work is looking those up; a sweep therefore needs at least one
 * point.
 */
#include "Results.h"

#include <pybind11/numpy.h>

#include <cmath>
#include <string>

#include "Convert.h"
#include "setsort/analysis/Columns.h"
#include "setsort/analysis/Speedup.h"

namespace setsort::python {

namespace {

// What a kernel's samples answer, as plain values: the fastest k and its
// time, the band as (first k, last k) runs, the trials each group won, the
// bootstrap's shares by group, the edges, and the warnings, each a pair of
// its kind and its text.
// One speedup as a dict (k_from, k_to, times, half_width, from_trials), or None.
py::object speedup_dict(const SetSweep& sweep, const std::optional<Speedup>& s) {
    // An absent speedup becomes None, so the keys that hold it are present in every result and a
    // caller tests the value, not the key.
    if (!s) return py::none();
    py::dict d;
    d["k_from"] = s->group;
    // The speedup stores its group by the first k alone; the last k depends on n as well and is
    // worked out here.
    d["k_to"] = group_last_k(sweep.n, s->group);
    d["times"] = s->times;
    d["half_width"] = s->half_width;
    d["from_trials"] = s->from_trials;
    return d;
}

// How much k matters to kt: against merge sort alone, the slowest group
// timed and the reference k, and the sentence.
py::dict k_matters_dict(const SetSweep& sweep, const KernelTimes& kt) {
    const KMatters m = k_matters(sweep, kt);
    py::dict d;
    d["merge_sort"] = speedup_dict(sweep, m.merge_sort);
    d["slowest"] = speedup_dict(sweep, m.slowest);
    d["reference"] = speedup_dict(sweep, m.reference);
    // Both arms are wrapped as py::object because the conditional needs one common type for an int
    // and None.
    d["reference_k"] = sweep.reference_k ? py::object(py::int_(*sweep.reference_k)) : py::object(py::none());
    d["text"] = k_matters_text(sweep, kt);
    return d;
}

py::dict kernel_answers(const SetSweep& sweep, const KernelTimes& kt) {
    // The wording that warnings use for their remedies, in terms of Python arguments. The second
    // is empty when the kernel is already ranked by its minimum, since that advice would then
    // change nothing.
    const SweepAdvice advice{"widen ks", kt.statistic == Statistic::min ? "" : "rank by statistic=\"min\"",
                             "take more samples (repeat=)", "pin to a core (os.sched_setaffinity)"};
    py::dict out;
    out["fastest_k"] = sweep.points[kt.fastest].k;
    out["fastest_ns"] = kt.fastest_ns;
    py::list band;
    // These spans come as ks already, the first and last of each run of groups, so they go out as
    // they are, unlike the positions handled for band_timed below.
    for (const KSpan& span : band_groups(sweep.points, kt.as_fast)) band.append(py::make_tuple(span.first, span.last));
    out["band"] = band;
    out["band_text"] = band_groups_text(sweep.points, kt.as_fast);
    out["band_groups_text"] = out["band_text"];  // Older code's name for it.
    py::list timed;
    // band_runs gives positions in points, both ends included, which k_span turns into ks. With
    // timed ks 1, 2, 4 and 8, the run (1, 2) becomes (2, 4).
    for (const auto& [first, last] : band_runs(kt.as_fast)) timed.append(k_span(sweep, first, last));
    out["band_timed"] = timed;
    out["band_timed_text"] = band_text(sweep.points, kt.as_fast);
    py::list trials;
    for (const TrialWins& w : trial_wins(sweep.points, kt)) trials.append(py::make_tuple(k_span(sweep, w.first, w.last), w.trials));
    out["trials"] = trials;
    out["trials_text"] = trials_text(sweep, kt);
    out["trials_disagree"] = kt.trials_disagree;
    py::dict shares;
    // The key is the tuple (first k, last k), so a lookup needs both ends. Two groups with the
    // same span would leave only the later share.
    for (const GroupShare& g : group_shares(sweep.points, kt)) shares[k_span(sweep, g.first, g.last)] = g.share;
    out["shares"] = shares;
    out["fastest_edge"] = edge_name(kt.fastest_edge);
    out["band_edge"] = edge_name(kt.band_edge);
    out["fit_edge"] = edge_name(kt.fit_edge);
    // Counts the timed ks flagged unsteady for this kernel; the flags themselves, one per k, are
    // in the column of the same name.
    out["unsteady"] = static_cast<long long>(std::count(kt.unsteady.begin(), kt.unsteady.end(), true));
    py::list warnings;
    const std::string name = timed_name(kt);
    // The kernel's name goes in front of the text so that warnings gathered from several kernels
    // can still be told apart.
    for (const SweepWarning& w : sweep_warnings(sweep, kt, advice)) warnings.append(py::make_tuple(w.kind, name + ": " + w.text));
    out["warnings"] = warnings;
    out["k_matters"] = k_matters_dict(sweep, kt);
    return out;
}

// The null as numbers: where it came from, and the largest deviation over
// the ks (its z, p and k), and whether that is far from random; None for z,
// p and k when every order sorts alike.
py::dict null_numbers(const SetSweep& sweep) {
    py::dict out;
    // With distinct values the null is exact; with repeated values it is estimated from shuffles.
    // The null column of sweep_columns makes the same choice, and the two must agree.
    out["source"] = sweep.distinct ? "exact" : "shuffles";
    out["shuffles"] = sweep.shuffles;
    const NullVerdict verdict = null_verdict(sweep);
    // verdict.at is used only when the verdict is defined. The null pointer stands for the
    // undefined case, and each use of far below tests it first.
    const SweepPoint* far = verdict.defined ? &sweep.points[verdict.at] : nullptr;
    out["p_sweep"] = verdict.defined ? py::object(py::float_(verdict.p)) : py::none();
    out["groups"] = verdict.groups;
    out["p_from_shuffles"] = verdict.from_shuffles;
    out["family_shuffles"] = sweep.family.shuffles;
    out["family_stopped"] = sweep.family.stopped;
    out["family_stopped_far"] = sweep.family.stopped_far;
    out["z"] = far ? py::object(py::float_(far->z_total())) : py::none();
    out["p"] = far ? py::object(py::float_(far->deviation.p)) : py::none();
    out["k"] = far ? py::object(py::int_(far->k)) : py::none();
    // Unlike z, p and k, the resolution is 0.0 and not None when there is no verdict, so it stays
    // a float.
    out["p_resolution"] = far ? far->deviation.p_resolution : 0.0;
    // The absolute value makes unusually little work count as much as unusually much. The
    // comparison is strict, so a z exactly at the threshold is not far, and an undefined verdict
    // gives False.
    out["far_from_random"] = far != nullptr && std::abs(far->z_total()) > far_from_random_sd;
    out["far_from_random_sd"] = far_from_random_sd;
    return out;
}

// The columns of a sweep: a row per k and kernel.
py::dict sweep_columns(const SetSweep& sweep) {
    using Point = const SweepPoint&;
    using Times = const KernelTimes&;
    // Times are kept as doubles but go out as whole nanoseconds, halves rounded away from zero: a
    // median of 1234.5 becomes 1235.
    const auto whole = [](double v) { return static_cast<long long>(std::llround(v)); };
    // Stands for a missing number in the float columns, whose arrays cannot hold None.
    const double nan = std::nan("");
    py::dict c;
    // The columns line up row by row because they all come from the same walk, ks outside and
    // kernels inside. With two kernels, rows 0 and 1 are the first k and rows 2 and 3 the second,
    // so row 3 is the second k with the second kernel.
    c["set"] = column<long long>(sweep, [&](Point, Times, std::size_t) { return sweep.set; });
    c["n"] = column<long long>(sweep, [&](Point, Times, std::size_t) { return sweep.n; });
    c["k"] = column<long long>(sweep, [](Point p, Times, std::size_t) { return p.k; });
    c["merge_comparisons"] = column<long long>(sweep, [](Point p, Times, std::size_t) { return p.merge_comparisons; });
    c["insertion_shifts"] = column<long long>(sweep, [](Point p, Times, std::size_t) { return p.insertion_shifts; });
    c["total"] = column<long long>(sweep, [](Point p, Times, std::size_t) { return p.total(); });
    // The arrays of a kernel are indexed by the position of the k in points, not by k itself, so
    // ns must have an entry for each point.
    c["ns"] = column<long long>(sweep, [&](Point, Times t, std::size_t at) { return whole(t.ns[at].median); });
    c["ns_min"] = column<long long>(sweep, [&](Point, Times t, std::size_t at) { return whole(t.ns[at].min); });
    c["ns_q1"] = column<long long>(sweep, [&](Point, Times t, std::size_t at) { return whole(t.ns[at].q1); });
    c["ns_q3"] = column<long long>(sweep, [&](Point, Times t, std::size_t at) { return whole(t.ns[at].q3); });
    c["as_fast"] = column<bool>(sweep, [](Point, Times t, std::size_t at) { return bool(t.as_fast[at]); });
    c["expected_merge_comparisons"] = column<double>(sweep, [](Point p, Times, std::size_t) { return p.expected.merge_comparisons; });
    c["expected_insertion_shifts"] = column<double>(sweep, [](Point p, Times, std::size_t) { return p.expected.insertion_shifts; });
    c["kernel"] = text_cells(sweep, [](Times t) { return timed_name(t); });
    c["sd_merge_comparisons"] = column<double>(sweep, [](Point p, Times, std::size_t) { return p.sd.merge_comparisons; });
    c["sd_insertion_shifts"] = column<double>(sweep, [](Point p, Times, std::size_t) { return p.sd.insertion_shifts; });
    c["sd_total"] = column<double>(sweep, [](Point p, Times, std::size_t) { return p.sd_total(); });
    // When the deviation is undefined there is no z or p to give, and NaN keeps the row in place
    // in this column and the next.
    c["z_total"] = column<double>(sweep, [&](Point p, Times, std::size_t) { return p.deviation.defined ? p.z_total() : nan; });
    c["p_total"] = column<double>(sweep, [&](Point p, Times, std::size_t) { return p.deviation.defined ? p.deviation.p : nan; });
    c["null"] = text_cells(sweep, [&](Times) { return sweep.distinct ? "exact" : "shuffles"; });
    c["shuffles"] = column<long long>(sweep, [&](Point, Times, std::size_t) { return sweep.shuffles; });
    c["statistic"] = text_cells(sweep, [](Times t) { return statistic_name(t.statistic); });
    c["fastest_share"] = column<double>(sweep, [](Point, Times t, std::size_t at) { return t.fastest_share[at]; });
    c["unsteady"] = column<bool>(sweep, [](Point, Times t, std::size_t at) { return bool(t.unsteady[at]); });
    c["insertion_comparisons"] = column<long long>(sweep, [](Point p, Times, std::size_t) { return p.insertion_comparisons; });
    c["key_comparisons"] = column<long long>(sweep, [](Point p, Times, std::size_t) { return p.key_comparisons(); });
    c["expected_insertion_comparisons"] =
        column<double>(sweep, [](Point p, Times, std::size_t) { return p.expected_insertion_comparisons; });
    c["expected_key_comparisons"] = column<double>(sweep, [](Point p, Times, std::size_t) { return p.expected_key_comparisons(); });
    c["sd_insertion_comparisons"] = column<double>(sweep, [](Point p, Times, std::size_t) { return p.sd_insertion_comparisons; });
    c["sd_key_comparisons"] = column<double>(sweep, [](Point p, Times, std::size_t) { return p.sd_key_comparisons; });
    // One number per kernel, the size of its list of trial winners, repeated on each k's row;
    // trials_fastest beside it varies with k.
    c["trials"] = column<long long>(sweep, [](Point, Times t, std::size_t) { return static_cast<long long>(t.trial_fastest.size()); });
    c["trials_fastest"] = column<long long>(sweep, [&](Point, Times t, std::size_t at) { return trials_won(sweep.points, t, at); });
    c["fastest_edge"] = text_cells(sweep, [](Times t) { return edge_name(t.fastest_edge); });
    c["band_edge"] = text_cells(sweep, [](Times t) { return edge_name(t.band_edge); });
    c["fit_status"] = text_cells(sweep, [](Times t) { return fit_status_name(t.fit.status); });
    // Repeats one answer of the whole sweep on each row, so that it can be a column of the same
    // length as the others. v is captured by value in the inner lambda.
    const auto every_row = [&](long long v) { return column<long long>(sweep, [v](Point, Times, std::size_t) { return v; }); };
    // least_work is a position in points, so this k is one that the sweep timed. The one under
    // every_k is a k already and must not be looked up in points; the two may differ when some ks
    // were skipped.
    c["least_work_k"] = every_row(sweep.points[sweep.least_work].k);
    c["least_work_k_every"] = every_row(sweep.every_k.least_work_k);
    c["fewest_comparisons_k"] = every_row(sweep.points[sweep.fewest_comparisons].k);
    c["fewest_comparisons_k_every"] = every_row(sweep.every_k.fewest_comparisons_k);
    c["best_merge_comparisons"] = column<long long>(sweep, [](Point p, Times, std::size_t) { return p.bounds.best_merge_comparisons; });
    c["worst_merge_comparisons"] = column<long long>(sweep, [](Point p, Times, std::size_t) { return p.bounds.worst_merge_comparisons; });
    c["best_insertion_shifts"] = column<long long>(sweep, [](Point p, Times, std::size_t) { return p.bounds.best_insertion_shifts; });
    c["worst_insertion_shifts"] = column<long long>(sweep, [](Point p, Times, std::size_t) { return p.bounds.worst_insertion_shifts; });
    // The bounds' kind is read from the first point and given for all rows.
    c["bounds_for"] = text_cells(sweep, [&](Times) { return bounds_of_name(sweep.points.front().bounds.of); });
    c["group"] = column<long long>(sweep, [](Point p, Times, std::size_t) { return p.group; });
    c["group_last_k"] = column<long long>(sweep, [](Point p, Times, std::size_t) { return p.group_last_k; });
    // A name added to columns::sweep needs its column above this line, or each sweep ends in
    // std::logic_error. The two columns set afterwards are extras for Python that this check does
    // not cover.
    require_columns(c, columns::sweep, {});
    c["fit_ns"] = column<double>(sweep, [&](Point p, Times t, std::size_t) { return t.fit.has_costs() ? t.fit.at(p) : nan; });
    // fastest is a position, so exactly one row per kernel is True, even where several ks count as
    // fast in as_fast.
    c["fastest"] = column<bool>(sweep, [](Point, Times t, std::size_t at) { return t.fastest == at; });
    return c;
}

// A kernel's cost fit as plain values, NaN for the costs a fit has none of.
py::dict fit_dict(const SetSweep& sweep, const KernelTimes& kt) {
    const double nan = std::nan("");
    py::dict fit;
    fit["status"] = fit_status_name(kt.fit.status);
    fit["reason"] = kt.fit.reason;
    fit["groups"] = kt.fit.groups;
    // A fit prices its work by one model, so at most one of these two flags is true, and the other
    // model's costs come out as NaN. Without costs both are false. The keys are the same in each
    // case.
    const bool counts = kt.fit.has_costs() && kt.fit.model == CostModel::counts;
    const bool registers = kt.fit.has_costs() && kt.fit.model == CostModel::registers;
    fit["model"] = cost_model_name(kt.fit.model);
    fit["ns_per_comparison"] = counts ? kt.fit.ns_per_comparison : nan;
    fit["ns_per_shift"] = counts ? kt.fit.ns_per_shift : nan;
    fit["ns_per_move"] = registers ? kt.fit.ns_per_move : nan;
    fit["ns_per_leaf_step"] = registers ? kt.fit.ns_per_leaf_step : nan;
    // Having the registers model is not enough for the scan and sorted-leaf costs: each also has a
    // flag saying whether the fit priced it, and is NaN otherwise.
    fit["ns_per_scanned_value"] = registers && kt.fit.scanned_value_priced ? kt.fit.ns_per_scanned_value : nan;
    fit["ns_per_scan_step"] = registers && kt.fit.scan_priced ? kt.fit.ns_per_scan_step : nan;
    fit["ns_per_leaf_sorted"] = registers && kt.fit.leaf_sorted_priced ? kt.fit.ns_per_leaf_sorted : nan;
    // The cost per leaf and r_squared belong to both models, so they depend only on the fit having
    // costs.
    fit["ns_per_leaf"] = kt.fit.has_costs() ? kt.fit.ns_per_leaf : nan;
    fit["r_squared"] = kt.fit.has_costs() ? kt.fit.r_squared : nan;
    // The prediction asks for fitted(), a separate test from has_costs(), before its position is
    // looked up in points; otherwise it is None.
    fit["predicted_k"] = kt.fit.fitted() ? py::object(py::int_(sweep.points[kt.fit.predicted_fastest].k)) : py::none();
    // Kept where callers of earlier versions found them; kernels holds them too.
    fit["fastest_k"] = sweep.points[kt.fastest].k;
    fit["fastest_shares"] = fastest_shares_text(sweep, kt);
    return fit;
}

// How the ks were chosen: walked, where the walk turned, and its line.
py::dict walk_dict(const SetSweep& sweep) {
    py::dict walk;
    walk["walked"] = sweep.walk.walked;
    walk["turned"] = sweep.walk.turned;
    // last_k and the line of text describe a walk, so for ks that were given they are None and an
    // empty string.
    walk["last_k"] = sweep.walk.walked ? py::object(py::int_(sweep.walk.last_k)) : py::none();
    walk["text"] = sweep.walk.walked ? walk_text(sweep) : std::string();
    return walk;
}

}  // namespace

// Builds the whole answer for one sweep. Nothing here changes the sweep, so the parts can be built
// in any order.
py::dict sweep_result(const SetSweep& sweep) {
    py::dict fits;
    py::dict kernels_out;
    for (const KernelTimes& kt : sweep.kernels) {
        // fits and kernels share the same keys, so a caller can go from one to the other by name.
        // Two entries with the same timed name would overwrite each other here, while their rows
        // would both stay in the columns.
        fits[py::str(timed_name(kt))] = fit_dict(sweep, kt);
        kernels_out[py::str(timed_name(kt))] = kernel_answers(sweep, kt);
    }
    py::dict result;
    result["columns"] = sweep_columns(sweep);
    result["fits"] = fits;
    result["kernels"] = kernels_out;
    result["null"] = null_numbers(sweep);
    result["randomness"] = randomness_text(sweep);
    result["least_work_k"] = sweep.points[sweep.least_work].k;
    result["least_work_k_every"] = sweep.every_k.least_work_k;
    result["fewest_comparisons_k"] = sweep.points[sweep.fewest_comparisons].k;
    result["fewest_comparisons_k_every"] = sweep.every_k.fewest_comparisons_k;
    result["trials"] = sweep.trials;
    result["walk"] = walk_dict(sweep);
    result["texts"] = py::make_tuple(least_work_text(sweep), fewest_comparisons_text(sweep));
    // python_advice makes the text speak of Python arguments, as the advice in kernel_answers does
    // for the warnings.
    result["answers"] = answers_text(sweep, python_advice);
    return result;
}

// One row per size, in the order of points. Empty points give columns of length zero under the
// same keys.
py::dict sizes_result(const std::vector<SizePoint>& points) {
    // rows_column makes long long arrays only, so the float and text columns are filled by hand in
    // loops over the same points, which keeps their rows in step.
    const auto col = [&](const auto& value) { return rows_column(points, value); };
    std::vector<std::string> bands;
    std::vector<std::string> kernels;
    py::array_t<double> fastest_ns(static_cast<py::ssize_t>(points.size()));
    for (std::size_t i = 0; i < points.size(); ++i) {
        bands.push_back(points[i].band);
        kernels.emplace_back(kernel_name(points[i].kernel));
        fastest_ns.mutable_at(static_cast<py::ssize_t>(i)) = points[i].fastest_ns;
    }
    py::dict c;
    c["n"] = col([](const SizePoint& p) { return p.n; });
    c["least_work_k"] = col([](const SizePoint& p) { return static_cast<long long>(p.least_work_k); });
    c["least_work_total"] = col([](const SizePoint& p) { return static_cast<long long>(p.least_work_total); });
    c["fastest_k"] = col([](const SizePoint& p) { return static_cast<long long>(p.fastest_k); });
    c["fastest_ns"] = fastest_ns;
    c["as_fast_from"] = col([](const SizePoint& p) { return static_cast<long long>(p.band_from); });
    c["as_fast_to"] = col([](const SizePoint& p) { return static_cast<long long>(p.band_to); });
    c["as_fast"] = text_column(bands);
    c["kernel"] = text_column(kernels);
    std::vector<std::string> edges;
    for (const SizePoint& p : points) edges.emplace_back(edge_name(p.fastest_edge));
    c["fastest_edge"] = text_column(edges);
    c["least_work_k_every"] = col([](const SizePoint& p) { return static_cast<long long>(p.least_work_k_every); });
    c["fewest_comparisons_k"] = col([](const SizePoint& p) { return static_cast<long long>(p.fewest_comparisons_k); });
    c["break_even_k"] = col([](const SizePoint& p) { return static_cast<long long>(p.break_even_k); });
    c["break_even_beyond"] = col([](const SizePoint& p) { return p.break_even_beyond; });
    // Comes after the last column, so unlike in sweep_columns it covers the whole dict.
    require_columns(c, columns::sizes, {});
    return c;
}

}  // namespace setsort::python

// The saved runs' bindings: a run read back (its sweeps or its size rows,
// as the package's results give them), two runs compared, and the charts
// drawn from a run.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cmath>
#include <optional>
#include <string>

#include "Bindings.h"
#include "Convert.h"
#include "Results.h"
#include "setsort/charts/Charts.h"
#include "setsort/runs.h"

namespace setsort::python {

namespace {

// One kernel's change between two runs as Python gives it; "failed" when fail_above is given: the
// fastest time grew beyond the noise by more than it.
py::dict change_dict(const KernelChange& k, const std::optional<double>& fail_above) {
    py::dict d;
    d["set"] = k.set;
    d["kernel"] = k.timed;
    d["old_k"] = k.old_k;
    d["new_k"] = k.new_k;
    d["k_moved"] = k.k_moved;
    d["old_ns"] = k.old_ns;
    d["new_ns"] = k.new_ns;
    d["ratio"] = k.ratio;
    // log_noise is a spread on the natural log of the ratio, so expm1 turns it into a distance
    // above the ratio itself: a ratio of 1.10 with log_noise 0.02 gives 1.10 * 0.0202, about
    // 0.022. The distance below is slightly smaller, since the spread is symmetric only in logs.
    d["ratio_error"] = k.ratio * std::expm1(k.log_noise);
    d["trial_noise"] = k.trial_noise;
    d["time_moved"] = k.time_moved;
    d["other_ks"] = k.other_ks;
    d["common_groups"] = k.common_groups;
    // Without fail_above the key is absent, not False, so a reader must test for it first.
    if (fail_above) d["failed"] = k.grew_more_than(*fail_above);
    d["text"] = k.text;
    return d;
}

}  // namespace

void bind_runs(py::module_& m) {
    m.def("load", [](const std::string& text) {
        const SavedRun run = run_of_document(text);
        py::list sweeps;
        for (const SetSweep& sweep : run.sweeps) sweeps.append(sweep_result(sweep));
        py::dict out;
        out["sweeps"] = sweeps;
        // None, not an empty table, marks a run without size rows. Both branches are wrapped as
        // py::object because the conditional needs one common type.
        out["sizes"] = run.sizes.empty() ? py::object(py::none()) : py::object(sizes_result(run.sizes));
        return out;
    });

    m.def("compare", [](const std::string& old_text, const std::string& new_text, bool anyway,
                        const std::optional<double>& fail_above) {
        const RunComparison c = compare_runs(run_of_document(old_text), run_of_document(new_text), anyway);
        // A refusal ends the call before any change is read or any warning given. The hint about
        // anyway=True is added only where that flag would help.
        if (c.refusal) {
            throw py::value_error("cannot compare: " + c.refusal->why +
                                  (c.anyway_compares ? "; anyway=True compares them all the same" : ""));
        }
        py::list changes;
        for (const KernelChange& k : c.changes) changes.append(change_dict(k, fail_above));
        for (const std::string& difference : c.machine_differences) {
            const std::string text = "the runs' machines differ: " + difference;
            const py::object category = py::module_::import("setsort").attr("MachineDiffersWarning");
            // A nonzero return means the user's warning filters turned the warning into an
            // exception. Python's error is then already set, so it is passed on as it stands, and
            // the changes gathered above are dropped.
            if (PyErr_WarnEx(category.ptr(), text.c_str(), 1) != 0) throw py::error_already_set();
        }
        return changes;
    });
}

void bind_charts(py::module_& m) {
    // What a size sweep's text ends with: the answers over its sizes (sizes_text).
    m.def("sizes_text", [](const std::string& document) { return sizes_text(run_of_document(document).sizes); });
    m.def("sweep_chart", [](const std::string& document, std::size_t index) {
        const SavedRun run = run_of_document(document);
        // With two sweeps the indexes 0 and 1 pass and 2 is refused; a run without sweeps refuses
        // every index.
        if (index >= run.sweeps.size()) throw py::index_error("the run holds no sweep " + std::to_string(index));
        const SetSweep& sweep = run.sweeps[index];
        return render_svg({sweep}, {sweep_heading(sweep, run.provenance.data)});
    });
    m.def("sizes_chart", [](const std::string& document) {
        const SavedRun run = run_of_document(document);
        std::string kernels;
        // The separator is left out while the text is still empty, so avx2 and plain give "avx2,
        // plain".
        for (const std::string& name : run.provenance.kernels) kernels += (kernels.empty() ? "" : ", ") + name;
        const std::string what = data_text(run.provenance.data, 0) + "; " + rounds_text(run.repeat) + "; " +
                                 (run.provenance.kernels.size() == 1 ? "kernel " : "kernels ") + kernels;
        return render_size_svg(run.sizes, what);
    });
    // Naming c_style alone drops pybind11's default forcecast: a strided int32 array is copied
    // into contiguous form, but float64 or int64 values raise TypeError instead of being narrowed
    // silently.
    m.def("tree_chart", [](const py::array_t<int, py::array::c_style>& values, const py::handle& k,
                           const std::string& title) {
        return render_tree_svg(values_of(values), k_of(k), title);
    });
    m.attr("max_tree_values") = max_tree_values;
}

}  // namespace setsort::python

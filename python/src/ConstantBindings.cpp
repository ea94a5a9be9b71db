// The constants' binding: the limits of a sweep's arguments, the columns
// of the results, and the thresholds the package shows by.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <string>
#include <vector>

#include "Bindings.h"
#include "setsort/analysis.h"

namespace setsort::python {

void bind_constants(py::module_& m) {
    // The limits of a sweep's arguments, which the package checks them against.
    py::dict limits;
    limits["max_generated_n"] = max_generated_n;
    limits["max_k_values"] = max_k_values;
    limits["max_repeat"] = max_repeat;
    limits["max_shuffles"] = max_shuffles;
    limits["max_jobs"] = max_jobs;
    limits["max_saved_run_bytes"] = max_saved_run_bytes;
    limits["max_fail_above_percent"] = max_fail_above_percent;
    m.attr("limits") = limits;
    py::dict column_lists;
    column_lists["sweep"] = std::vector<std::string>(columns::sweep.begin(), columns::sweep.end());
    column_lists["sizes"] = std::vector<std::string>(columns::sizes.begin(), columns::sizes.end());
    column_lists["levels"] = std::vector<std::string>(columns::levels.begin(), columns::levels.end());
    column_lists["counts"] = std::vector<std::string>(columns::counts.begin(), columns::counts.end());
    m.attr("columns") = column_lists;
    m.attr("default_trials") = default_trials;
    m.attr("named_share") = named_share;
    m.attr("unsteady_spread") = unsteady_spread;
    m.attr("min_band_share") = min_band_share;
}

}  // namespace setsort::python

#pragma once

// The areas of the extension setsort._setsort, a function each that binds
// its own (the sort, the sweeps, the saved runs, the size sweeps, the
// charts, the constants), and what more than one area builds its calls
// with: a sweep's settings and provenance, and the saved run it keeps.
#include <pybind11/pybind11.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "setsort/analysis/Sizes.h"
#include "setsort/analysis/Sweep.h"
#include "setsort/analysis/SweepRequest.h"
#include "setsort/hybrid_sort.h"
#include "setsort/runs/Provenance.h"

namespace setsort::python {

namespace py = pybind11;

// The sort, its counts, what a random order would give, and the split
// tree's depths and exact counts; chosen is the kernel of a call without one.
void bind_sort(py::module_& m, Kernel chosen);
// The sweeps: timed here, or of samples given; the ks a sweep takes.
void bind_sweeps(py::module_& m, Kernel chosen);
// Saved runs read back and compared.
void bind_runs(py::module_& m);
// Best k against n.
void bind_sizes(py::module_& m, Kernel chosen);
// The charts ksweep draws, of a saved run's sweep or rows, and of a small
// set's split tree.
void bind_charts(py::module_& m);
// The limits, columns and thresholds the package checks and shows by.
void bind_constants(py::module_& m);

// The provenance of a call of the package: this machine, the call as the
// package words it, the kernels, the seed and the data (values by their
// SHA-256, or a generated shape), and, when it was timed here, the
// machine's state when the timing began and now.
Provenance call_provenance(const std::string& call, const SweepSettings& settings, const DataSource& data,
                           const std::optional<MachineState>& started = std::nullopt);

// The saved run of sweeps (and rows) made by settings, as JSON.
std::string document_of(const Provenance& provenance, const SweepSettings& settings, std::vector<SetSweep> sweeps,
                        std::vector<SizePoint> sizes = {});

// The settings of a sweep as the package's checked arguments ask: its ks
// (none: every group of k of n values, walked, as ksweep without --k), the
// kernels by name (none: chosen, the one chosen at import), the statistic
// by name, jobs (0: every CPU); the progress shown as progress says (True:
// ksweep's line on sys.stderr; a callable: the package's adapter; None:
// none), and Ctrl-C polled.
SweepSettings settings_of(const SweepRequest& request, long long n, const py::object& progress);

// A request of the package's checked arguments, as settings_of takes it.
SweepRequest request_of(const std::vector<int>& ks, int repeat, const std::vector<std::string>& kernels,
                        const std::string& statistic, int shuffles, Kernel chosen, int trials, std::uint32_t seed,
                        int jobs, bool stable);

}  // namespace setsort::python

// The size sweep's binding: best k against n on generated sets, as ksweep
// --sizes gives it.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "Bindings.h"
#include "Convert.h"
#include "Results.h"
#include "setsort/analysis.h"
#include "setsort/runs.h"

namespace setsort::python {

void bind_sizes(py::module_& m, Kernel chosen) {
    m.def("sizes", [chosen](long long from, long long to, int per_decade, const std::string& shape, std::uint32_t seed,
                            int distinct, double swapped, long long run_length, const std::optional<std::vector<int>>& ks,
                            const std::optional<std::tuple<long long, long long, long long>>& range, int repeat,
                            const std::vector<std::string>& kernels,
                            const std::string& statistic, const std::string& call) {
        SizeSweepSettings settings;
        settings.sizes = {from, to, per_decade};
        settings.shape = shape_of(shape);
        settings.seed = seed;
        settings.shape_params = {distinct, swapped, run_length};
        // ks as given, or every group of k of each n walked, as ksweep's.
        SweepRequest request = request_of({}, repeat, kernels, statistic, 1, chosen, default_trials, 1, 0, false);
        settings.sweep = sweep_settings(request, ChosenKs{});
        settings.sweep.poll = interruptible();
        if (range) {
            // A range stops at n, as ksweep's ranges of k do.
            settings.ks = [piece = k_range_of(*range)](long long n) {
                return ks_of_ranges({piece}, n).ks;
            };
        } else if (ks) {
            settings.ks = [ks = *ks](long long) { return ks; };
        } else {  // No ks: every group walked, as ksweep --sizes walks them.
            settings.ks = [](long long n) { return every_group_k(n); };
            settings.sweep.until_turned = true;
        }
        std::vector<SetSweep> sweeps;
        settings.after_sweep = [&sweeps](const SetSweep& sweep) { sweeps.push_back(sweep); };
        const MachineState started = machine_state();
        const std::vector<SizePoint> points = without_gil([&] { return best_k_against_n(settings); });
        py::dict result = sizes_result(points);
        DataSource data;
        data.kind = DataSource::Kind::generated;
        data.shape = settings.shape;
        data.params = settings.shape_params;
        data.seed = seed;
        result["document"] =
            py::str(document_of(call_provenance(call, settings.sweep, data, started), settings.sweep, sweeps, points));
        return result;
    });
}

}  // namespace setsort::python

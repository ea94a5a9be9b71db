// A run assembled from what made it.
#include "setsort/runs/SavedRun.h"

#include <algorithm>
#include <utility>

namespace setsort {

// Names keep the order in which they are first met, and a kernel timed in several sets is listed
// once. The order matters: refuse_other_runs compares two runs' lists element by element.
std::vector<std::string> timed_kernels(const std::vector<SetSweep>& sweeps) {
    std::vector<std::string> names;
    for (const SetSweep& sweep : sweeps) {
        for (const KernelTimes& kt : sweep.kernels) {
            const std::string name = timed_name(kt);
            if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
        }
    }
    return names;
}

SavedRun saved_run(Provenance provenance, const SweepSettings& settings, std::vector<SetSweep> sweeps,
                   std::vector<SizePoint> sizes) {
    SavedRun run;
    run.provenance = std::move(provenance);
    run.statistic = settings.statistic;
    run.resamples = settings.resamples;
    run.repeat = settings.repeat;
    run.trials = settings.trials;
    run.shuffles = settings.shuffles;
    run.sweeps = std::move(sweeps);
    run.sizes = std::move(sizes);
    // Reads run.sweeps because the parameter has been moved from by now. A run without sweeps,
    // such as one of sizes only, keeps the kernels its provenance came with.
    if (!run.sweeps.empty()) run.provenance.kernels = timed_kernels(run.sweeps);
    return run;
}

}  // namespace setsort

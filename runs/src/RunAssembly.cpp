// A run assembled from what made it.
#include "setsort/runs/SavedRun.h"

#include <utility>

namespace setsort {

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
    return run;
}

}  // namespace setsort

// The installed runs on the example's first set, 5 2 9 1: a sweep of k 1 to
// 4 of made-up samples saved as JSON and read back, and compared with
// itself; exit status 0 when it reads as it was written.
#include <span>
#include <vector>

#include <setsort/runs.h>

#include "Check.h"

using consumer::check;

int main() {
    setsort::SweepSettings settings;
    settings.ks = {1, 2, 3, 4};
    settings.kernels = {setsort::Kernel::plain};
    const setsort::KernelSamples samples(1, std::vector<std::vector<double>>(4, {1000.0, 1010.0, 990.0}));
    const std::vector<int> values{5, 2, 9, 1};
    setsort::RunOrigin origin;
    origin.program = "runs_consumer";
    origin.data = setsort::values_source(std::span<const int>(values));
    const setsort::SavedRun run = setsort::saved_run(setsort::provenance_of(origin), settings,
                                                     {setsort::sweep_of_samples(1, values, settings, {samples})});
    const std::string text = setsort::run_json(run, {});
    const setsort::SavedRun back = setsort::run_from_json(text);
    bool ok = check("a run read back writes as it was written", setsort::run_json(back, {}) == text);
    ok &= check("it keeps its counts: 3 merge comparisons and 2 shifts at k 3",
                back.sweeps.size() == 1 && back.sweeps[0].points[2].merge_comparisons == 3 &&
                    back.sweeps[0].points[2].insertion_shifts == 2);
    const setsort::RunComparison same = setsort::compare_runs(run, back, false);
    ok &= check("it compares with itself, nothing moved", !same.refusal && !same.moved());
    return ok ? 0 : 1;
}

// The installed analysis on the example's first set, 5 2 9 1: the counts to
// expect for 4 distinct values at k 3, the levels of its split tree, and a
// sweep of k 1 to 4 with the sort's own counts, the exact counts untimed,
// the sort step by step and a sweep of the same order as doubles; exit
// status 0 when all are as worked out by hand.
#include <cmath>
#include <vector>

#include <setsort/analysis.h>

#include "Check.h"

using consumer::check;

int main() {
    const std::vector<int> values{5, 2, 9, 1};
    // Two leaves of 2 (1/2 shift each) and a merge of 2 and 2 (8/3 comparisons).
    const setsort::ExpectedCounts<double> e = setsort::expected_counts<double>(4, 3);
    bool ok = check("expected counts at n 4, k 3: 8/3 comparisons, 1 shift",
                    std::abs(e.merge_comparisons - 8.0 / 3.0) < 1e-12 && std::abs(e.insertion_shifts - 1.0) < 1e-12);
    const std::vector<setsort::LevelCounts> levels = setsort::count_levels(values, 3);
    ok &= check("levels at k 3: the merge's 3 comparisons at depth 0, two leaves of 1 shift each at depth 1",
                levels.size() == 2 && levels[0].merge_comparisons == 3 && levels[0].leaves == 0 &&
                    levels[1].ranges == 2 && levels[1].leaves == 2 && levels[1].insertion_shifts == 2);
    setsort::SweepSettings settings;
    settings.ks = {1, 2, 3, 4};
    settings.repeat = 1;
    settings.kernels = {setsort::fastest_kernel()};
    const setsort::SetSweep sweep = setsort::sweep_set(1, values, settings);
    ok &= check("sweep of k 1 to 4: 5+0, 3+2, 3+2 and 0+4, least work at k 4",
                sweep.points.size() == 4 && sweep.points[0].merge_comparisons == 5 && sweep.points[1].total() == 5 &&
                    sweep.points[2].merge_comparisons == 3 && sweep.points[2].insertion_shifts == 2 &&
                    sweep.points[3].insertion_shifts == 4 && sweep.points[sweep.least_work].k == 4 &&
                    sweep.kernels.size() == 1 && sweep.kernels[0].ns.size() == 4);
    const setsort::ExactCounts exact = setsort::exact_counts(values, {1, 2, 3, 4});
    ok &= check("exact counts untimed: the sweep's, least work over every k at k 4",
                exact.at.size() == 4 && exact.at[0].counts.merge_comparisons == 5 &&
                    exact.at[2].counts.total() == 5 && exact.at[3].counts.insertion_shifts == 4 &&
                    exact.best.least_work_k == 4);
    const setsort::SortSteps steps = setsort::sort_steps(values, 3);
    ok &= check("steps at k 3: 12, ending at 3 comparisons and 2 shifts, sorted",
                steps.steps.size() == 12 && steps.steps.back().merge_comparisons == 3 &&
                    steps.steps.back().insertion_shifts == 2 && steps.sorted == std::vector<int>{1, 2, 5, 9});
    const std::vector<double> doubles{5.5, 2.5, 9.5, 1.5};
    const setsort::SetSweep any = setsort::sweep_values(doubles, settings, std::ranges::less{});
    ok &= check("a sweep of the same order as doubles: the same counts, timed as generic (float64)",
                any.points.size() == 4 && any.points[0].merge_comparisons == 5 &&
                    any.points[3].insertion_shifts == 4 && setsort::timed_name(any.kernels.at(0)) == "generic (float64)");
    return ok ? 0 : 1;
}

"""What a caller writes against the package's types, checked by mypy --strict (the test python.types): every
public function called as its annotations say, its result used as its type says. It is checked, not run."""
import numpy as np

import setsort
import setsort.grid


def use_the_public_names() -> None:
    a = np.array([5, 2, 9, 1], dtype=np.int32)
    counts: setsort.SortCounts = setsort.hybrid_sort(a, 3, threads=1, kernel=None, stable=False)
    print(counts.merge_comparisons + counts.insertion_shifts)
    values, again = setsort.sorted_counts([5, 2, 9, 1], 3)
    print(values.tolist(), again.insertion_shifts)
    expected: setsort.ExpectedCounts = setsort.expected_counts(100, 8)
    print(expected.merge_comparisons + setsort.expected_comparisons(100, 8).insertion_comparisons)
    print(setsort.insertion_comparisons([5, 2, 9, 1], 3) + 1)
    levels: setsort.LevelsResult = setsort.levels([5, 2, 9, 1], 3)
    exact: setsort.CountsResult = setsort.counts([5, 2, 9, 1], range(1, 5))
    print(levels.k, exact.least_work_k)
    result: setsort.SweepResult = setsort.sweep([5, 2, 9, 1], range(1, 5), repeat=1, kernel="plain", seed=2)
    print(result.least_work_k, result.kernels["plain"]["fastest_k"], result.to_json())
    samples = setsort.sweep_samples([5, 2, 9, 1], [1, 2], [[[1000.0], [1010.0]]])
    print(samples.answers)
    sized: setsort.SizesResult = setsort.sizes(64, 128, repeat=1, kernel="plain")
    print(sized.to_json())
    loaded = setsort.load("run.json")
    if isinstance(loaded, setsort.SweepResult):
        changes = setsort.compare(loaded, result, anyway=True, fail_above=5.0)
        print([change["text"] for change in changes])
    print(setsort.kernels()[0], setsort.columns()["sweep"][0], setsort.__version__)
    grid: setsort.grid.GridResult = setsort.grid.sweep_grid(sizes=(64,), ks=[1, 2], repeat=1)
    print(grid)

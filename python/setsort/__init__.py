"""Counted hybrid merge sort on NumPy arrays, and what its counts say about k.

The sort insertion-sorts every range of at most k values and merge-sorts every
longer one, splitting it in two (the left half takes the extra value of an odd
length). It counts, apart, the key comparisons of its merges (one per value
placed while both runs hold values; on equal keys the right run's value goes
first) and the shifts of its insertions (one per value moved one place right).

Functions
---------
hybrid_sort(a, k, *, threads=1, kernel=None)
    Sort an int32 array in place; return its counts.
sorted_counts(values, k, *, threads=1, kernel=None)
    Sort a copy of any integers; return the sorted array and the counts.
expected_counts(n, k)
    The counts expected for n distinct values in random order.
insertion_comparisons(values, k)
    Insertion sort's key comparisons in the sort of values at k.
expected_comparisons(n, k)
    The key comparisons expected for n distinct values in random order.
levels(values, k)
    The work at each depth of the split tree.
counts(values, ks=None)
    The exact counts at each k (by default every group of k), untimed.
sweep(values, ks=None, *, repeat=15, trials=None, kernel=None, statistic="median", shuffles=200, seed=1, ...)
    Sort and time values at every k of ks (by default every group of k until the time turns), as ksweep does.
sweep_samples(values, ks, samples, *, kernel="plain", ...)
    What a sweep says of timed samples given instead of taken.
sizes(first, last, per_decade=0, *, shape="random", ...)
    Best k against n, as ksweep --sizes does.
columns()
    The column names of the sweeps' rows, as ksweep's CSV gives them.
load(path), compare(old, new, *, anyway=False, fail_above=None, strict=False)
    A saved run read back; two runs compared beyond their noise.
kernels()
    The sort kernels this CPU runs.

Every function takes its values by one rule: a NumPy int32 array as it is
(sorted in place by hybrid_sort, which takes nothing else); any other array
or sequence of integers converted when every value fits in int32, else a
ValueError that names the first that does not; floats, complex numbers,
bools, strings, dates and other objects a TypeError that says how to
convert. Every k, threads and element of ks may be any Python or NumPy
integer. The programs setsorter and ksweep give the same counts for the same
values.
"""
from . import _setsort
from ._runs import TimeGrewError, compare, load
from ._sizes import SizesResult, sizes
from ._sort import (CountsResult, ExpectedComparisons, ExpectedCounts, LevelsResult, SortCounts, counts,
                    expected_comparisons, expected_counts, hybrid_sort, insertion_comparisons, kernels, levels,
                    sorted_counts)
from ._sweeps import (EdgeOfRangeWarning, FitDisagreesWarning, MachineDiffersWarning, RacedOutWarning, SweepResult,
                      SweepWarning, TrialsDisagreeWarning, UnsteadyTimingWarning, columns, sweep, sweep_samples)

__all__ = ["SortCounts", "ExpectedCounts", "ExpectedComparisons", "SweepResult", "hybrid_sort", "sorted_counts",
           "expected_counts", "insertion_comparisons", "expected_comparisons", "levels", "sweep", "sizes", "kernels",
           "SweepWarning", "UnsteadyTimingWarning", "EdgeOfRangeWarning", "TrialsDisagreeWarning",
           "FitDisagreesWarning", "RacedOutWarning", "MachineDiffersWarning", "columns", "sweep_samples", "SizesResult", "LevelsResult",
           "counts", "CountsResult", "load", "compare", "TimeGrewError"]
__version__ = _setsort.__version__

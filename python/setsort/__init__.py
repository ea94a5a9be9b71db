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
sweep(values, ks, *, repeat=15, trials=3, kernel=None, statistic="median", shuffles=200, seed=1, progress=None)
    Sort and time values at every k of ks, as ksweep does.
sweep_samples(values, ks, samples, *, kernel="plain", ...)
    What a sweep says of timed samples given instead of taken.
sizes(first, last, per_decade=0, *, shape="random", ...)
    Best k against n, as ksweep --sizes does.
columns()
    The column names of the sweeps' rows, as ksweep's CSV gives them.
load(path), compare(old, new, *, anyway=False)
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
import collections
import json
import operator
import os
import sys
import warnings

import numpy as np

from . import _setsort

__all__ = ["SortCounts", "ExpectedCounts", "ExpectedComparisons", "SweepResult", "hybrid_sort", "sorted_counts",
           "expected_counts", "insertion_comparisons", "expected_comparisons", "levels", "sweep", "sizes", "kernels",
           "SweepWarning", "UnsteadyTimingWarning", "EdgeOfRangeWarning", "TrialsDisagreeWarning",
           "FitDisagreesWarning", "columns", "sweep_samples", "SizesResult", "load", "compare"]
__version__ = _setsort.__version__

SortCounts = _setsort.SortCounts

ExpectedCounts = collections.namedtuple(
    "ExpectedCounts", "merge_comparisons insertion_shifts sd_merge_comparisons sd_insertion_shifts sd_total")
ExpectedCounts.__doc__ = """The counts to expect for distinct values in uniformly random order, and
their standard deviations (sd_total: of their sum), all floats."""

ExpectedComparisons = collections.namedtuple(
    "ExpectedComparisons",
    "merge_comparisons insertion_comparisons sd_merge_comparisons sd_insertion_comparisons sd_key_comparisons")
ExpectedComparisons.__doc__ = """The key comparisons to expect for distinct values in uniformly random
order, the merges' and the insertions', and their standard deviations
(sd_key_comparisons: of their sum), all floats."""


class SweepWarning(UserWarning):
    """A sweep's answer is less sure than it reads; its subclasses say why."""


class UnsteadyTimingWarning(SweepWarning):
    """Some ks' samples are too spread, or fall in two clusters, to rank by."""


class EdgeOfRangeWarning(SweepWarning):
    """The fastest k, its band or the fit's k lies on an end of the swept ks."""


class TrialsDisagreeWarning(SweepWarning):
    """Some trial's fastest group lies outside another trial's band."""


class FitDisagreesWarning(SweepWarning):
    """The cost fit's fastest k and its time disagree with the measurement."""


_WARNING_KINDS = {"unsteady": UnsteadyTimingWarning, "edge": EdgeOfRangeWarning, "trials": TrialsDisagreeWarning,
                  "fit": FitDisagreesWarning}

_INT32_MIN = -2**31
_INT32_MAX = 2**31 - 1
_RANGE = "-2147483648..2147483647"


def _int32_values(values, what):
    """values as a new one-dimensional int32 array, by the module's one rule."""
    if isinstance(values, (str, bytes)):
        raise TypeError(f"{what} must be integers, not {type(values).__name__}; "
                        "convert text with int(), or split it first")
    array = values if isinstance(values, np.ndarray) else np.asarray(values)
    kind = array.dtype.kind
    if kind in "fc" and not isinstance(values, np.ndarray):
        # NumPy makes floats of ints it cannot hold in one integer type (an
        # int64 beside a uint64): each element is judged on its own.
        array = np.asarray(values, dtype=object)
        kind = "O"
    if array.size == 0:
        return np.zeros(0, dtype=np.int32)
    if kind == "b":
        raise TypeError(f"{what} must be integers, not bools; if 0 and 1 are meant, convert with "
                        "np.asarray(values, dtype=np.int32)")
    if kind in "fc":
        raise TypeError(f"{what} must be integers, not {array.dtype} (NaN included); round them first, "
                        "for example np.rint(a).astype(np.int32), after checking for NaN")
    if kind == "O":
        return _int32_objects(array.ravel(), what)
    if kind not in "iu":
        raise TypeError(f"{what} must be integers, not dtype {array.dtype}; convert with int() or "
                        "a.astype(np.int32)")
    flat = array.ravel()
    outside = np.flatnonzero((flat < _INT32_MIN) | (flat > _INT32_MAX)) if kind == "i" else np.flatnonzero(flat > _INT32_MAX)
    if outside.size:
        at = int(outside[0])
        raise ValueError(f"{what}: the value {int(flat[at])} at index {at} lies outside the int32 range {_RANGE}")
    return flat.astype(np.int32)


def _int32_objects(flat, what):
    """The objects of flat as int32 values: each an integer by operator.index (its own errors pass on), not a
    bool; every type is judged before any range."""
    ints = []
    for at, value in enumerate(flat):
        if isinstance(value, (bool, np.bool_)):
            raise TypeError(f"{what} must be integers, not bools (at index {at})")
        try:
            ints.append(operator.index(value))
        except TypeError:
            raise TypeError(f"{what} must be integers; the value {value!r} at index {at} is a "
                            f"{type(value).__name__} (round or convert it with int())") from None
    for at, v in enumerate(ints):
        if not _INT32_MIN <= v <= _INT32_MAX:
            raise ValueError(f"{what}: the value {v} at index {at} lies outside the int32 range {_RANGE}")
    return np.array(ints, dtype=np.int32)


def _kernel_names(kernel, one):
    """kernel as a list of the kernel names it gives (empty for None); one: a single kernel only."""
    if kernel is None:
        return []
    if isinstance(kernel, str):
        names = [kernel]
    elif one:
        raise TypeError(f"kernel must be a str or None, not {type(kernel).__name__}")
    else:
        names = list(kernel)
        if not names:
            raise ValueError(f"kernel is an empty list; give None, or some of {', '.join(kernels())}")
    unique = []
    for name in names:
        if not isinstance(name, str):
            raise TypeError(f"kernel names are str, not {type(name).__name__} ({name!r})")
        if name not in kernels():
            raise ValueError(f"kernel must be one of {', '.join(kernels())} (setsort.kernels()) or None, not {name!r}")
        if name not in unique:
            unique.append(name)
    return unique


def _range_triple(ks):
    """A range's first and last k and its step."""
    return ks[0], ks[-1], ks.step


def _ks(ks, n):
    """The ks of a sweep of n values, ascending and distinct: a range stops at n, as ksweep's do."""
    if isinstance(ks, range) and ks.step > 0 and len(ks) > 1:
        chosen = _setsort.ks_of_range(_range_triple(ks), n)  # The rule ksweep's ranges follow.
    else:
        chosen = [operator.index(k) for k in (ks.tolist() if isinstance(ks, np.ndarray) else ks)]
    chosen = sorted({min(max(k, 1), _INT32_MAX) for k in chosen})
    if not chosen:
        raise ValueError("ks is empty; give at least one k")
    return chosen


_LIMITS = _setsort.limits


def _whole(value, what, least, most):
    """value as an int from least to most: any Python or NumPy integer (its own TypeError passes on), else a
    ValueError that names the argument and its range, before anything reaches the extension."""
    v = operator.index(value)
    if not least <= v <= most:
        raise ValueError(f"{what} must be from {least} to {most}, not {v}")
    return v


def _percent(value, what):
    """value as a float from 0 to 100 (NaN and infinities refused)."""
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, (int, float, np.integer, np.floating)):
        raise TypeError(f"{what} must be a number from 0 to 100, not {type(value).__name__}")
    v = float(value)
    if not 0.0 <= v <= 100.0:
        raise ValueError(f"{what} must be a percentage from 0 to 100, not {v}")
    return v


def kernels():
    """The sort kernels this CPU runs, fastest first.

    Returns
    -------
    list of str
        Some of 'avx512', 'avx2', 'plain' and 'literal'; 'plain' and 'literal'
        always.

    Examples
    --------
    >>> {'plain', 'literal'} <= set(kernels())
    True
    """
    return _setsort.kernels()


def hybrid_sort(a, k, *, threads=1, kernel=None):
    """Sort a in place with the hybrid merge sort and count its work.

    hybrid_sort(a: numpy.ndarray[numpy.int32], k: int, *, threads: int = 1, kernel: str | None = None) -> SortCounts

    Parameters
    ----------
    a : numpy.ndarray of numpy.int32
        One-dimensional, C-contiguous and writable. Anything else raises
        TypeError (another type or dtype: convert with ``a.astype(np.int32)``,
        or sort a copy with ``sorted_counts``) or ValueError (another shape, a
        strided view, a read-only array, an array that another thread is
        sorting at the moment).
    k : int
        Ranges of at most k values are insertion-sorted, longer ones split.
        Any Python or NumPy integer: below 1 sorts as 1 (a pure merge sort).
    threads : int, optional
        Threads for the top levels (0 for every core); the counts are the same
        on any number. The literal kernel always runs on one.
    kernel : {None, 'avx512', 'avx2', 'plain', 'literal'}, optional
        The kernel that carries out the steps; None for the fastest this CPU
        runs (or SETSORT_SORT_PATH's, read at import). See ``kernels()``.

    Returns
    -------
    SortCounts
        Named tuple (merge_comparisons, insertion_shifts) of Python ints.

    Notes
    -----
    The GIL is released while an array of 4096 values or more is sorted.

    Examples
    --------
    >>> a = np.array([5, 2, 9, 1], dtype=np.int32)
    >>> hybrid_sort(a, 3)
    setsort.SortCounts(merge_comparisons=3, insertion_shifts=2)
    >>> a
    array([1, 2, 5, 9], dtype=int32)
    """
    _kernel_names(kernel, one=True)
    return _setsort.sort(a, k, threads, kernel)


def sorted_counts(values, k, *, threads=1, kernel=None):
    """Sort a copy of values and count the work.

    sorted_counts(values: array_like of int, k: int, *, threads: int = 1, kernel: str | None = None)
    -> tuple[numpy.ndarray, SortCounts]

    Parameters
    ----------
    values : array_like of int
        Any array or sequence of integers within the int32 range, flattened.
    k, threads, kernel
        As for ``hybrid_sort``.

    Returns
    -------
    (numpy.ndarray, SortCounts)
        A new sorted int32 array, and the counts.

    Examples
    --------
    >>> values, counts = sorted_counts([5, 2, 9, 1], 3)
    >>> values.tolist(), counts.merge_comparisons, counts.insertion_shifts
    ([1, 2, 5, 9], 3, 2)
    """
    _kernel_names(kernel, one=True)
    copy = _int32_values(values, "sorted_counts's values")
    counts = _setsort.sort(copy, k, threads, kernel)
    return copy, counts


def expected_counts(n, k):
    """The counts expected for n distinct values in uniformly random order.

    expected_counts(n: int, k: int) -> ExpectedCounts

    Parameters
    ----------
    n : int
        The number of values, 0 or more.
    k : int
        The threshold, as for ``hybrid_sort``.

    Returns
    -------
    ExpectedCounts
        Named tuple of floats: merge_comparisons and insertion_shifts, the
        means over every ordering, and sd_merge_comparisons,
        sd_insertion_shifts and sd_total, their exact standard deviations,
        summed over the split tree as ksweep does.

    Examples
    --------
    >>> e = expected_counts(3, 3)   # inversions of 3 values: 0, 1, 1, 2, 2, 3
    >>> e.insertion_shifts, round(e.sd_insertion_shifts ** 2, 6)
    (1.5, 0.916667)
    >>> expected_counts(0, 4)
    ExpectedCounts(merge_comparisons=0.0, insertion_shifts=0.0, sd_merge_comparisons=0.0, sd_insertion_shifts=0.0, sd_total=0.0)
    """
    n = _whole(n, "n", 0, 2**63 - 1)
    return ExpectedCounts(*_setsort.expected(n, k))


def levels(values, k):
    """Where the counts of the sort of values at k come from: each depth of its split tree.

    levels(values: array_like of int, k: int) -> dict[str, numpy.ndarray]

    Parameters
    ----------
    values : array_like of int
        The set, by the module's rule for values.
    k : int
        The threshold, as for ``hybrid_sort``.

    Returns
    -------
    dict of numpy.ndarray
        One array per column of ``ksweep --levels --csv`` but set and k
        (depth, ranges, min_length, max_length, leaves, merge_comparisons,
        insertion_shifts, insertion_comparisons), a row per depth; the depths add up to the sort's
        counts. ``pandas.DataFrame(levels(...))`` takes it as it is.

    Examples
    --------
    >>> t = levels([5, 2, 9, 1], 3)
    >>> t["merge_comparisons"].tolist(), t["insertion_shifts"].tolist(), t["leaves"].tolist()
    ([3, 0], [0, 2], [0, 2])
    """
    data = _int32_values(values, "levels's values")
    return _setsort.levels(data, k)


def insertion_comparisons(values, k):
    """Insertion sort's key comparisons in the sort of values at threshold k.

    insertion_comparisons(values: array_like of int, k: int) -> int

    Each leaf's insertion sort compares a key once per shift, and once more
    to end its inner loop unless the key moved to the front of the leaf; the
    sort's own counters count only the shifts.

    Parameters
    ----------
    values : array_like of int
        The set, by the module's rule for values.
    k : int
        The threshold, as for ``hybrid_sort``.

    Returns
    -------
    int
        The comparisons, the same on every kernel.

    Examples
    --------
    >>> insertion_comparisons([5, 2, 9, 1], 3), insertion_comparisons([5, 2, 9, 1], 4)
    (2, 5)
    """
    return _setsort.insertion_comparisons(_int32_values(values, "insertion_comparisons's values"), k)


def expected_comparisons(n, k):
    """The key comparisons expected for n distinct values in uniformly random order.

    expected_comparisons(n: int, k: int) -> ExpectedComparisons

    Per leaf of m values insertion sort makes m(m-1)/4 + m - H_m comparisons on
    average; the merges make what expected_counts says; the standard
    deviations are exact, summed over the split tree.

    Parameters
    ----------
    n : int
        The number of values, 0 or more.
    k : int
        The threshold, as for ``hybrid_sort``.

    Returns
    -------
    ExpectedComparisons
        Named tuple of floats: the means of the merges' and the insertions'
        comparisons, and their standard deviations and that of their sum.

    Examples
    --------
    >>> e = expected_comparisons(3, 3)   # 2, 2, 3, 3, 3, 3 over the six orders
    >>> round(e.insertion_comparisons, 6), round(e.sd_insertion_comparisons ** 2, 6)
    (2.666667, 0.222222)
    """
    n = _whole(n, "n", 0, 2**63 - 1)
    return ExpectedComparisons(*_setsort.expected_comparisons(n, k))


class SweepResult(dict):
    """The result of ``sweep``: a dict of equal-length arrays, one per column, and beside them

    kernels : dict of str to dict
        Per kernel, its answers as plain values: fastest_k, fastest_ns, band
        (runs of k as (first, last)), band_text, trials ((first k, last k),
        trials won) most first, trials_text, trials_disagree, shares (the
        bootstrap's share per group of k, keyed by (first k, last k)),
        fastest_edge, band_edge and fit_edge ('' inside the range, 'first' or
        'last'), unsteady (how many ks) and warnings ((kind, text) pairs).
    fits : dict of str to dict
        Per kernel, the cost fit: status ('fitted', 'too few groups',
        'singular', 'not physical' or 'disagrees'), reason, groups,
        ns_per_comparison, ns_per_shift, ns_per_leaf, r_squared, predicted_k
        (None unless fitted), and, as before, fastest_k and fastest_shares.
    null : dict
        The null as numbers: source ('exact' or 'shuffles'), shuffles, the
        largest deviation's z, p and k (None when every order sorts alike),
        p_resolution, far_from_random and far_from_random_sd.
    randomness : str
        The same as ksweep's sentence.
    least_work_k, fewest_comparisons_k : int
        The k of least total work and of fewest key comparisons among the ks.
    least_work_k_every, fewest_comparisons_k_every : int
        The same over every k from 1 to n, swept or not.
    trials : int
        The trials the rounds ran in.
    """

    def __init__(self, result, document=None):
        super().__init__(result["columns"])
        self._document = document if document is not None else result.get("document")
        self.kernels = result["kernels"]
        self.fits = result["fits"]
        self.null = result["null"]
        self.randomness = result["randomness"]
        self.least_work_k = result["least_work_k"]
        self.least_work_k_every = result["least_work_k_every"]
        self.fewest_comparisons_k = result["fewest_comparisons_k"]
        self.fewest_comparisons_k_every = result["fewest_comparisons_k_every"]
        self.trials = result["trials"]

    def to_json(self, path=None):
        """The run as a saved run's JSON document (docs/saved-runs.md), written to path when given."""
        return _to_json(self._document, path)

    @property
    def provenance(self):
        """Where the run was made: program, version, compiler, CPU, date, call, seed and data."""
        return json.loads(self._document)["provenance"]

    def __repr__(self):
        rows = len(self["k"]) if "k" in self else 0
        ks = self["k"]
        fastest = ", ".join(f"{name} k = {answers['fastest_k']}" for name, answers in self.kernels.items())
        span = f"k {ks.min()}-{ks.max()}" if rows else "no k"
        return (f"<SweepResult n={int(self['n'][0]) if rows else 0}, {span}, {self.trials} trials, "
                f"least work k = {self.least_work_k}, fastest: {fastest}; {rows} rows>")


def _progress_line(round_, rounds, k, seconds_left):
    """Writes where a sweep is on standard error, over the line before."""
    where = "warm-up" if round_ == 0 else f"round {round_} of {rounds}"
    left = f"; about {seconds_left:.0f} s left" if seconds_left > 0 else ""
    sys.stderr.write(f"\rsetsort.sweep: {where}, k = {k}{left}\x1b[K")
    sys.stderr.flush()


def _progress_of(progress):
    """The callable that progress= names: None, a callable, or True for a line on standard error."""
    if progress is None or progress is False:
        return None
    if progress is True:
        return _progress_line
    if callable(progress):
        return progress
    raise TypeError(f"progress must be None, True or a callable, not {type(progress).__name__}")


def sweep(values, ks, *, repeat=15, trials=3, kernel=None, statistic="median", shuffles=200, seed=1, progress=None):
    """Sort and time values at every k of ks, as ksweep does.

    sweep(values: array_like of int, ks: iterable of int, *, repeat: int = 15, trials: int = 3,
    kernel: str | list[str] | None = None, statistic: str = "median", shuffles: int = 200, seed: int = 1,
    progress: bool | callable | None = None) -> SweepResult

    Parameters
    ----------
    values : array_like of int
        The set, by the module's rule for values; at least one value.
    ks : iterable of int
        The values of k: any iterable of Python or NumPy integers, an array
        included (each below 1 as 1; repeats count once). A ``range`` stops at
        n, as ksweep's ranges do, since every k from n on sorts alike.
    repeat : int, optional
        Timed rounds after the warm-ups, over every trial, each one sample per
        k and kernel.
    trials : int, optional
        Independent trials the rounds are shared among, each with fresh
        buffers and its own order of k and kernels (at most repeat).
    kernel : str, list of str or None, optional
        The kernel, or kernels timed side by side in the same rounds
        (repeats count once).
    statistic : {'median', 'min'}, optional
        What ranks the ks and draws each kernel's band.
    shuffles : int, optional
        Shuffles of a set whose values repeat, for the counts to expect of a
        random order of its values (distinct values get the exact ones).
    seed : int, optional
        Of the shuffles, the bootstrap's resamples and the trials' orders.
    progress : bool or callable, optional
        True for a progress line on standard error, or a callable given
        (round, rounds, k, seconds_left) before every sample (round 0 is a
        warm-up).

    Returns
    -------
    SweepResult
        A dict of arrays, one per column of ksweep's CSV (``columns()["sweep"]``),
        one row per k and kernel, and group, fit_ns (the cost fit's time, NaN
        where there is none) and fastest (true at each kernel's fastest k);
        with each kernel's answers, the cost fits and the null beside them
        (see ``SweepResult``). ``pandas.DataFrame(sweep(...))`` takes it as
        it is.

    Warns
    -----
    UnsteadyTimingWarning, EdgeOfRangeWarning, TrialsDisagreeWarning, FitDisagreesWarning
        One per kernel and kind, as ksweep's text and warnings say them; all
        are SweepWarning, which ``warnings.simplefilter`` can silence at once.

    Notes
    -----
    Ctrl-C ends a sweep between two of its steps with KeyboardInterrupt.

    Examples
    --------
    >>> s = sweep([5, 2, 9, 1], range(1, 10), repeat=1, kernel="plain")
    >>> s["k"].tolist(), s["total"].tolist()    # the range stops at n = 4
    ([1, 2, 3, 4], [5, 5, 5, 4])
    >>> s["insertion_comparisons"].tolist(), s["key_comparisons"].tolist()
    ([0, 2, 2, 5], [5, 5, 5, 5])
    >>> str(s["null"][0]), s.least_work_k, s.null["source"]
    ('exact', 4, 'exact')
    """
    names = _kernel_names(kernel, one=False)
    data = _int32_values(values, "sweep's values")
    if data.size == 0:
        raise ValueError("sweep needs at least one value")
    chosen = _ks(ks, data.size)
    if not isinstance(statistic, str) or statistic not in ("median", "min"):
        raise ValueError(f"statistic must be 'median' or 'min', not {statistic!r}")
    rounds = _whole(repeat, "repeat", 1, _LIMITS["max_repeat"])
    call = _call("sweep", data, ks=chosen, repeat=rounds, trials=trials, kernel=kernel, statistic=statistic,
                 shuffles=shuffles, seed=seed)
    result = SweepResult(_setsort.sweep(data, chosen, rounds, names, statistic,
                                        _whole(shuffles, "shuffles", 1, _LIMITS["max_shuffles"]),
                                        _whole(trials, "trials", 1, _LIMITS["max_repeat"]),
                                        _whole(seed, "seed", 0, 2**32 - 1), _progress_of(progress), call))
    if progress is True:
        sys.stderr.write("\r\x1b[K")
    _warn(result, stacklevel=3)
    return result


def _to_json(document, path):
    """document, written to path when given (by a temporary file renamed into place)."""
    if document is None:
        raise ValueError("this result has no saved run")
    if path is not None:
        temporary = f"{os.fspath(path)}.{os.getpid()}.tmp"
        with open(temporary, "w", encoding="utf-8") as out:
            out.write(document)
        os.replace(temporary, path)
    return document


class SizesResult(dict):
    """The result of ``sizes``: a dict of arrays, one per column of ksweep's size CSV, with
    ``to_json()`` and ``provenance`` as a SweepResult has them."""

    def __init__(self, columns, document):
        super().__init__(columns)
        self._document = document

    to_json = SweepResult.to_json
    provenance = SweepResult.provenance


def _call(name, data, **arguments):
    """The call as a saved run records it: "setsort.sweep(<2000 int32 values>, ks=[1, ..., 64], repeat=15, ...)"."""
    shown = []
    for key, value in arguments.items():
        if key == "ks":
            value = list(value)
            value = f"[{value[0]}, ..., {value[-1]}]" if len(value) > 3 else repr(value)
            shown.append(f"ks={value}")
        else:
            shown.append(f"{key}={value!r}")
    what = f"<{data.size} int32 values>, " if data is not None else ""
    return f"setsort.{name}({what}{', '.join(shown)})"


def load(path):
    """The saved run at path, as ``ksweep --json`` or ``to_json`` wrote it.

    load(path: str | os.PathLike) -> SweepResult | list[SweepResult] | SizesResult

    Parameters
    ----------
    path : str or os.PathLike
        The file of the saved run.

    Returns
    -------
    SweepResult, list of SweepResult or SizesResult
        The sweep of a run of one set; a list, one per set, of a run of
        several; the rows of a size sweep. The answers are drawn again from
        the saved samples, by the settings saved beside them.

    Examples
    --------
    >>> import os, tempfile
    >>> r = sweep_samples([5, 2, 9, 1], range(1, 5), [[[1000.0, 1010.0, 990.0]] * 4])
    >>> path = os.path.join(tempfile.mkdtemp(), "run.json")
    >>> _ = r.to_json(path)
    >>> load(path).kernels["plain"]["fastest_k"], load(path)["k"].tolist()
    (1, [1, 2, 3, 4])
    """
    with open(path, encoding="utf-8") as saved:
        document = saved.read()
    run = _setsort.load(document)
    if run["sizes"] is not None:
        return SizesResult(run["sizes"], document)
    results = [SweepResult(sweep, document) for sweep in run["sweeps"]]
    return results[0] if len(results) == 1 else results


def _document_of(run):
    """The JSON text of a result, of a path to a saved run, or of the text itself."""
    if isinstance(run, (SweepResult, SizesResult)):
        return run.to_json()
    if isinstance(run, str) and run.lstrip().startswith("{"):
        return run
    with open(run, encoding="utf-8") as saved:
        return saved.read()


def compare(old, new, *, anyway=False):
    """Did the fastest k, its band or its time move between two runs, beyond the noise of both?

    compare(old, new, *, anyway: bool = False) -> list[dict]

    Parameters
    ----------
    old, new : SweepResult, str or os.PathLike
        Two runs: results, paths of saved runs, or their JSON text.
    anyway : bool, optional
        Compare runs of other data or other kernels too.

    Returns
    -------
    list of dict
        Per set and kernel timed in both: set, kernel, old_k, new_k, k_moved
        (each run's fastest outside the other's band), old_ns, new_ns,
        time_moved (the medians apart by more than both notches and 1%) and
        text, as ksweep --compare says it.

    Raises
    ------
    ValueError
        When the runs cannot be compared, with the reason: other data or
        kernels (unless anyway), other sets, or size sweeps.

    Examples
    --------
    >>> a = sweep_samples([5, 2, 9, 1], range(1, 5), [[[1000.0, 1010.0, 990.0]] * 4])
    >>> b = sweep_samples([5, 2, 9, 1], range(1, 5), [[[2000.0, 2010.0, 1990.0]] * 4])
    >>> compare(a, b)[0]["text"]
    'plain: fastest k 1 -> 1, within the bands; its time 1.00 µs -> 2.00 µs, +100%, beyond the noise'
    """
    return _setsort.compare(_document_of(old), _document_of(new), bool(anyway))


def _warn(result, stacklevel):
    """Raises each kernel's warnings of result as the warning of its kind."""
    for answers in result.kernels.values():
        for kind, text in answers["warnings"]:
            warnings.warn(text, _WARNING_KINDS[kind], stacklevel=stacklevel)


_KERNEL_LABELS = ("avx512", "avx2", "plain", "literal")


def sweep_samples(values, ks, samples, *, kernel="plain", statistic="median", shuffles=200, seed=1):
    """What a sweep says of timed samples given instead of taken, as ``sweep`` would say it.

    sweep_samples(values: array_like of int, ks: iterable of int, samples: array_like of float, *,
    kernel: str | list[str] = "plain", statistic: str = "median", shuffles: int = 200, seed: int = 1) -> SweepResult

    Parameters
    ----------
    values : array_like of int
        The set the samples timed, by the module's rule for values.
    ks : iterable of int
        The ks the samples timed, as for ``sweep``.
    samples : array_like of float
        Nanoseconds per sort, shaped (trials, len(ks), rounds) for one kernel
        or (kernels, trials, len(ks), rounds) for several: kept from an
        earlier run, from another machine, or made up.
    kernel : str or list of str, optional
        The kernel, or kernels, that took the samples: any of avx512, avx2,
        plain and literal, whether or not this CPU runs it.
    statistic, shuffles, seed
        As for ``sweep``.

    Returns
    -------
    SweepResult
        As ``sweep`` returns it, with the same warnings.

    Examples
    --------
    >>> flat = [[[1000.0, 1010.0, 990.0]] * 4]   # one trial, four ks, three rounds
    >>> r = sweep_samples([5, 2, 9, 1], range(1, 5), flat)
    >>> r.kernels["plain"]["fastest_k"], r.trials
    (1, 1)
    """
    names = [kernel] if isinstance(kernel, str) else list(kernel)
    for name in names:
        if name not in _KERNEL_LABELS:
            raise ValueError(f"kernel names are {', '.join(_KERNEL_LABELS)}, not {name!r}")
    data = _int32_values(values, "sweep_samples's values")
    if data.size == 0:
        raise ValueError("sweep_samples needs at least one value")
    chosen = _ks(ks, data.size)
    times = np.asarray(samples, dtype=np.float64)
    if times.ndim == 3:
        times = times[np.newaxis]
    if times.ndim != 4 or times.shape[0] != len(names) or times.shape[2] != len(chosen):
        raise ValueError(f"samples must be shaped (trials, {len(chosen)}, rounds) for one kernel or "
                         f"({len(names)}, trials, {len(chosen)}, rounds), not {np.shape(samples)}")
    if not isinstance(statistic, str) or statistic not in ("median", "min"):
        raise ValueError(f"statistic must be 'median' or 'min', not {statistic!r}")
    call = _call("sweep_samples", data, ks=chosen, samples=f"<{times.size} samples>", kernel=kernel,
                 statistic=statistic, shuffles=shuffles, seed=seed)
    result = SweepResult(_setsort.sweep_samples(data, chosen, names, statistic,
                                                _whole(shuffles, "shuffles", 1, _LIMITS["max_shuffles"]),
                                                _whole(seed, "seed", 0, 2**32 - 1), times.tolist(), call))
    _warn(result, stacklevel=3)
    return result


def columns():
    """The column names of a sweep's, a size sweep's and a split tree's rows, as ksweep's CSV gives them.

    columns() -> dict[str, list[str]]

    Parameters
    ----------
    None

    Returns
    -------
    dict of str to list of str
        The names under 'sweep', 'sizes' and 'levels', in the CSV's order.

    Examples
    --------
    >>> columns()["levels"][-3:]
    ['merge_comparisons', 'insertion_shifts', 'insertion_comparisons']
    """
    return {name: list(names) for name, names in _setsort.columns.items()}


def sizes(first, last, per_decade=0, *, shape="random", seed=1, distinct=16, swapped=1.0, run_length=1000,
          ks=None, repeat=15, kernel=None, statistic="median"):
    """Best k against n, as ``ksweep --sizes`` gives it.

    sizes(first: int, last: int, per_decade: int = 0, *, shape: str = "random", seed: int = 1, distinct: int = 16,
    swapped: float = 1.0, run_length: int = 1000, ks: iterable of int | None = None, repeat: int = 15,
    kernel: str | list[str] | None = None, statistic: str = "median") -> dict[str, numpy.ndarray]

    Parameters
    ----------
    first, last : int
        The sizes: first, 2 first, 4 first, ... up to last, or per_decade
        sizes per decade on a log scale (1 <= first <= last <= 50,000,000,
        as ksweep --sizes takes them).
    per_decade : int, optional
        0 for powers of two, else 1 to 100.
    shape : str, optional
        The data: random, ascending, descending, few-distinct, nearly-sorted,
        organ-pipe or sawtooth, with seed, distinct, swapped (percent) and
        run_length as ksweep's options of the same names.
    ks : iterable of int, optional
        The ks of each size (a range stops at n); by default 1 to the smaller
        of n and 128.
    repeat, kernel, statistic
        As for ``sweep``.

    Returns
    -------
    dict of numpy.ndarray
        One array per column of ksweep's size CSV (n, least_work_k,
        least_work_total, fastest_k, fastest_ns, as_fast_from, as_fast_to,
        as_fast, kernel), a row per n and kernel.

    Examples
    --------
    >>> t = sizes(4, 16, repeat=1, kernel="plain")
    >>> t["n"].tolist(), t["least_work_k"].tolist()
    ([4, 8, 16], [2, 8, 8])
    """
    names = _kernel_names(kernel, one=False)
    most = _LIMITS["max_generated_n"]
    first = _whole(first, "first", 1, most)
    last = _whole(last, "last", 1, most)
    if last < first:
        raise ValueError(f"last ({last}) must not be below first ({first})")
    per_decade = operator.index(per_decade)
    if not 0 <= per_decade <= 100:
        raise ValueError(f"per_decade must be 0 to 100, not {per_decade}")
    chosen = None if ks is None else _ks(ks, last)
    triple = _range_triple(ks) if isinstance(ks, range) and ks.step > 0 and len(ks) > 1 else None
    if not isinstance(shape, str):
        raise TypeError(f"shape must be a str, not {type(shape).__name__}")
    if not isinstance(statistic, str) or statistic not in ("median", "min"):
        raise ValueError(f"statistic must be 'median' or 'min', not {statistic!r}")
    call = _call("sizes", None, first=first, last=last, per_decade=per_decade, shape=shape, seed=seed,
                 repeat=repeat, kernel=kernel, statistic=statistic)
    columns = _setsort.sizes(first, last, per_decade, shape, _whole(seed, "seed", 0, 2**32 - 1),
                             _whole(distinct, "distinct", 1, _INT32_MAX), _percent(swapped, "swapped"),
                             _whole(run_length, "run_length", 1, most), chosen, triple,
                             _whole(repeat, "repeat", 1, _LIMITS["max_repeat"]), names, statistic, call)
    document = columns.pop("document")
    return SizesResult(columns, document)

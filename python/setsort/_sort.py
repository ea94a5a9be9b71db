"""The sort and its counts: the sorted values, the counts of one sort, what a random order would give,
and the work at each depth of the split tree."""
from __future__ import annotations

import collections
from typing import Any, Optional, Sequence, Union

import numpy as np
import numpy.typing as npt

from . import _setsort
from ._arguments import _kernel_names, _ks, _numbers, _order_of, _whole
from ._notebook import _Rows, _new_figure, _result_html, _svg_of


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


def kernels() -> list[str]:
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


def hybrid_sort(a: npt.NDArray[Any], k: int, *, threads: int = 1, kernel: Optional[str] = None,
                stable: bool = False) -> SortCounts:
    """Sort a in place with the hybrid merge sort and count its work.

    hybrid_sort(a: numpy.ndarray[numpy.int32], k: int, *, threads: int = 1, kernel: str | None = None,
                stable: bool = False) -> SortCounts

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
    stable : bool, optional
        Count by the stable rule: a merge takes ties from the left run (the
        default takes them from the right, as the algorithm is described).
        The sorted values are the same; the merge comparisons differ where
        values repeat: ``[1, 1, 2, 1]`` at k 2 makes 2 under it, 3 without.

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
    return _setsort.sort(a, k, threads, kernel, bool(stable))


def sorted_counts(values: npt.ArrayLike, k: int, *, threads: int = 1, kernel: Optional[str] = None,
                  stable: bool = False) -> tuple[npt.NDArray[Any], SortCounts]:
    """Sort a copy of values and count the work.

    sorted_counts(values: array_like of int, k: int, *, threads: int = 1, kernel: str | None = None,
                  stable: bool = False)
    -> tuple[numpy.ndarray, SortCounts]

    Parameters
    ----------
    values : array_like of int
        Any array or sequence of integers within the int32 range, flattened.
    k, threads, kernel, stable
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
    copy = _numbers(values, "sorted_counts's values")
    counts = _setsort.sort(copy, k, threads, kernel, bool(stable))
    return copy, counts


def expected_counts(n: int, k: int) -> ExpectedCounts:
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


def levels(values: npt.ArrayLike, k: int) -> LevelsResult:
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
    LevelsResult
        A dict of one array per column of ``ksweep --levels --csv`` but set
        and k (depth, ranges, min_length, max_length, leaves,
        merge_comparisons, insertion_shifts, insertion_comparisons), a row per
        depth; the depths add up to the sort's counts. ``to_frame()`` gives
        its DataFrame; a notebook shows its table and, for a set of at most
        64 values, the split tree as ``ksweep --tree`` draws it, else a chart
        of the work at each depth.

    Examples
    --------
    >>> t = levels([5, 2, 9, 1], 3)
    >>> t["merge_comparisons"].tolist(), t["insertion_shifts"].tolist(), t["leaves"].tolist()
    ([3, 0], [0, 2], [0, 2])
    """
    data = _order_of(_numbers(values, "levels's values"))
    return LevelsResult(_setsort.levels(data, k), k, data if len(data) <= _setsort.max_tree_values else None)


def counts(values: npt.ArrayLike,
           ks: Optional[Union[range, Sequence[int], npt.NDArray[Any]]] = None) -> CountsResult:
    """The exact counts of the sort of values at each k, untimed, as ``ksweep --counts`` gives them.

    counts(values: array_like of int, ks: iterable of int | None = None) -> CountsResult

    Parameters
    ----------
    values : array_like of int
        The set, by the module's rule for values.
    ks : iterable of int, optional
        The thresholds (a range stops at n, as ksweep's do); by default the
        smallest k of every group of k that sort alike, 1 to n (about
        2 lg n of them: the other ks give the same counts as their group's).

    Returns
    -------
    CountsResult
        A dict of one array per column of ``ksweep --counts --csv`` but set
        (n, k, group, merge_comparisons, insertion_shifts, total,
        insertion_comparisons, key_comparisons, least_work_k_every,
        fewest_comparisons_k_every, and the fewest and the most counts any
        order of n values gives: best_merge_comparisons,
        worst_merge_comparisons, best_insertion_shifts,
        worst_insertion_shifts), a row per k, ascending; the least work
        and fewest key comparisons over every k as attributes. The counts
        equal the sort's own, found by one merge sort of the values, in
        about the time of one sort at any k.

    Examples
    --------
    >>> c = counts([5, 2, 9, 1], [1, 2, 3, 4])
    >>> c["merge_comparisons"].tolist(), c["insertion_shifts"].tolist()
    ([5, 3, 3, 0], [0, 2, 2, 4])
    >>> c.least_work_k, c.least_work, c.fewest_comparisons_k
    (4, 4, 1)
    """
    data = _order_of(_numbers(values, "counts's values"))
    chosen = [] if ks is None else _ks(ks, len(data))
    return CountsResult(*_setsort.exact_counts(data, chosen))


class CountsResult(_Rows):
    """The result of ``counts``: a dict of arrays, a row per k, with the least work (``least_work_k``,
    ``least_work``) and the fewest key comparisons (``fewest_comparisons_k``, ``fewest_comparisons``) over every
    k from 1 to n, and ``to_frame()``; in a notebook it shows its rows and the counts against k."""

    def __init__(self, columns, best):
        super().__init__(columns)
        self.least_work_k, self.least_work, self.fewest_comparisons_k, self.fewest_comparisons = best


    def _repr_html_(self):
        """What a notebook shows: a line per k, the best over every k, and the counts against k."""
        lines = [f"k = {k} (group {g}): {m} merge comparisons, {i} insertion shifts, total {t}; "
                 f"{c} key comparisons"
                 for k, g, m, i, t, c in zip(self["k"], self["group"], self["merge_comparisons"],
                                             self["insertion_shifts"], self["total"], self["key_comparisons"])]
        lines.append(f"least work over every k: k = {self.least_work_k} ({self.least_work})")
        lines.append(f"fewest key comparisons over every k: k = {self.fewest_comparisons_k} "
                     f"({self.fewest_comparisons})")
        return _result_html("CountsResult", "\n".join(lines), _counts_chart_svg(self))


def _counts_chart_svg(result):
    """The merge comparisons, insertion shifts, total and key comparisons against k, as SVG; None without
    matplotlib."""
    figure = _new_figure(8, 3.5)
    if figure is None:
        return None
    axes = figure.subplots()
    for name, label in (("merge_comparisons", "merge comparisons"), ("insertion_shifts", "insertion shifts"),
                        ("total", "total"), ("key_comparisons", "key comparisons")):
        axes.plot(result["k"], result[name], "-o", markersize=3, label=label)
    if len(result["k"]) and result["k"].max() > 100 * result["k"].min():
        axes.set_xscale("log")
    axes.set_xlabel("k")
    axes.set_ylabel("count")
    axes.legend(fontsize="small")
    return _svg_of(figure)


class LevelsResult(_Rows):
    """The result of ``levels``: a dict of arrays, a row per depth of the split tree, with ``to_frame()``; in a
    notebook it shows its rows and the merge comparisons and insertion shifts at each depth."""

    def __init__(self, columns, k, small_set=None):
        super().__init__(columns)
        self.k = k
        self._small_set = small_set  # The values (their order), when few enough to draw their tree.


    def _repr_html_(self):
        """What a notebook shows: a line per depth, its totals, and the work at each depth as bars."""
        lines = [f"depth {d}: {r} ranges of {lo}-{hi} values, {leaves} leaves; {m} merge comparisons, "
                 f"{i} insertion shifts"
                 for d, r, lo, hi, leaves, m, i in zip(self["depth"], self["ranges"], self["min_length"],
                                                       self["max_length"], self["leaves"],
                                                       self["merge_comparisons"], self["insertion_shifts"])]
        lines.append(f"k = {self.k}: {int(self['merge_comparisons'].sum())} merge comparisons, "
                     f"{int(self['insertion_shifts'].sum())} insertion shifts")
        if self._small_set is not None:
            title = f"The split tree of {len(self._small_set)} values at k = {self.k}"
            return _result_html("LevelsResult", "\n".join(lines),
                                _setsort.tree_chart(self._small_set, self.k, title))
        return _result_html("LevelsResult", "\n".join(lines), _levels_chart_svg(self))


def _levels_chart_svg(result):
    """The merge comparisons and insertion shifts at each depth of the split tree, as bars side by side, as SVG;
    None without matplotlib."""
    figure = _new_figure(8, 3.5)
    if figure is None:
        return None
    axes = figure.subplots()
    depths = result["depth"]
    axes.bar(depths - 0.2, result["merge_comparisons"], width=0.4, label="merge comparisons")
    axes.bar(depths + 0.2, result["insertion_shifts"], width=0.4, label="insertion shifts")
    axes.set_xticks(depths)
    axes.set_xlabel(f"depth in the split tree (k = {result.k})")
    axes.set_ylabel("count")
    axes.legend(fontsize="small")
    return _svg_of(figure)


def insertion_comparisons(values: npt.ArrayLike, k: int) -> int:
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
    return _setsort.insertion_comparisons(_order_of(_numbers(values, "insertion_comparisons's values")), k)


def expected_comparisons(n: int, k: int) -> ExpectedComparisons:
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

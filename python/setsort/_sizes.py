"""Best k against n, as ksweep --sizes gives it."""
from __future__ import annotations

import json
import operator
import os
from typing import Any, Optional, Sequence, Union

from . import _setsort
from ._arguments import _INT32_MAX, _LIMITS, _kernel_names, _ks, _percent, _range_triple, _statistic, _whole
from ._files import _to_json
from ._notebook import _Rows, _result_html
from ._sweeps import _call


class SizesResult(_Rows):
    """The result of ``sizes``: a dict of arrays, one per column of ksweep's size CSV, with
    ``to_json()``, ``provenance`` and ``to_frame()`` as a SweepResult has them; in a notebook it shows its rows
    and the chart of the best k against n."""

    def __init__(self, columns, document):
        super().__init__(columns)
        self._document = document

    def to_json(self, path: Optional[Union[str, os.PathLike]] = None) -> str:
        """The run as a saved run's JSON document (docs/saved-runs.md), written to path when given."""
        return _to_json(self._document, path)

    @property
    def provenance(self) -> dict[str, Any]:
        """Where the run was made: program, version, compiler, CPU, date, call, seed and data."""
        return json.loads(self._document)["provenance"]

    @property
    def answers(self) -> str:
        """What ksweep --sizes ends its text with: the k of least work, and per kernel the fastest k, the largest
        k as fast as it, and the largest k no slower than merge sort alone (the exercise's (c)), over the sizes."""
        return _setsort.sizes_text(self._document)

    def _repr_html_(self):
        """What a notebook shows: the answers as ksweep's text ends with them, and the chart of the best k
        against n."""
        return _result_html("SizesResult", self.answers, _setsort.sizes_chart(self._document))


def sizes(first: int, last: int, per_decade: int = 0, *, shape: str = "random", seed: int = 1, distinct: int = 16,
          swapped: float = 1.0, run_length: int = 1000, ks: Optional[Union[range, Sequence[int]]] = None,
          repeat: int = 15, kernel: Optional[Union[str, Sequence[str]]] = None,
          statistic: str = "median") -> SizesResult:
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
    _statistic(statistic)
    call = _call("sizes", None, first=first, last=last, per_decade=per_decade, shape=shape, seed=seed,
                 repeat=repeat, kernel=kernel, statistic=statistic)
    columns = _setsort.sizes(first, last, per_decade, shape, _whole(seed, "seed", 0, 2**32 - 1),
                             _whole(distinct, "distinct", 1, _INT32_MAX), _percent(swapped, "swapped"),
                             _whole(run_length, "run_length", 1, most), chosen, triple,
                             _whole(repeat, "repeat", 1, _LIMITS["max_repeat"]), names, statistic, call)
    document = columns.pop("document")
    return SizesResult(columns, document)

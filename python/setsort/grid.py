"""Grids of sweeps: shapes x sizes x seeds of generated sets, or shuffles of one
set, each cell a ``setsort.sweep``, run on a ``dask.distributed`` cluster (or in
this process), each cell keeping the provenance of the machine that timed it.

Timings of different machines are never pooled: the grid's answers keep one
fastest k per machine; only the counts, which are the same on every machine,
are pooled.
"""
from __future__ import annotations

import itertools
import warnings
from typing import Any, Sequence

import numpy as np

from . import _setsort
from ._arguments import _int32_values
from ._sweeps import _WARNING_KINDS, SweepWarning, sweep as _sweep

__all__ = ["sweep_grid", "GridResult"]


def _cell_values(cell, values):
    """The values of one cell: its generated set, or its shuffle of values."""
    if values is not None:
        return np.random.default_rng(cell["seed"]).permutation(values).astype(np.int32)
    return _setsort.make_values(cell["shape"], cell["n"], cell["seed"], 16, 1.0, 1000)


def _sweep_cell(cell, values, ks, options):
    """One cell swept where it runs: the cell, the machine's name and CPU, and the result."""
    data = _cell_values(cell, values)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", SweepWarning)  # Kept in the result's kernels' warnings.
        result = _sweep(data, ks, **options)
    provenance = result.provenance
    return dict(cell, machine=f"{provenance['host']} ({provenance['cpu']})", result=result)


# What answers() keeps of each cell's answers per kernel.
_ANSWERS = ("fastest_k", "fastest_ns", "band", "band_text", "band_timed", "trials", "trials_disagree", "fastest_edge",
            "band_edge", "k_matters", "warnings")


# What counts() keeps of each row of a cell: the counts and their bounds, the same on every machine.
_COUNTS = ("k", "group", "merge_comparisons", "insertion_shifts", "total", "insertion_comparisons", "key_comparisons",
           "best_merge_comparisons", "worst_merge_comparisons", "best_insertion_shifts", "worst_insertion_shifts",
           "bounds_for")


def _warn_on_the_client(cells):
    """Raises here each cell's warnings, which its worker kept in the result, as the warning of its kind,
    naming the cell."""
    for cell in cells:
        for answers in cell["result"].kernels.values():
            for kind, text in answers["warnings"]:
                warnings.warn(f"{cell['shape']} {cell['n']}, seed {cell['seed']}, on {cell['machine']}: {text}",
                              _WARNING_KINDS[kind], stacklevel=3)


class GridResult:
    """The cells of a grid, each a dict of its shape (or 'shuffle'), n, seed, machine and
    SweepResult, with what they say together: ``answers()`` per machine, ``counts()`` pooled."""

    def __init__(self, cells):
        self.cells = cells

    @property
    def machines(self):
        """The machines that timed the cells, by name and CPU."""
        return sorted({cell["machine"] for cell in self.cells})

    def answers(self):
        """Per machine, shape, n and kernel, a dict per seed of what its sweep says: seed, fastest_k, fastest_ns,
        band (every k of its groups as (first, last) spans), band_text, band_timed (the ks timed), trials,
        trials_disagree, fastest_edge, band_edge, k_matters (how many times as fast as merge sort alone) and
        warnings ((kind, text) pairs); never pooled across machines."""
        out: dict[tuple[str, str, int, str], list[dict[str, Any]]] = {}
        for cell in self.cells:
            for kernel, answers in cell["result"].kernels.items():
                key = (cell["machine"], cell["shape"], cell["n"], kernel)
                kept = {name: answers[name] for name in _ANSWERS}
                out.setdefault(key, []).append(dict(seed=cell["seed"], **kept))
        return out

    def counts(self):
        """A record (dict) per cell and k, in the grid's order: the cell's shape, n and seed, the k and its
        group, the counts (merge_comparisons, insertion_shifts, total, insertion_comparisons, key_comparisons),
        their bounds over every order (best_ and worst_merge_comparisons and insertion_shifts, bounds_for), and
        the cell's k of least work and of fewest key comparisons among its ks and over every k: the same whichever
        machine counted them (``pandas.DataFrame(grid.counts())`` takes them as they are)."""
        records = []
        for cell in self.cells:
            result = cell["result"]
            first = result["kernel"][0] if len(result["kernel"]) else None
            cell_wide = {"least_work_k": result.least_work_k, "least_work_k_every": result.least_work_k_every,
                         "fewest_comparisons_k": result.fewest_comparisons_k,
                         "fewest_comparisons_k_every": result.fewest_comparisons_k_every}
            for at in range(len(result["k"])):
                if result["kernel"][at] != first:  # The counts are every kernel's: one row per k.
                    continue
                row = {"shape": cell["shape"], "n": cell["n"], "seed": cell["seed"]}
                row.update({name: result[name][at].item() for name in _COUNTS})
                row.update(cell_wide)
                records.append(row)
        return records

    def __repr__(self):
        return f"<GridResult: {len(self.cells)} cells on {len(self.machines)} machine(s)>"


def sweep_grid(*, shapes: Sequence[str] = ("random",), sizes: Sequence[int] = (10_000,), seeds: Sequence[int] = (1,),
               values: Any = None, ks: Any = None, client: Any = None, **options: Any) -> GridResult:
    """Sweep a grid of sets: shapes x sizes x seeds, or shuffles of one set, on a cluster or here.

    sweep_grid(*, shapes=("random",), sizes=(10000,), seeds=(1,), values=None, ks=None, client=None,
    **options) -> GridResult

    Parameters
    ----------
    shapes, sizes, seeds : iterables
        The generated sets of the grid (as ksweep's shapes), one cell each.
    values : array_like of int, optional
        Instead of generated sets, shuffles of these values, one per seed.
    ks : iterable of int, optional
        The ks of every sweep; by default each cell walks every group of k
        until its time turns, as ``setsort.sweep`` does without ks.
    client : dask.distributed.Client, optional
        The cluster to run the cells on, one task each; None runs them here,
        one after another.
    **options
        What ``setsort.sweep`` takes beside values and ks (repeat, trials,
        kernel, statistic, shuffles; the seed is the cell's).

    Returns
    -------
    GridResult
        The cells in the grid's order. Each cell's result pickles, and keeps
        the provenance of the worker that timed it; each cell's warnings
        (kept in its result by the worker) are raised here, naming the cell.

    Examples
    --------
    >>> g = sweep_grid(shapes=["ascending"], sizes=[50, 100], ks=[1, 8], repeat=1, kernel="plain")
    >>> [(c["n"], c["result"].least_work_k) for c in g.cells]
    [(50, 8), (100, 8)]
    """
    if values is not None:
        values = _int32_values(values, "sweep_grid's values")
        cells = [{"shape": "shuffle", "n": int(values.size), "seed": int(seed)} for seed in seeds]
    else:
        cells = [{"shape": shape, "n": int(n), "seed": int(seed)}
                 for shape, n, seed in itertools.product(shapes, sizes, seeds)]
    ks = None if ks is None else list(ks)
    if client is None:
        swept = [_sweep_cell(cell, values, ks, dict(options, seed=cell["seed"])) for cell in cells]
    else:
        futures = [client.submit(_sweep_cell, cell, values, ks, dict(options, seed=cell["seed"]), pure=False)
                   for cell in cells]
        swept = client.gather(futures)
    _warn_on_the_client(swept)
    return GridResult(swept)

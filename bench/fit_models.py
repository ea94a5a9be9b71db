#!/usr/bin/env python3
"""Cost models of the time of one sort against the measurement: for each
shape, size and kernel, one sweep over one k of every group of k from 1 to
128, each model fitted by least squares on the group's medians, with its R²
and whether it agrees with the measurement (its fastest group in the
measured band, or its time at the measured fastest k within 2% of it). For
the sweep's own fit (three), the rules a fit must pass to stand: its time
at the measured fastest group within 10% (or that time's noise), its own
fastest group inside the band, and its median relative error over the
groups at most 10%; then the sweep's status of its fit. A second table
counts the rows each rule passes.

    cmake --workflow --preset python
    PYTHONPATH=build/python/python /usr/bin/python3 bench/fit_models.py [SIZES...]

Models (ns of one sort as a sum of costs per count):
  three:   per merge comparison, per insertion shift, per leaf (the sweep's own
           fit, by plain least squares: a cost may come out below zero)
  moves:   the three, and per value moved by a merge (one per value per merge
           level), the costs kept at zero or above
  network: the three, and per value of a leaf times lg of its length (what a
           sorting network of the leaf costs), the costs kept at zero or above
Prints a Markdown table for bench/README.md.
"""
import sys
import warnings
from functools import lru_cache

import numpy as np

import setsort

SHAPES = {"random": lambda n, rng: rng.permutation(n),
          "few-distinct": lambda n, rng: rng.integers(0, 16, n),
          "nearly-sorted": lambda n, rng: nearly_sorted(n, rng)}


def nearly_sorted(n, rng):
    """1 to n with 1% of the positions swapped in pairs."""
    values = np.arange(1, n + 1)
    for _ in range(max(1, n // 200)):
        i, j = rng.integers(0, n, 2)
        values[i], values[j] = values[j], values[i]
    return values


@lru_cache(maxsize=None)
def merge_moves(m, k):
    """The values a merge places in the sort of m values at k: each range of more than k values moves all of them."""
    if m <= max(k, 1):
        return 0
    return m + merge_moves((m + 1) // 2, k) + merge_moves(m // 2, k)


@lru_cache(maxsize=None)
def leaf_network(m, k):
    """Over the leaves of the sort of m values at k: each leaf's length times lg of it."""
    if m <= max(k, 1):
        return m * np.log2(m) if m > 1 else 0.0
    return leaf_network((m + 1) // 2, k) + leaf_network(m // 2, k)


def one_k_per_group(values):
    """The smallest k of every group of k from 1 to 128 that sort values alike."""
    ks = list(range(1, min(128, len(values)) + 1))
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        flat = setsort.sweep_samples(values, ks, [[[1.0]] * len(ks)])
    firsts = {}
    for k, group in zip(flat["k"].tolist(), flat["group"].tolist()):
        firsts.setdefault(group, k)
    return sorted(firsts.values())


def least_squares(x, times):
    """Costs of least squares without intercept, on columns scaled alike."""
    scale = np.abs(x).max(axis=0)
    scale[scale == 0] = 1
    costs, *_ = np.linalg.lstsq(x / scale, times, rcond=None)
    return costs / scale


def fit(columns, times, non_negative):
    """Least squares without intercept (non_negative: over every subset of the
    columns, the best fit whose costs are all at zero or above, which is
    non-negative least squares for a handful of columns); the costs and R²."""
    x = np.array(columns, dtype=float).T
    if non_negative:
        best = None
        for mask in range(1, 2 ** x.shape[1]):
            chosen = [j for j in range(x.shape[1]) if mask >> j & 1]
            part = least_squares(x[:, chosen], times)
            if (part < 0).any():
                continue
            costs = np.zeros(x.shape[1])
            costs[chosen] = part
            residual = ((times - x @ costs) ** 2).sum()
            if best is None or residual < best[0]:
                best = (residual, costs)
        costs = best[1]
    else:
        costs = least_squares(x, times)
    predicted = x @ costs
    spread = ((times - times.mean()) ** 2).sum()
    r2 = 1 - ((times - predicted) ** 2).sum() / spread if spread > 0 else 1.0
    return costs, predicted, r2


# A fit matches the measurement within this share (the sweep's max_fit_error).
MAX_FIT_ERROR = 0.10


def rules(predicted, times, at, inside, noise):
    """The three rules of the sweep's fit: at the measured fastest, the fastest inside the band, the median error."""
    at_fastest = abs(predicted[at] - times[at]) <= max(MAX_FIT_ERROR * times[at], noise)
    median_error = float(np.median(np.abs(predicted - times) / times))
    return at_fastest, inside, median_error <= MAX_FIT_ERROR, median_error


def main(sizes):
    print("| data | n | kernel | groups | three: R² | agrees | moves: R² | agrees | network: R² | agrees "
          "| three at the fastest | in the band | median error | status |")
    print("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|")
    passed = {"at the measured fastest group within 10% or its noise": 0, "its fastest group inside the band": 0,
              "median error at most 10%": 0, "all three (fitted)": 0}
    rows = 0
    rng = np.random.default_rng(1)
    for shape, make in SHAPES.items():
        for n in sizes:
            values = make(n, rng).astype(np.int32)
            ks = one_k_per_group(values)
            with warnings.catch_warnings():
                warnings.simplefilter("ignore")
                result = setsort.sweep(values, ks, repeat=9, trials=3, kernel=setsort.kernels())
            for kernel, answers in result.kernels.items():
                mine = result["kernel"] == kernel
                k = result["k"][mine]
                times = result["ns"][mine].astype(float)
                merges = result["merge_comparisons"][mine]
                shifts = result["insertion_shifts"][mine]
                leaves = np.array([int(setsort.levels(values, int(each))["leaves"].sum()) for each in k])
                moves = np.array([merge_moves(n, int(each)) for each in k])
                network = np.array([leaf_network(n, int(each)) for each in k])
                band = [(a, b) for a, b in answers["band"]]
                fastest = answers["fastest_k"]
                at = list(k).index(fastest)
                q1, q3 = result["ns_q1"][mine][at], result["ns_q3"][mine][at]
                cells = []
                judged = None
                for columns, non_negative in (([merges, shifts, leaves], False), ([merges, shifts, leaves, moves], True),
                                              ([merges, shifts, leaves, network], True)):
                    costs, predicted, r2 = fit(columns, times, non_negative)
                    best = int(k[int(np.argmin(predicted))])
                    inside = any(a <= best <= b for a, b in band)
                    close = abs(predicted[at] - times[at]) <= 0.02 * times[at]
                    physical = (costs > 0).all()
                    cells.append(f"{r2:.3f}{'' if physical else ' (a cost <= 0)'}")
                    cells.append("yes" if inside or close else f"no: k {best} against {fastest}")
                    if judged is None:
                        judged = rules(predicted, times, at, inside, q3 - q1)
                at_fastest, in_band, median_ok, median_error = judged
                for rule, ok in zip(passed, (at_fastest, in_band, median_ok, at_fastest and in_band and median_ok)):
                    passed[rule] += ok
                rows += 1
                cells += ["yes" if at_fastest else "no", "yes" if in_band else "no", f"{100 * median_error:.1f}%",
                          result.fits[kernel]["status"]]
                print(f"| {shape} | {n} | {kernel} | {len(k)} | " + " | ".join(cells) + " |", flush=True)
    print()
    print("| rule | rows passed |")
    print("|---|---|")
    for rule, count in passed.items():
        print(f"| {rule} | {count} of {rows} |")


if __name__ == "__main__":
    main([int(s) for s in sys.argv[1:]] or [1000, 10000, 100000, 1000000])

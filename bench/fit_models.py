#!/usr/bin/env python3
"""Each cost model of the time of one sort against the measurement: for each
shape, size and kernel, one sweep over one k of every group of k from 1 to
128 (9 rounds in 3 trials), whose samples are judged again by each model
(``sweep_samples(..., cost_model=...)``): the fit the sweep makes of them,
judged by the sweep's own rule (its time at the measured fastest group
within 10% or that time's noise, its fastest group inside the measured band,
its median error over the groups at most 10%, R² at least 0.8 and every
cost positive). A second table counts the rows each model passes, by kernel.

    cmake --workflow --preset python
    PYTHONPATH=build/python/python /usr/bin/python3 bench/fit_models.py [SIZES...]

Models (ns of one sort as a sum of costs per count):
  counts:    per merge comparison, per insertion shift, per leaf (the scalar
             kernels' work, one value at a time)
  registers: per value moved by a merge, per register step of a leaf sorted
             in registers, per leaf, per step of the scans of a longer leaf,
             per leaf sorted (the vector kernels' work, a register at a time)
Prints Markdown tables for bench/README.md.
"""
import json
import math
import sys
import warnings

import numpy as np

import setsort

SHAPES = {"random": lambda n, rng: rng.permutation(n),
          "nearly-sorted": lambda n, rng: nearly_sorted(n, rng),
          "few-distinct": lambda n, rng: rng.integers(0, 16, n)}
MODELS = ("counts", "registers")


def nearly_sorted(n, rng):
    """1 to n with 1% of the positions swapped in pairs."""
    values = np.arange(1, n + 1)
    for _ in range(max(1, n // 200)):
        i, j = rng.integers(0, n, 2)
        values[i], values[j] = values[j], values[i]
    return values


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


def padded(samples):
    """A kernel's samples (trials, ks, rounds) with NaN where a group that left the race took none."""
    rounds = max(len(row) for trial in samples for row in trial)
    return [[row + [math.nan] * (rounds - len(row)) for row in trial] for trial in samples]


def judged(values, ks, samples, kernel, model):
    """The fit's status and R² when the sweep's samples are priced by model."""
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        fit = setsort.sweep_samples(values, ks, samples, kernel=kernel, cost_model=model).fits[kernel]
    r2 = fit["r_squared"]
    return fit["status"], ("" if r2 != r2 else f"{r2:.3f}")


def main(sizes):
    print("| data | n | kernel | groups | counts: status | R² | registers: status | R² |")
    print("|---|---:|---|---:|---|---:|---|---:|")
    passed = {}
    rng = np.random.default_rng(1)
    for shape, make in SHAPES.items():
        for n in sizes:
            values = make(n, rng).astype(np.int32)
            ks = one_k_per_group(values)
            with warnings.catch_warnings():
                warnings.simplefilter("ignore")
                result = setsort.sweep(values, ks, repeat=9, trials=3, kernel=setsort.kernels(), shuffles=0)
            saved = json.loads(result.to_json())["sweeps"][0]["kernels"]
            for kernel in result.kernels:
                samples = padded(next(k["samples_ns"] for k in saved if k["kernel"] == kernel))
                cells = []
                for model in MODELS:
                    status, r2 = judged(values, ks, samples, kernel, model)
                    cells += [status, r2]
                    tally = passed.setdefault((kernel, model), [0, 0])
                    tally[0] += status == "fitted"
                    tally[1] += 1
                print(f"| {shape} | {n} | {kernel} | {len(ks)} | " + " | ".join(cells) + " |", flush=True)
    print()
    print("| kernel | counts: rows fitted | registers: rows fitted |")
    print("|---|---:|---:|")
    for kernel in dict.fromkeys(k for k, _ in passed):
        cells = [f"{passed[(kernel, m)][0]} of {passed[(kernel, m)][1]}" for m in MODELS]
        print(f"| {kernel} | " + " | ".join(cells) + " |")


if __name__ == "__main__":
    main([int(s) for s in sys.argv[1:]] or [10000, 100000, 1000000, 10000000])

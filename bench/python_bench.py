#!/usr/bin/env python3
"""setsort.hybrid_sort beside numpy.sort, on copies of the same arrays in
one run: medians of repeated timings, as ratios to numpy.sort (its default
kind, an AVX-512 quicksort in NumPy 1.24 where the CPU has it).

    cmake --workflow --preset python
    PYTHONPATH=build/python/python /usr/bin/python3 bench/python_bench.py [--anchor]

Prints a Markdown table for bench/README.md. With --anchor (as
bench/anchor.sh runs it, pinned to one core): random int32 values of 10^7
and 10^5, numpy.sort beside hybrid_sort at k = 64 on one thread.
"""
import statistics
import sys
import time

import numpy as np

import setsort


def median_seconds(run, base, repeats):
    """The median time of run(copy) over fresh copies of base, made before each clock starts."""
    times = []
    for _ in range(repeats):
        copy = base.copy()
        start = time.perf_counter()
        run(copy)
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def row(label, n, repeats, k, anchor=False):
    base = np.random.default_rng(1).integers(-2**31, 2**31, size=n, dtype=np.int64).astype(np.int32)
    runs = {
        "numpy.sort": lambda a: a.sort(),
        "numpy.sort(kind='stable')": lambda a: a.sort(kind="stable"),
        "hybrid_sort, 1 thread": lambda a: setsort.hybrid_sort(a, k),
        "hybrid_sort, threads=2": lambda a: setsort.hybrid_sort(a, k, threads=2),
    }
    if anchor:
        runs = {name: run for name, run in runs.items() if name in ("numpy.sort", "hybrid_sort, 1 thread")}
    # Interleaved rounds, so that drift of the machine falls on all alike.
    samples = {name: [] for name in runs}
    for _ in range(repeats):
        for name, run in runs.items():
            samples[name].append(median_seconds(run, base, 1))
    medians = {name: statistics.median(s) for name, s in samples.items()}
    reference = medians["numpy.sort"]
    for name, seconds in medians.items():
        unit, scale = ("ms", 1e3) if seconds >= 1e-3 else ("µs", 1e6)
        print(f"| {label} | {name} | {seconds * scale:.3g} {unit} | {seconds / reference:.2f}x |")


def main():
    anchor = "--anchor" in sys.argv[1:]
    print(f"NumPy {np.__version__}, setsort {setsort.__version__}, kernel {setsort.kernels()[0]}")
    print()
    print("| n | sort | median | vs numpy.sort |")
    print("|---|---|---|---|")
    if anchor:
        row("10^7", 10_000_000, 11, 64, anchor=True)
        row("10^5", 100_000, 101, 64, anchor=True)
        return
    row("10^7", 10_000_000, 11, 48)
    row("10^5", 100_000, 101, 48)
    row("100 (call overhead)", 100, 20001, 48)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""What one operation costs, per kernel, from a ksweep CSV.

Usage: ksweep --kernel all --random 100000 --seed 1 --csv > build/sweep.csv
       python3 bench/fit_costs.py build/sweep.csv

Fits the median time of one sort, by least squares, as
    ns = a * merge_comparisons + b * insertion_shifts + c * leaves
with one observation per group of k that sort alike (the same counts), and
prints a, b, c with R^2 and the k the fit predicts fastest beside the one
measured. leaves is the number of ranges of the split tree sorted by
insertion: each costs a call and, but for the first, a merge call. Plain
Python, no packages.
"""
import csv
import functools
import statistics
import sys


@functools.lru_cache(None)
def leaves(m, k):
    """The leaves of the split tree of m values at threshold k."""
    if m <= k or m < 2:
        return 1
    return leaves(m - m // 2, k) + leaves(m // 2, k)


def solve(a, b):
    """Solves a x = b by Gaussian elimination with partial pivoting."""
    n = len(a)
    m = [row[:] + [b[i]] for i, row in enumerate(a)]
    for c in range(n):
        p = max(range(c, n), key=lambda r: abs(m[r][c]))
        m[c], m[p] = m[p], m[c]
        for r in range(n):
            if r != c:
                f = m[r][c] / m[c][c]
                for k in range(c, n + 1):
                    m[r][k] -= f * m[c][k]
    return [m[i][n] / m[i][i] for i in range(n)]


def fit(rows):
    n = int(rows[0]["n"])
    groups = {}
    for r in rows:
        k = int(r["k"])
        key = (int(r["merge_comparisons"]), int(r["insertion_shifts"]), leaves(n, k))
        groups.setdefault(key, []).append((float(r["ns"]), k))
    x = [list(key) for key in groups]
    y = [statistics.median(t for t, _ in ts) for ts in groups.values()]
    first_k = [min(k for _, k in ts) for ts in groups.values()]
    d = len(x[0])
    xtx = [[sum(row[i] * row[j] for row in x) for j in range(d)] for i in range(d)]
    xty = [sum(row[i] * y[r] for r, row in enumerate(x)) for i in range(d)]
    c = solve(xtx, xty)
    pred = [sum(c[j] * row[j] for j in range(d)) for row in x]
    mean = sum(y) / len(y)
    r2 = 1 - sum((y[i] - pred[i]) ** 2 for i in range(len(y))) / sum((v - mean) ** 2 for v in y)
    best_fit = first_k[min(range(len(y)), key=lambda i: pred[i])]
    best_measured = first_k[min(range(len(y)), key=lambda i: y[i])]
    return c, r2, len(y), best_fit, best_measured


def main(path):
    rows = list(csv.DictReader(open(path)))
    print("kernel   groups  ns/comparison  ns/shift  ns/leaf     R^2  fastest k: fit  measured")
    for kernel in dict.fromkeys(r["kernel"] for r in rows):
        (a, b, c), r2, groups, best_fit, best_measured = fit([r for r in rows if r["kernel"] == kernel and r["set"] == "1"])
        print(f"{kernel:8} {groups:6}  {a:13.2f}  {b:8.2f}  {c:7.1f}  {r2:6.3f}  {best_fit:14}  {best_measured:8}")


if __name__ == "__main__":
    main(sys.argv[1])

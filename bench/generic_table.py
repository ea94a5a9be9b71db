#!/usr/bin/env python3
"""Prints generic_bench's medians (Google Benchmark JSON) as a Markdown
table: one row per type and shape, the hybrid sort at its best k (counted,
the default call), uncounted and stable at k 16, the other sorts, and the
best hybrid time as a ratio to each of them (below 1: the hybrid sort is
faster), with what counting costs at k 16.

    python3 bench/generic_table.py generic.json
"""
import sys

from medians import median_runs

OTHERS = ["std_stable_sort", "std_sort", "pdqsort"]


def main(path):
    medians = {}
    order = []
    for run_name, ms in median_runs(path):
        parts = run_name.split("/manual_time")[0].split("/")
        case, sort = "/".join(parts[:2]), "/".join(parts[2:])
        if case not in order:
            order.append(case)
        medians[(case, sort)] = ms
    print("| input | hybrid, best k (ms) | uncounted k16 | stable k16 | std::stable_sort | std::sort | pdqsort | "
          "best vs stable_sort | vs std::sort | vs pdqsort | counting at k16 |")
    print("|---" * 11 + "|")
    for case in order:
        hybrid = {s: t for (c, s), t in medians.items() if c == case and s.startswith("hybrid/k")}
        best_sort = min(hybrid, key=hybrid.get)
        best = hybrid[best_sort]
        cells = [f"{best:.4g} (k {best_sort.split('/k')[1]})",
                 f"{medians[(case, 'hybrid_uncounted/k16')]:.4g}", f"{medians[(case, 'hybrid_stable/k16')]:.4g}"]
        cells += [f"{medians[(case, o)]:.4g}" for o in OTHERS]
        cells += [f"{best / medians[(case, o)]:.2f}x" for o in OTHERS]
        counted = medians[(case, "hybrid/k16")] / medians[(case, "hybrid_uncounted/k16")]
        cells.append(f"{counted:.2f}x")
        print(f"| {case} | " + " | ".join(cells) + " |")


if __name__ == "__main__":
    main(sys.argv[1])

#!/usr/bin/env python3
"""Prints anchor_bench's medians (Google Benchmark JSON) as a Markdown table:
one row per input, each sort's median time, and the hybrid sort's time as a
ratio to each of the others (below 1: the hybrid sort is faster).

    python3 bench/anchor_table.py anchor.json
"""
import sys

from medians import median_runs

SORTS = ["hybrid/k64", "hybrid_kept_scratch/k64", "hybrid/k32", "hybrid_avx512/k64", "hybrid_avx2/k64",
         "hybrid_plain/k64", "vqsort", "pdqsort", "spreadsort", "std_sort", "std_stable_sort"]
OTHERS = ["vqsort", "pdqsort", "spreadsort", "std_sort", "std_stable_sort"]


def main(path):
    medians = {}
    order = []
    for run_name, ms in median_runs(path):
        name = run_name.replace("/iterations:1", "")
        for sort in sorted(SORTS, key=len, reverse=True):
            if name.startswith(sort + "/"):
                case = name[len(sort) + 1:]
                if case not in order:
                    order.append(case)
                medians[(sort, case)] = ms
                break
    present = [s for s in SORTS if any(key[0] == s for key in medians)]
    print("| input | " + " | ".join(f"{s} ms" for s in present) + " | " +
          " | ".join(f"k64 vs {o}" for o in OTHERS) + " |")
    print("|---" * (1 + len(present) + len(OTHERS)) + "|")
    for case in order:
        times = [medians.get((s, case)) for s in present]
        cells = [f"{t:.4g}" if t is not None else "" for t in times]
        base = medians.get(("hybrid/k64", case))
        ratios = [f"{base / medians[(o, case)]:.2f}x" if base and (o, case) in medians else "" for o in OTHERS]
        print(f"| {case} | " + " | ".join(cells) + " | " + " | ".join(ratios) + " |")


if __name__ == "__main__":
    main(sys.argv[1])

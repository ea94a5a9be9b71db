#!/usr/bin/env bash
# The generic sort under three builds of its caller: bench/builds_bench.cpp
# compiled with g++ -O2, g++ -O3 and clang++ -O2 against the library of
# BUILD (default build/bench), each run pinned to CPU with REPS
# repetitions; prints each build's medians as a Markdown table, with the
# best hybrid k's ratio to std::stable_sort and std::sort.
#
#   bash bench/builds.sh [CPU] [REPS] [BUILD]
set -euo pipefail
cpu=${1:-7}
reps=${2:-5}
build=${3:-build/bench}
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
[ -f "$build/sort/libsetsort.a" ] || cmake --build "$build" --target setsort_lib
for compiler in "g++ -O2" "g++ -O3" "clang++ -O2"; do
  name=$(echo "$compiler" | tr -d ' +-')
  $compiler -std=c++20 -DNDEBUG -I"$root/sort/include" -I"$root/base/include" -I"$build/sort/include" \
    "$root/bench/builds_bench.cpp" "$build/sort/libsetsort.a" -lbenchmark -lpthread -o "$work/$name"
  taskset -c "$cpu" "$work/$name" --benchmark_repetitions="$reps" --benchmark_report_aggregates_only=true \
    --benchmark_format=csv 2>/dev/null | grep '_median"' > "$work/$name.csv"
done
/usr/bin/python3 - "$work" <<'PY'
import csv, os, sys
work = sys.argv[1]
builds = [("g++ -O2", "gO2"), ("g++ -O3", "gO3"), ("clang++ -O2", "clangO2")]
print("| input | build | hybrid, best k (ms) | std::stable_sort | std::sort | vs stable_sort | vs std::sort |")
print("|---|---|---:|---:|---:|---:|---:|")
rows = {}
for label, name in builds:
    for line in csv.reader(open(os.path.join(work, name + ".csv"))):
        input_name, sort = line[0].split("/")[:2]
        rows.setdefault(input_name, {}).setdefault(label, {})[sort] = float(line[2])
for input_name, by_build in rows.items():
    for label, _ in builds:
        t = by_build[label]
        k, best = min(((s, v) for s, v in t.items() if s.startswith("hybrid")), key=lambda kv: kv[1])
        print(f"| {input_name} | {label} | {best:.1f} (k {k[len('hybrid_k'):]}) | {t['std_stable_sort']:.1f} | "
              f"{t['std_sort']:.1f} | {best / t['std_stable_sort']:.2f}x | {best / t['std_sort']:.2f}x |")
PY

#!/usr/bin/env bash
# The time of a default ksweep run as a multiple of one sort at its fastest
# k, per shape and n, pinned to one CPU: the whole command's wall time over
# the fastest time it reports (from its saved run). Prints a Markdown table.
#
#   bash bench/sweep_time.sh [KSWEEP] [CPU] [SIZES...]
#
# KSWEEP: the program to time (default build/bench/ksweep/ksweep, else
# build/test/ksweep/ksweep); CPU: the CPU to pin to (default 7).
set -euo pipefail
ksweep=${1:-}
if [ -z "$ksweep" ]; then
  ksweep=build/bench/ksweep/ksweep
  [ -x "$ksweep" ] || ksweep=build/test/ksweep/ksweep
fi
cpu=${2:-7}
shift $(( $# >= 2 ? 2 : $# ))
sizes=("$@")
((${#sizes[@]})) || sizes=(10000 100000 1000000)
python=/usr/bin/python3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "| shape | n | sweep | one sort | multiple |"
echo "|---|---:|---:|---:|---:|"
for shape in random nearly-sorted few-distinct; do
  for n in "${sizes[@]}"; do
    start=$(date +%s.%N)
    taskset -c "$cpu" "$ksweep" "--$shape" "$n" --json "$work/run.json" > /dev/null 2>&1
    stop=$(date +%s.%N)
    "$python" - "$work/run.json" "$start" "$stop" "$shape" "$n" <<'PY'
import json, sys
run = json.load(open(sys.argv[1]))
wall = float(sys.argv[3]) - float(sys.argv[2])
fastest = min(k["fastest_ns"] for s in run["sweeps"] for k in s["kernels"])
print(f"| {sys.argv[4]} | {sys.argv[5]} | {wall:.2f} s | {fastest / 1e6:.3g} ms | {wall / (fastest / 1e9):.0f}x |")
PY
  done
done

#!/usr/bin/env bash
# The time of a default ksweep run of one shape and size as a multiple of
# one sort at its fastest k, seed by seed, pinned to one CPU: the whole
# command's wall time over the fastest time it reports (from its saved
# run), with the null's shuffles and its family-wise p. Prints a Markdown
# table.
#
#   bash bench/seed_time.sh KSWEEP CPU SHAPE N SEEDS...
set -euo pipefail
ksweep=$1
cpu=$2
shape=$3
n=$4
shift 4
python=/usr/bin/python3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "| seed | sweep | one sort | multiple | shuffles | p |"
echo "|---:|---:|---:|---:|---:|---:|"
for seed in "$@"; do
  start=$(date +%s.%N)
  taskset -c "$cpu" "$ksweep" "--$shape" "$n" --seed "$seed" --json "$work/run.json" > /dev/null 2>&1
  stop=$(date +%s.%N)
  "$python" - "$work/run.json" "$start" "$stop" "$seed" <<'PY'
import json, sys
run = json.load(open(sys.argv[1]))
wall = float(sys.argv[3]) - float(sys.argv[2])
sweep = run["sweeps"][0]
fastest = min(k["fastest_ns"] for k in sweep["kernels"])
null = sweep.get("null", {})
print(f"| {sys.argv[4]} | {wall:.2f} s | {fastest / 1e6:.3g} ms | {wall / (fastest / 1e9):.0f}x | "
      f"{null.get('family_shuffles', '-')} | {null.get('family_p', float('nan')):.2g} |")
PY
done

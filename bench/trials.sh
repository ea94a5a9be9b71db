#!/usr/bin/env bash
# Trials against separate runs: for each shape and size, five separate
# ksweep processes of one trial each (15 rounds), then one process of five
# trials of 15 rounds each; prints per row the fastest k of each process,
# the fastest k of each trial, the band the trials join, and how many of
# the processes' fastest ks that band holds.
#   bash bench/trials.sh [SIZES]    (default "10000 100000 1000000")
source "$(dirname "$0")/setup.sh"
sizes="${1:-10000 100000 1000000}"
ksweep="$bin/ksweep/ksweep"
echo "| data | n | fastest k of 5 processes | fastest k of 5 trials in one process | the trials' band | processes' k in it |"
echo "|---|---|---|---|---|---|"
for shape in random few-distinct nearly-sorted; do
  for n in $sizes; do
    processes=()
    for run in 1 2 3 4 5; do
      processes+=("$("$ksweep" --"$shape" "$n" --trials 1 --repeat 15 2>/dev/null |
        sed -n 's/^fastest ([^)]*): k = \([0-9]*\) .*/\1/p')")
    done
    "$ksweep" --"$shape" "$n" --trials 5 --repeat 75 2>/dev/null >"$work/trials.txt"
    /usr/bin/python3 - "$shape" "$n" "$work/trials.txt" "${processes[@]}" <<'PY'
import re, sys
shape, n, path, *processes = sys.argv[1:]
text = open(path).read()
trials = re.search(r"^  trials: (.*)$", text, re.M).group(1)
band = re.search(r"as fast within noise in any trial: k (.*)$", text, re.M).group(1)
runs = []
for part in band.split(", "):
    first, _, last = part.partition("-")
    runs.append((int(first), int(last or first)))
held = sum(any(a <= int(k) <= b for a, b in runs) for k in processes)
print(f"| {shape} | {n} | {', '.join(processes)} | {trials} | k {band} | {held} of {len(processes)} |")
PY
  done
done

#!/usr/bin/env bash
# The same ksweep command run PAIRS + 1 times, each run compared with the
# one before (ksweep --compare): how many pairs compare beyond the noise.
# Prints each comparison's line and the count.
#
#   bash bench/identical_runs.sh [KSWEEP] [PAIRS] [ARGS...]
#
# KSWEEP: the program (default build/test/ksweep/ksweep); PAIRS: default 10;
# ARGS: the sweep (default --random 100000).
set -euo pipefail
ksweep=${1:-build/test/ksweep/ksweep}
pairs=${2:-10}
shift $(( $# >= 2 ? 2 : $# ))
args=("$@")
((${#args[@]})) || args=(--random 100000)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for i in $(seq 0 "$pairs"); do
  "$ksweep" "${args[@]}" --json "$work/run$i.json" > /dev/null 2>&1
done
beyond=0
for i in $(seq 1 "$pairs"); do
  line=$("$ksweep" --compare "$work/run$((i - 1)).json" "$work/run$i.json" 2>/dev/null | grep -E '^[a-z0-9 ()]+: fastest k ')
  echo "$line"
  case $line in *"beyond the noise"*) beyond=$((beyond + 1)) ;; esac
done
echo "beyond the noise: $beyond of $pairs pairs"

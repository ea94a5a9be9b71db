#!/usr/bin/env bash
# The first sort with a fresh kept scratch, each in a process of its own,
# beside the next sorts with a kept one: ROUNDS processes per way, pinned to
# CPU, their medians in a Markdown table.
#
#   bash bench/scratch_first.sh [SCRATCH_BENCH] [CPU] [ROUNDS]
set -euo pipefail
bench=${1:-build/bench/bench/scratch_bench}
cpu=${2:-8}
rounds=${3:-7}
declare -A times
for ((r = 0; r < rounds; r++)); do
  for way in first_sort_fresh_scratch first_sort_reserved_scratch next_sorts_kept_scratch no_scratch; do
    ms=$(taskset -c "$cpu" "$bench" --benchmark_filter="^$way" --benchmark_format=csv 2>/dev/null |
         awk -F, -v w="$way" 'index($1, w) { print $3 }')
    times[$way]+="$ms "
  done
done
echo "| way | median of $rounds processes |"
echo "|---|---:|"
for way in first_sort_fresh_scratch first_sort_reserved_scratch next_sorts_kept_scratch no_scratch; do
  median=$(echo "${times[$way]}" | tr ' ' '\n' | grep . | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
  echo "| $way | $median ms |"
done

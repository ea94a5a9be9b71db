#!/usr/bin/env bash
# The generic sort on records, strings and doubles beside std::stable_sort,
# std::sort and pdqsort, on one pinned core: generic_bench with every
# sort's repetitions interleaved in random order, as medians and ratios.
#   bash bench/generic.sh [REPS]     (default 7; run from the source tree)
source "$(dirname "$0")/setup.sh"
reps="${1:-7}"
cpu="$(($(nproc) - 1))"
taskset -c "$cpu" "$bin/bench/generic_bench" --benchmark_repetitions="$reps" \
  --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
  --benchmark_format=json >"$work/generic.json" 2>/dev/null
echo "generic_bench, medians of $reps interleaved repetitions, pinned to CPU $cpu"
/usr/bin/python3 bench/generic_table.py "$work/generic.json"

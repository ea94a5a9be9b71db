#!/usr/bin/env bash
# The hybrid sort beside the sorts its users would pick instead, on one
# pinned core: anchor_bench (vqsort, Boost's pdqsort and spreadsort,
# std::sort, std::stable_sort) with every sort's repetitions interleaved in
# random order, as medians and ratios; then numpy.sort beside the Python
# module, pinned to the same core, in interleaved rounds.
#   bash bench/anchor.sh [REPS]     (default 7; run from the source tree)
source "$(dirname "$0")/setup.sh"
reps="${1:-7}"
cpu="$(($(nproc) - 1))"
taskset -c "$cpu" "$bin/bench/anchor_bench" --benchmark_repetitions="$reps" \
  --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
  --benchmark_format=json >"$work/anchor.json" 2>/dev/null
echo "anchor_bench, medians of $reps interleaved repetitions, pinned to CPU $cpu"
/usr/bin/python3 bench/anchor_table.py "$work/anchor.json"
echo
cmake --workflow --preset python >/dev/null
PYTHONPATH="$PWD/build/python/python" taskset -c "$cpu" /usr/bin/python3 bench/python_bench.py --anchor

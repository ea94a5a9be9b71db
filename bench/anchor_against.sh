#!/usr/bin/env bash
# anchor_bench of this build beside another build's, pinned, the two run
# alternately ROUNDS times, which goes first turning each round (the first
# process of a pair tends to run slower): each run gives the median of 3
# repetitions of
# every benchmark FILTER matches; printed per benchmark and build are those
# medians, in milliseconds, and the median of them.
#   bash bench/anchor_against.sh OTHER_ANCHOR_BENCH FILTER [ROUNDS]
# OTHER_ANCHOR_BENCH is the bench preset's bench/anchor_bench of an earlier
# commit (or of this tree with a constant changed, copied aside).
source "$(dirname "$0")/setup.sh"
other="$(realpath "$1")"
filter="$2"
rounds="${3:-5}"
cpu="$(($(nproc) - 1))"
for ((round = 0; round < rounds; round++)); do
  order="this other"
  ((round % 2)) && order="other this"
  for build in $order; do
    binary="$bin/bench/anchor_bench"
    [ "$build" = other ] && binary="$other"
    taskset -c "$cpu" "$binary" --benchmark_filter="$filter" --benchmark_repetitions=3 \
      --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null |
      awk -F, -v build="$build" '$1 ~ /_median"$/ {
        name = $1; gsub(/"/, "", name); sub(/_median$/, "", name); sub(/\/iterations:1$/, "", name)
        ms = $3; if ($5 ~ /us/) ms /= 1000; else if ($5 ~ /ns/) ms /= 1e6
        print name, build, ms }'
  done
done | sort -k1,1 -k2,2 -s | awk '
  { key = $1 " " $2; times[key] = times[key] " " $3; n[key]++ }
  END { for (key in times) {
          count = split(substr(times[key], 2), t, " ")
          for (i = 1; i <= count; i++) for (j = i + 1; j <= count; j++) if (t[j] < t[i]) { x = t[i]; t[i] = t[j]; t[j] = x }
          median = count % 2 ? t[(count + 1) / 2] : (t[count / 2] + t[count / 2 + 1]) / 2
          printf "%s:%s median %.4g ms\n", key, times[key], median } }' | sort

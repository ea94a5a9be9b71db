#!/usr/bin/env bash
# End-to-end benchmark: setsorter beside LC_ALL=C sort -n on the same numbers,
# and setscanner beside an awk walk, on fixed generated inputs whose values
# spread over the whole int range. Prints the median wall time and peak
# memory of REPS runs each, and the ratios. The runs of each comparison
# alternate, so that a change in the machine's speed falls on both.
#   bash bench/e2e.sh [REPS]     (default 5; run from the source tree)
source "$(dirname "$0")/setup.sh"
reps="${1:-5}"

"$bin/bench/gen_sets" large "$work/large.txt" "$work/large.nums"
"$bin/bench/gen_sets" small "$work/small.txt" "$work/small.nums"
mkdir "$work/run"

row() {  # name seconds kib [values]
  if [ -n "${4:-}" ]; then
    awk -v n="$1" -v t="$2" -v m="$3" -v v="$4" \
      'BEGIN {printf "| %-44s | %8.3f | %9.1f | %6.1f |\n", n, t, m/1024, m*1024/v}'
  else
    awk -v n="$1" -v t="$2" -v m="$3" 'BEGIN {printf "| %-44s | %8.3f | %9.1f |        |\n", n, t, m/1024}'
  fi
}
ratio() { awk -v a="$2" -v b="$3" -v n="$1" 'BEGIN {printf "%s: %.2fx\n", n, a/b}'; }

# Runs two commands REPS times each, alternating; prints
# "median_seconds_a peak_kib_a median_seconds_b peak_kib_b".
measure_pair() {
  local ta=() ma=() tb=() mb=()
  local i
  for ((i = 0; i < reps; i++)); do
    for side in a b; do
      local cmd="$1"; [ "$side" = b ] && cmd="$2"
      rm -f "$work/run/output_file.txt" "$work/run/out"
      (cd "$work/run" && /usr/bin/time -f "%e %M" -o "$work/time" bash -c "$cmd" >/dev/null)
      read -r t m <"$work/time"
      if [ "$side" = a ]; then ta+=("$t"); ma+=("$m"); else tb+=("$t"); mb+=("$m"); fi
    done
  done
  median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
  echo "$(median "${ta[@]}") $(median "${ma[@]}") $(median "${tb[@]}") $(median "${mb[@]}")"
}

cp "$work/large.txt" "$work/run/test_file.txt"
read -r sl_t sl_m gl_t gl_m < <(measure_pair "'$bin/setsorter/setsorter'" "LC_ALL=C sort -n '$work/large.nums' >out")
# Default threads and --threads 1 side by side, each run after the other's.
read -r sd_t sd_m s1_t s1_m < <(measure_pair "'$bin/setsorter/setsorter'" "'$bin/setsorter/setsorter' --threads 1")
read -r sc_t sc_m aw_t aw_m < <(measure_pair "'$bin/setscanner/setscanner' '$work/large.txt' >out" \
                                             "awk '{print length(\$0); print \$1}' '$work/large.txt' >out")
cp "$work/small.txt" "$work/run/test_file.txt"
read -r ss_t ss_m gs_t gs_m < <(measure_pair "'$bin/setsorter/setsorter'" "LC_ALL=C sort -n '$work/small.nums' >out")

echo "median of $reps runs; memory is peak resident set size"
echo "| run                                          | median s |  peak MiB | B/value |"
echo "|---|---|---|---|"
row "setsorter, one set of 10,000,000 values" "$sl_t" "$sl_m" 10000000
row "setsorter, the same set, beside --threads 1" "$sd_t" "$sd_m" 10000000
row "setsorter --threads 1, the same set" "$s1_t" "$s1_m" 10000000
row "LC_ALL=C sort -n, the same 10,000,000 values" "$gl_t" "$gl_m" 10000000
row "setsorter, 100,000 sets of 10 values" "$ss_t" "$ss_m"
row "LC_ALL=C sort -n, the same 1,000,000 values" "$gs_t" "$gs_m"
row "setscanner, the 10,000,000-value file" "$sc_t" "$sc_m"
row "awk length and first token, the same file" "$aw_t" "$aw_m"
echo
ratio "setsorter / sort -n, one large set (time)" "$sl_t" "$gl_t"
ratio "setsorter --threads 1 / sort -n, one large set (time)" "$s1_t" "$gl_t"
ratio "setsorter / setsorter --threads 1, side by side (time)" "$sd_t" "$s1_t"
ratio "setsorter / sort -n, 100,000 small sets (time)" "$ss_t" "$gs_t"
ratio "setscanner / awk (time)" "$sc_t" "$aw_t"

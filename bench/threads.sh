#!/usr/bin/env bash
# setsorter on one set of 10,000,000 whole-range values, with its default
# threads and with --threads 1, side by side: the runs alternate, warm (each
# right after another setsorter run) and cold (each after a process that
# touched and freed 900 MiB, then 3 s of rest, so that fresh pages must be
# backed anew, as after any large program on this kind of virtual machine).
# With OTHER, a second setsorter binary (an earlier build) runs beside it the
# same way. Prints the median wall time and peak memory of REPS runs each.
#   bash bench/threads.sh [REPS [OTHER]]     (default 5; from the source tree)
reps="${1:-5}"
other="${2:+$(realpath "$2")}"  # Before setup.sh moves to the source tree.
source "$(dirname "$0")/setup.sh"
"$bin/bench/gen_sets" large "$work/test_file.txt" "$work/large.nums"

runs=("'$bin/setsorter/setsorter'" "'$bin/setsorter/setsorter' --threads 1")
names=("setsorter" "setsorter --threads 1")
if [ -n "$other" ]; then
  runs+=("'$other'" "'$other' --threads 1")
  names+=("OTHER" "OTHER --threads 1")
fi
python="$(command -v /usr/bin/python3 || command -v python3)"

for mode in warm cold; do
  declare -A times=() mems=()
  for ((i = 0; i < reps; i++)); do
    for ((r = 0; r < ${#runs[@]}; r++)); do
      if [ "$mode" = cold ]; then "$python" -c "b = b'\x01' * (900 << 20)"; sleep 3; fi
      rm -f "$work/output_file.txt"
      (cd "$work" && /usr/bin/time -f "%e %M" -o "$work/time" bash -c "${runs[$r]}" >/dev/null)
      read -r t m <"$work/time"
      times[$r]+="$t "; mems[$r]+="$m "
    done
  done
  echo "$mode, median of $reps runs"
  median() { tr ' ' '\n' | grep . | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
  for ((r = 0; r < ${#runs[@]}; r++)); do
    t="$(echo "${times[$r]}" | median)"; m="$(echo "${mems[$r]}" | median)"
    awk -v n="${names[$r]}" -v t="$t" -v m="$m" 'BEGIN {printf "| %-22s | %6.3f s | %6.1f B/value |\n", n, t, m*1024/1e7}'
    [ "$r" = 0 ] && base="$t"
    [ "$r" = 1 ] && awk -v a="$base" -v b="$t" 'BEGIN {printf "  default / --threads 1: %.2fx\n", a/b}'
    [ "$r" = 2 ] && other_base="$t"
    [ "$r" = 3 ] && awk -v a="$other_base" -v b="$t" 'BEGIN {printf "  OTHER default / --threads 1: %.2fx\n", a/b}'
  done
  unset times mems
done

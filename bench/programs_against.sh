#!/usr/bin/env bash
# The programs beside an earlier build of them, runs alternating: setsorter
# on one set of 10,000,000 random values (default threads and one thread),
# and `ksweep --random 1000000 --k 1:128` (its default kernel, rounds and
# trials). Prints the median wall time of REPS runs of each and the ratio
# of this build's to the earlier one's.
#   bash bench/programs_against.sh EARLIER_BUILD_DIR [REPS]
# EARLIER_BUILD_DIR holds setsorter/setsorter and ksweep/ksweep, e.g. the
# bench preset's build of an earlier commit in a git worktree.
source "$(dirname "$0")/setup.sh"
earlier="$(cd "$1" && pwd)"
reps="${2:-5}"
"$bin/bench/gen_sets" large "$work/large.txt" "$work/large.nums"
mkdir "$work/run"
cp "$work/large.txt" "$work/run/test_file.txt"

seconds() {  # command...: runs it in the run folder, prints its wall time
  rm -f "$work/run/output_file.txt"
  (cd "$work/run" && /usr/bin/time -f "%e" -o "$work/time" "$@" >/dev/null 2>&1)
  cat "$work/time"
}
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

compare() {  # name, then the arguments after the program's path; $program names it
  local now=() before=() i
  for ((i = 0; i < reps; i++)); do
    now+=("$(seconds "$bin/$program/$program" "$@")")
    before+=("$(seconds "$earlier/$program/$program" "$@")")
  done
  local a b
  a="$(median "${now[@]}")"
  b="$(median "${before[@]}")"
  awk -v n="$name" -v a="$a" -v b="$b" 'BEGIN {printf "| %s | %.2f s | %.2f s | %.2fx |\n", n, b, a, a / b}'
}

echo "| run | earlier | this build | ratio |"
echo "|---|---|---|---|"
program=setsorter name="setsorter, 10^7 values, default threads" compare
program=setsorter name="setsorter, 10^7 values, --threads 1" compare --threads 1
program=ksweep name="ksweep --random 1000000 --k 1:128" compare --random 1000000 --k 1:128

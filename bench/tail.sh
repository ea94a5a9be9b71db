#!/usr/bin/env bash
# The torn-tail repair: a report that ends in a torn record of 10^7 values
# (about 73 MB, what a run killed two thirds into its record leaves), and a
# report that ends in a whole record and 512 MB of "1 " (which no torn record
# begins), each appended to by setsorter with one small set. Prints the
# median CPU time (user + system) and wall time of REPS runs each.
#   bash bench/tail.sh [REPS]     (default 5; run from the source tree)
source "$(dirname "$0")/setup.sh"
reps="${1:-5}"
/usr/bin/python3 - "$work" <<'PY'
import random, sys
work = sys.argv[1]
random.seed(1)
record = "Set [1]\n  Merge sort comparisons:  3\n  Insertion sort comparisons:  2\n\n  k:  3\n  n:  1 2 5 9 \n\n"
head = "Set [2]\n  Merge sort comparisons:  123456\n  Insertion sort comparisons:  789\n\n  k:  64\n  n:  "
values = " ".join(map(str, sorted(random.randint(-2**31, 2**31 - 1) for _ in range(10_000_000)))) + " "
with open(f"{work}/torn.txt", "w") as f:
    f.write(record + head + values[: len(values) * 2 // 3])
with open(f"{work}/ones.txt", "w") as f:
    f.write(record)
    for _ in range(256):
        f.write("1 " * (1 << 20))
PY
printf '3\n5 2 9 1\n' >"$work/in.txt"
for name in torn ones; do
  cpu=() wall=()
  for ((i = 0; i < reps; i++)); do
    cp "$work/$name.txt" "$work/rep.txt"
    /usr/bin/time -f "%U %S %e" -o "$work/time" "$bin/setsorter/setsorter" "$work/in.txt" "$work/rep.txt" >/dev/null 2>&1
    read -r u s e <"$work/time"
    cpu+=("$(awk -v u="$u" -v s="$s" 'BEGIN {print u + s}')"); wall+=("$e")
  done
  median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
  bytes=$(($(stat -c %s "$work/$name.txt") - 95))  # Less the whole record before the tail.
  echo "$name: tail of $bytes bytes, median CPU $(median "${cpu[@]}") s, wall $(median "${wall[@]}") s"
done

#!/usr/bin/env bash
# Shows how the compiler built the vector merges' choice of the next run:
# in each kernel's merge loops (merge_side_by_side, merge_in_pieces, finish_merge), every
# compare of two 32-bit registers (the runs' next values) and what follows
# it: a set or a conditional move is a select, a conditional jump a branch.
# The loops are branch-free when no compare is followed by a jump.
#   bash bench/branch_free.sh      (run from the source tree)
source "$(dirname "$0")/setup.sh"
objects="$bin/sort/CMakeFiles/setsort_sort_objects.dir/src"
for kernel in Avx2 Avx512; do
  objdump -d --no-show-raw-insn -C "$objects/${kernel}Kernel.cpp.o" | awk -v kernel="$kernel" '
    /^[0-9a-f]+ </ { inside = ($0 ~ /(merge_side_by_side|merge_in_pieces|finish_merge)</); compared = 0 }
    !inside { next }
    compared { split($0, f, "\t"); op = f[2]; sub(/ .*/, "", op)
               # Vector instructions and moves leave the flags as they are.
               if (op ~ /^v|^mov|^lea/) next
               if (op ~ /^set|^cmov/) selects++; else if (op ~ /^j/) branches++
               compared = 0 }
    /\tcmp +%[a-z0-9]+d,%[a-z0-9]+d$/ { compared = 1 }
    END { printf "%s: %d compares of two values followed by a select, %d by a jump\n", kernel, selects, branches }'
done

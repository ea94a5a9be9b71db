#pragma once

// Scalar helpers that the kernels share (private to the sort): the copies,
// the gallop through long stretches from one run, and each kernel's steps,
// which SortKernel.cpp hands out.

#include <climits>
#include <cstdint>
#include <cstring>

#include "setsort/sort/SortKernel.h"

namespace setsort::sort_kernel::detail {

// Copies n ints (n >= 0) between buffers that do not overlap; nothing for
// n == 0, whatever the pointers.
inline void copy_ints(int* dst, const int* src, std::ptrdiff_t n) {
    if (n > 0) std::memcpy(dst, src, sizeof(int) * static_cast<std::size_t>(n));
}

// The length of the stretch of run[0..n) whose values are all not above
// limit (run ascending), found by galloping: doubling, then halving.
inline int stretch_not_above(const int* run, int n, int limit) {
    if (n == 0 || run[0] > limit) return 0;
    int low = 1;  // Values known to qualify.
    int step = 1;
    while (low + step <= n && run[low + step - 1] <= limit) {
        low += step;
        step *= 2;
    }
    for (; step > 0; step /= 2) {
        if (low + step <= n && run[low + step - 1] <= limit) low += step;
    }
    return low;
}

// The same for the values below limit.
inline int stretch_below(const int* run, int n, int limit) {
    return limit == INT_MIN ? 0 : stretch_not_above(run, n, limit - 1);
}

// Copies stretches from each run in turn while they are long: the left
// run's values not above the right run's next, then the right run's values
// below the left run's next. Advances a, b and out; returns when a run is
// used up or both stretches of a turn were shorter than long_stretch.
inline void gallop(const int* left, int n1, int& a, const int* right, int n2, int& b, int*& out, int long_stretch) {
    for (;;) {
        if (a == n1 || b == n2) return;
        const int from_left = stretch_not_above(left + a, n1 - a, right[b]);
        copy_ints(out, left + a, from_left);
        out += from_left;
        a += from_left;
        if (a == n1) return;
        const int from_right = stretch_below(right + b, n2 - b, left[a]);
        copy_ints(out, right + b, from_right);
        out += from_right;
        b += from_right;
        if (from_left < long_stretch && from_right < long_stretch) return;
    }
}

// Each kernel's steps, one file each (PlainKernel.cpp, LiteralKernel.cpp,
// Avx512Kernel.cpp, Avx2Kernel.cpp; EmulatedKernel.cpp the AVX-512 kernel's
// code on emulated registers), and whether this CPU runs the vector ones;
// SortKernel.cpp hands them out.
extern const KernelTable plain_table;
extern const KernelTable literal_table;
extern const KernelTable avx512_table;
extern const KernelTable avx2_table;
extern const KernelTable emulated16_table;
bool cpu_has_avx512();
bool cpu_has_avx2();

}  // namespace setsort::sort_kernel::detail

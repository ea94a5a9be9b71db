// The AVX-512 kernel: leaves insertion-sorted in registers of 16 ints and
// the register merge, compiled for AVX-512 in this file alone.
#include <algorithm>
#include <climits>

#include "KernelParts.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define SETSORT_HAVE_AVX512 1
#endif

namespace setsort::sort_kernel::detail {

#if SETSORT_HAVE_AVX512
namespace {
#endif

// The AVX-512 path: 16 ints per register.

#if SETSORT_HAVE_AVX512
#define SETSORT_AVX512 __attribute__((target("avx512f,popcnt")))
// GCC 12 warns that the min and max intrinsics read an undefined register,
// which they create on purpose for their unmasked form.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

// Lanes of a register.
constexpr int lanes = 16;
// Longest range kept wholly in registers while it is insertion-sorted.
constexpr int max_register_leaf = 4 * lanes;

// The mask of the first n lanes (n may be below 0 or above 16).
SETSORT_AVX512 inline __mmask16 first_lanes(int n) {
    if (n <= 0) return 0;
    if (n >= lanes) return 0xFFFF;
    return static_cast<__mmask16>((1U << n) - 1);
}

// Sorts a bitonic register ascending: compare-exchange at distances 8, 4,
// 2 and 1, the upper lane of each pair taking the larger value (a masked max
// over the minimum, two instructions a stage).
SETSORT_AVX512 inline __m512i sort_bitonic(__m512i v) {
    __m512i p = _mm512_shuffle_i32x4(v, v, _MM_SHUFFLE(1, 0, 3, 2));
    v = _mm512_mask_max_epi32(_mm512_min_epi32(v, p), 0xFF00, v, p);
    p = _mm512_shuffle_i32x4(v, v, _MM_SHUFFLE(2, 3, 0, 1));
    v = _mm512_mask_max_epi32(_mm512_min_epi32(v, p), 0xF0F0, v, p);
    p = _mm512_shuffle_epi32(v, _MM_PERM_BADC);
    v = _mm512_mask_max_epi32(_mm512_min_epi32(v, p), 0xCCCC, v, p);
    p = _mm512_shuffle_epi32(v, _MM_PERM_CDAB);
    v = _mm512_mask_max_epi32(_mm512_min_epi32(v, p), 0xAAAA, v, p);
    return v;
}

// Merges two ascending registers: lo gets the 16 smallest of the 32
// values, hi the 16 largest, both ascending. `reversed` is the second
// register already in descending order.
SETSORT_AVX512 inline void merge_registers(__m512i a, __m512i reversed, __m512i& lo, __m512i& hi) {
    lo = sort_bitonic(_mm512_min_epi32(a, reversed));
    hi = sort_bitonic(_mm512_max_epi32(a, reversed));
}

SETSORT_AVX512 inline __m512i reverse(__m512i v) {
    const __m512i backwards = _mm512_set_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    return _mm512_permutexvar_epi32(backwards, v);
}

// The next 16 values of a run of n from position at: its values, and
// INT_MAX in the lanes past its end. Lanes past the end are not read, and
// the address stays within the run (or one past it) when none is.
SETSORT_AVX512 inline __m512i load_run(const int* run, int n, int at) {
    return _mm512_mask_loadu_epi32(_mm512_set1_epi32(INT_MAX), first_lanes(n - at), run + std::min(at, n));
}

// A stretch this long from one run, before the other run's next value,
// makes the merge gallop; while galloping, stretches shorter than it send
// it back to merging registers.
constexpr int gallop_stretch = 2 * lanes;

// The register merge of Inoue and Taura: keep the 16 largest values loaded
// so far in a register; each step loads the next 16 from the run whose next
// value is smaller, merges them with the register and stores the 16
// smallest. Those are below every value still to come: the register's 16
// are not above the other run's next value h (each came from a run before
// its next value, and the chosen run's next value is below h), and neither
// is the first value loaded, so at least 17 of the 32 are not above h.
// Past its end a run reads as INT_MAX. That cannot push a real value out of
// its place: a short load empties its run, after which only the other run
// is loaded, and the stores stop after n1 + n2 values, so padding only
// fills places after every real value (where it equals any real INT_MAX).
//
// It runs until the chosen run's next gallop_stretch values all come before
// the other run's next value.
// Returns how many values it has stored: all n1 + n2, or fewer when it
// stopped for a stretch (then the values it held back are dropped, and the
// caller finds where the runs stand from the count).
SETSORT_AVX512 int merge_registers_until_stretch(const int* left, int n1, const int* right, int n2,
                                                  int* out) {
    const int total = n1 + n2;
    int a = 0;
    int b = 0;
    __m512i lo;
    __m512i hi;
    merge_registers(load_run(left, n1, 0), reverse(load_run(right, n2, 0)), lo, hi);
    a += lanes;
    b += lanes;
    int done = 0;
    for (;;) {
        const int remaining = total - done;
        if (remaining <= lanes) {
            _mm512_mask_storeu_epi32(out + done, first_lanes(remaining), lo);
            return total;
        }
        _mm512_storeu_si512(out + done, lo);
        done += lanes;
        if (a >= n1 && b >= n2) {
            _mm512_mask_storeu_epi32(out + done, first_lanes(remaining - lanes), hi);
            return total;
        }
        const int next_left = a < n1 ? left[a] : INT_MAX;
        const int next_right = b < n2 ? right[b] : INT_MAX;
        const bool from_left = next_left < next_right;
        const int* const run = from_left ? left : right;
        const int run_size = from_left ? n1 : n2;
        int& at = from_left ? a : b;
        const int other_next = from_left ? next_right : next_left;
        if (at + gallop_stretch <= run_size && run[at + gallop_stretch - 1] <= other_next) return done;
        const __m512i next = load_run(run, run_size, at);
        at += lanes;
        merge_registers(hi, reverse(next), lo, hi);
    }
}

// The register merge of Inoue and Taura, galloping through long stretches
// that come from one run. When it stops for a stretch, the values stored so
// far are the smallest of both runs, so where each run stands follows from
// their count.
SETSORT_AVX512 void avx512_merge(const int* left, int n1, const int* right, int n2, int* out) {
    int a = 0;
    int b = 0;
    for (;;) {
        const int stored = merge_registers_until_stretch(left + a, n1 - a, right + b, n2 - b, out);
        if (stored == (n1 - a) + (n2 - b)) return;
        const int from_left = split_point(left + a, n1 - a, right + b, n2 - b, stored);
        a += from_left;
        b += stored - from_left;
        out += stored;
        detail::gallop(left, n1, a, right, n2, b, out, gallop_stretch);
        if (a == n1 || b == n2) {
            copy_ints(out, left + a, n1 - a);
            copy_ints(out + (n1 - a), right + b, n2 - b);
            return;
        }
    }
}

// Inserts src[j] into the sorted prefix held in the first R registers of
// v (padded with INT_MAX): every element above the key moves one lane up at
// once, lane i becoming max(v[i - 1], min(v[i], key)), which is v[i] below
// the key's place, the key at it and v[i - 1] above it. Registers past the
// prefix hold only padding and stay as they are. Returns the shifts: the
// prefix's lanes above the key.
template <int R>
SETSORT_AVX512 inline int insert_into_registers(__m512i* v, int j, int key_value) {
    const __m512i lowest = _mm512_set1_epi32(INT_MIN);
    // Lane i of the result takes lane i - 1 of the pair (below, here).
    const __m512i up_one = _mm512_set_epi32(30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15);
    const __m512i key = _mm512_set1_epi32(key_value);
    int shifts = 0;
    __m512i next[R];
    for (int r = 0; r < R; ++r) {
        const __mmask16 prefix = first_lanes(j - lanes * r);
        shifts += _mm_popcnt_u32(_mm512_mask_cmpgt_epi32_mask(prefix, v[r], key));
        const __m512i below = r == 0 ? lowest : v[r - 1];
        const __m512i shifted = _mm512_permutex2var_epi32(below, up_one, v[r]);
        next[r] = _mm512_max_epi32(shifted, _mm512_min_epi32(v[r], key));
    }
    for (int r = 0; r < R; ++r) v[r] = next[r];
    return shifts;
}

// Insertion sort with the sorted prefix held in up to R registers
// (16 R >= n): while the prefix fits r registers, only those r are worked.
template <int R>
SETSORT_AVX512 std::int64_t register_leaf_sort(const int* src, int* dst, int n) {
    __m512i v[R];
    for (int r = 0; r < R; ++r) v[r] = _mm512_set1_epi32(INT_MAX);
    std::int64_t shifts = 0;
    int j = 0;
    for (; j < std::min(n, lanes); ++j) shifts += insert_into_registers<1>(v, j, src[j]);
    if constexpr (R >= 2) {
        for (; j < std::min(n, 2 * lanes); ++j) shifts += insert_into_registers<2>(v, j, src[j]);
    }
    if constexpr (R >= 3) {
        for (; j < std::min(n, 3 * lanes); ++j) shifts += insert_into_registers<3>(v, j, src[j]);
    }
    if constexpr (R >= 4) {
        for (; j < n; ++j) shifts += insert_into_registers<4>(v, j, src[j]);
    }
    for (int r = 0; r < R; ++r) _mm512_mask_storeu_epi32(dst + lanes * r, first_lanes(n - lanes * r), v[r]);
    return shifts;
}

// The elements above key in the ascending a[0..j): a suffix, counted 16 at
// a time from the end.
SETSORT_AVX512 inline int count_above(const int* a, int j, int key) {
    const __m512i k = _mm512_set1_epi32(key);
    int count = 0;
    for (int i = j; i > 0;) {
        const int width = std::min(i, lanes);
        const __mmask16 in_range = first_lanes(width);
        const __m512i chunk = _mm512_maskz_loadu_epi32(in_range, a + i - width);
        const int above = _mm_popcnt_u32(_mm512_mask_cmpgt_epi32_mask(in_range, chunk, k));
        count += above;
        if (above < width) break;
        i -= width;
    }
    return count;
}

// Insertion sort of a range too long for registers: the elements above each
// key are counted with vector compares and moved up in one block.
SETSORT_AVX512 std::int64_t scan_leaf_sort(const int* src, int* dst, int n) {
    if (src != dst) copy_ints(dst, src, n);
    std::int64_t shifts = 0;
    for (int j = 1; j < n; ++j) {
        const int key = dst[j];
        const int above = count_above(dst, j, key);
        if (above == 0) continue;
        std::memmove(dst + j - above + 1, dst + j - above, sizeof(int) * static_cast<std::size_t>(above));
        dst[j - above] = key;
        shifts += above;
    }
    return shifts;
}

// True when src[0..n) is ascending, checked 16 neighbours at a time.
SETSORT_AVX512 inline bool is_ascending(const int* src, int n) {
    for (int at = 0; at + 1 < n; at += lanes) {
        const __mmask16 pairs = first_lanes(n - 1 - at);
        const __m512i here = _mm512_maskz_loadu_epi32(pairs, src + at);
        const __m512i next = _mm512_maskz_loadu_epi32(pairs, src + at + 1);
        if (_mm512_mask_cmpgt_epi32_mask(pairs, here, next) != 0) return false;
    }
    return true;
}

SETSORT_AVX512 std::int64_t avx512_leaf_sort(const int* src, int* dst, int n) {
    if (n <= 1) {
        if (n == 1) dst[0] = src[0];
        return 0;
    }
    // Insertion sort moves nothing in an ascending range: it is copied.
    if (n <= max_register_leaf && is_ascending(src, n)) {
        if (src != dst) copy_ints(dst, src, n);
        return 0;
    }
    if (n <= lanes) return register_leaf_sort<1>(src, dst, n);
    if (n <= 2 * lanes) return register_leaf_sort<2>(src, dst, n);
    if (n <= 3 * lanes) return register_leaf_sort<3>(src, dst, n);
    if (n <= max_register_leaf) return register_leaf_sort<4>(src, dst, n);
    return scan_leaf_sort(src, dst, n);
}

}  // namespace

const Steps avx512_steps{Kernel::avx512, avx512_leaf_sort, avx512_merge};

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

bool cpu_has_avx512() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("popcnt");
}
#else
const Steps avx512_steps{Kernel::avx512, nullptr, nullptr};
bool cpu_has_avx512() { return false; }
#endif

}  // namespace setsort::sort_kernel::detail

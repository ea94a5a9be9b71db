// The AVX2 kernel: eight ints per register. Leaves up to 64 values are
// insertion-sorted with the sorted prefix held in registers; merges run the
// register merge of Inoue and Taura sixteen values (two registers) a step,
// galloping through long stretches that come from one run.
#include <algorithm>
#include <bit>
#include <climits>
#include <cstddef>
#include <cstdint>

#include "KernelParts.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace setsort::sort_kernel::detail {

#if defined(__x86_64__)
#define SETSORT_AVX2 __attribute__((target("avx2,popcnt")))

namespace {

// Lanes of a register.
constexpr int lanes = 8;
// Values merged a step: two registers. A merge network of sixteen and
// sixteen does 2.9 vector operations per value placed, of eight and eight
// 3.5 (bench/README.md, "The AVX2 kernel").
constexpr int unit = 2 * lanes;
// Longest range kept wholly in registers while it is insertion-sorted:
// eight registers, half of the sixteen there are.
constexpr int max_register_leaf = 8 * lanes;
// A stretch this long from one run, before the other run's next value,
// makes the merge gallop; while galloping, stretches shorter than it send
// it back to merging registers (bench/README.md, "The AVX2 kernel").
constexpr int gallop_stretch = 128;

// All lanes of a mask whose lane i is set for i < n (n may be below 0 or
// above 8).
SETSORT_AVX2 inline __m256i first_lanes(int n) {
    return _mm256_cmpgt_epi32(_mm256_set1_epi32(n), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
}

// The lanes of a mask as eight bits.
SETSORT_AVX2 inline unsigned lane_bits(__m256i mask) {
    return static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(mask)));
}

SETSORT_AVX2 inline __m256i reverse(__m256i v) {
    return _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0));
}

// Sixteen values in two registers: lo the eight smallest, both ascending.
struct Sixteen {
    __m256i lo;
    __m256i hi;
};

// Sixteen values in two registers, descending: first the eight largest.
struct Descending {
    __m256i first;
    __m256i second;
};

SETSORT_AVX2 inline Descending descending(Sixteen s) { return {reverse(s.hi), reverse(s.lo)}; }
SETSORT_AVX2 inline Sixteen ascending(Descending d) { return {reverse(d.second), reverse(d.first)}; }

// The lanes of a register sorted by sort_bitonic_pair, gathered into
// ascending order (or descending).
SETSORT_AVX2 inline __m256i gather_ascending(__m256i v) {
    return _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(0, 4, 2, 6, 1, 5, 3, 7));
}
SETSORT_AVX2 inline __m256i gather_descending(__m256i v) {
    return _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(7, 3, 5, 1, 6, 2, 4, 0));
}

SETSORT_AVX2 inline __m256i pick_even_lanes(__m256i a, __m256i b) {
    return _mm256_castps_si256(
        _mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), _MM_SHUFFLE(2, 0, 2, 0)));
}
SETSORT_AVX2 inline __m256i pick_odd_lanes(__m256i a, __m256i b) {
    return _mm256_castps_si256(
        _mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), _MM_SHUFFLE(3, 1, 3, 1)));
}

// Sorts two bitonic registers p and q at once: compare-exchange at
// distances 4, 2 and 1, each stage one min and one max over both registers,
// which are first rearranged so that every pair of the stage stands in the
// same lane of two registers (the layout of Chhugani et al.): 16
// operations where sorting each register alone takes 24.
template <bool Descending>
SETSORT_AVX2 inline void sort_bitonic_pair(__m256i p, __m256i q, __m256i& p_sorted, __m256i& q_sorted) {
    // Distance 4: [p0..3 q0..3] against [p4..7 q4..7].
    __m256i u = _mm256_permute2x128_si256(p, q, 0x20);
    __m256i v = _mm256_permute2x128_si256(p, q, 0x31);
    __m256i low = _mm256_min_epi32(u, v);
    __m256i high = _mm256_max_epi32(u, v);
    // Distance 2: [p0 p1 p4 p5 | q..] against [p2 p3 p6 p7 | q..].
    u = _mm256_unpacklo_epi64(low, high);
    v = _mm256_unpackhi_epi64(low, high);
    low = _mm256_min_epi32(u, v);
    high = _mm256_max_epi32(u, v);
    // Distance 1: [p0 p4 p2 p6 | q..] against [p1 p5 p3 p7 | q..].
    u = pick_even_lanes(low, high);
    v = pick_odd_lanes(low, high);
    low = _mm256_min_epi32(u, v);
    high = _mm256_max_epi32(u, v);
    // [p0 p4 p2 p6 p1 p5 p3 p7], then into order.
    const __m256i p_lanes = _mm256_permute2x128_si256(low, high, 0x20);
    const __m256i q_lanes = _mm256_permute2x128_si256(low, high, 0x31);
    p_sorted = Descending ? gather_descending(p_lanes) : gather_ascending(p_lanes);
    q_sorted = Descending ? gather_descending(q_lanes) : gather_ascending(q_lanes);
}

// One step of the register merge: kept (descending) and next (ascending)
// make a bitonic sequence of 32; a compare-exchange at distance 16 splits it
// into the sixteen smallest and the sixteen largest, one at distance 8 each
// of them into two bitonic registers. Gives the sixteen smallest ascending,
// to be stored, and keeps the sixteen largest descending, as the next step
// takes them.
SETSORT_AVX2 inline Sixteen merge_step_registers(Descending& kept, Sixteen next) {
    const __m256i l0 = _mm256_min_epi32(next.lo, kept.first);
    const __m256i l1 = _mm256_min_epi32(next.hi, kept.second);
    const __m256i h0 = _mm256_max_epi32(next.lo, kept.first);
    const __m256i h1 = _mm256_max_epi32(next.hi, kept.second);
    Sixteen smallest;
    sort_bitonic_pair<false>(_mm256_min_epi32(l0, l1), _mm256_max_epi32(l0, l1), smallest.lo, smallest.hi);
    sort_bitonic_pair<true>(_mm256_max_epi32(h0, h1), _mm256_min_epi32(h0, h1), kept.first, kept.second);
    return smallest;
}

// The eight values of a run of n from position at: its values, and INT_MAX
// in the lanes past its end, which are not read.
SETSORT_AVX2 inline __m256i load_lanes(const int* run, int n, int at) {
    const int left = n - at;
    if (left >= lanes) return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(run + at));
    const __m256i mask = first_lanes(left);
    const __m256i got = _mm256_maskload_epi32(run + std::min(at, n), mask);
    return _mm256_blendv_epi8(_mm256_set1_epi32(INT_MAX), got, mask);
}

SETSORT_AVX2 inline Sixteen load_sixteen(const int* run, int n, int at) {
    return {load_lanes(run, n, at), load_lanes(run, n, std::min(at, n) + lanes)};
}

// Stores the first count lanes of v (nothing for count <= 0).
SETSORT_AVX2 inline void store_lanes(int* out, __m256i v, int count) {
    if (count >= lanes) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), v);
    } else if (count > 0) {
        _mm256_maskstore_epi32(out, first_lanes(count), v);
    }
}

SETSORT_AVX2 inline void store_sixteen(int* out, Sixteen s, int count) {
    store_lanes(out, s.lo, count);
    if (count > lanes) store_lanes(out + lanes, s.hi, count - lanes);
}

// A register merge of Inoue and Taura, sixteen values a step, of the
// ascending runs [l, l_end) and [r, r_end) into [out, out_end): it keeps the
// sixteen largest values loaded so far; each step loads the next sixteen
// from the run whose next value is smaller, merges them with those kept and
// stores the sixteen smallest. Those are below every value still to come
// (each kept value came from a run before its next value, and the chosen
// run's next value is below the other's, so at least 17 of the 32 are not
// above the other run's next value). Past its end a run reads as INT_MAX,
// which only fills places after every real value: a short load empties its
// run, after which only the other run is loaded, and the stores stop at
// out_end.
//
// It stops when the chosen run's next gallop_stretch values all come
// before the other run's next value: then the values kept are dropped, and
// the caller finds where the runs stand from the count stored.
struct Chain {
    const int* l;
    const int* l_end;
    const int* r;
    const int* r_end;
    int* out;
    int* out_end;
    Descending kept;
};

// How a chain's last step ended.
enum class Ended { no, done, stopped };

// Stores a step's sixteen smallest values, and the kept ones too once both
// runs are loaded: done when every value is stored.
SETSORT_AVX2 inline Ended store_smallest(Chain& c, Sixteen smallest) {
    const auto remaining = static_cast<int>(c.out_end - c.out);
    if (remaining <= unit) {
        store_sixteen(c.out, smallest, remaining);
        c.out = c.out_end;
        return Ended::done;
    }
    store_sixteen(c.out, smallest, unit);
    c.out += unit;
    if (c.l == c.l_end && c.r == c.r_end) {
        store_sixteen(c.out, ascending(c.kept), remaining - unit);
        c.out = c.out_end;
        return Ended::done;
    }
    return Ended::no;
}

// Starts a chain: loads the first sixteen values of each run and stores
// the sixteen smallest.
SETSORT_AVX2 inline Ended start(Chain& c, const int* l, const int* l_end, const int* r, const int* r_end, int* out,
                                int* out_end) {
    const auto n1 = static_cast<int>(l_end - l);
    const auto n2 = static_cast<int>(r_end - r);
    c = Chain{l + std::min(unit, n1), l_end, r + std::min(unit, n2), r_end, out, out_end,
              descending(load_sixteen(l, n1, 0))};
    return store_smallest(c, merge_step_registers(c.kept, load_sixteen(r, n2, 0)));
}

// All bits set when condition holds, else none.
inline std::uintptr_t all_if(bool condition) { return -static_cast<std::uintptr_t>(condition); }

// first when mask is all set, second when it is clear: a select computed
// with bit operations, since a branch on which run comes next guesses
// wrong half the time and a compiler may make one of a conditional
// (bench/README.md, "The AVX2 kernel").
inline const int* pick(std::uintptr_t mask, const int* first, const int* second) {
    return reinterpret_cast<const int*>((reinterpret_cast<std::uintptr_t>(first) & mask) |
                                        (reinterpret_cast<std::uintptr_t>(second) & ~mask));
}

// True when both runs hold sixteen values more: the next step needs no
// padding and stores all it makes.
SETSORT_AVX2 inline bool both_full(const Chain& c) { return c.l_end - c.l >= unit && c.r_end - c.r >= unit; }

// One step of a chain whose runs are both full; false, with nothing done,
// when the chosen run's next stretch is long enough to gallop.
SETSORT_AVX2 inline bool full_step(Chain& c) {
    const int x = *c.l;
    const int y = *c.r;
    const std::uintptr_t from_left = all_if(x < y);
    const int* const run = pick(from_left, c.l, c.r);
    const std::ptrdiff_t run_left = pick(from_left, c.l_end, c.r_end) - run;
    if (run_left >= gallop_stretch && run[gallop_stretch - 1] <= (x < y ? y : x)) return false;
    const Sixteen next{_mm256_loadu_si256(reinterpret_cast<const __m256i*>(run)),
                       _mm256_loadu_si256(reinterpret_cast<const __m256i*>(run + lanes))};
    c.l += unit & from_left;
    c.r += unit & ~from_left;
    const Sixteen smallest = merge_step_registers(c.kept, next);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(c.out), smallest.lo);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(c.out + lanes), smallest.hi);
    c.out += unit;
    return true;
}

// One step of a chain whose runs may be short or used up.
SETSORT_AVX2 inline Ended padded_step(Chain& c) {
    const int x = c.l < c.l_end ? *c.l : INT_MAX;
    const int y = c.r < c.r_end ? *c.r : INT_MAX;
    const bool from_left = x < y;
    const int* const run = from_left ? c.l : c.r;
    const auto run_left = static_cast<int>(from_left ? c.l_end - c.l : c.r_end - c.r);
    if (run_left >= gallop_stretch && run[gallop_stretch - 1] <= (from_left ? y : x)) return Ended::stopped;
    const Sixteen next = load_sixteen(run, run_left, 0);
    const int taken = std::min(unit, run_left);
    c.l += from_left ? taken : 0;
    c.r += from_left ? 0 : taken;
    return store_smallest(c, merge_step_registers(c.kept, next));
}

// Runs a started chain until it is done or stops for a stretch.
SETSORT_AVX2 Ended run_chain(Chain& c) {
    for (;;) {
        while (both_full(c)) {
            if (!full_step(c)) return Ended::stopped;
        }
        const Ended ended = padded_step(c);
        if (ended != Ended::no) return ended;
    }
}

// Finishes the merge of left[0..n1) and right[0..n2) into out, of which the
// chain c, started on the whole runs, has done what ended says: runs it
// on, and whenever it stops for a stretch gallops and starts a chain anew.
// When a chain stops, the values stored so far are the smallest of both
// runs, so where each run stands follows from their count.
SETSORT_AVX2 void finish_merge(const int* left, int n1, const int* right, int n2, int* out, Chain c, Ended ended) {
    int* const out_end = out + n1 + n2;
    int a = 0;
    int b = 0;
    for (;;) {
        if (ended == Ended::no) ended = run_chain(c);
        if (ended == Ended::done) return;
        const auto stored = static_cast<int>(c.out - out);
        const int from_left = split_point(left + a, n1 - a, right + b, n2 - b, stored);
        a += from_left;
        b += stored - from_left;
        out = c.out;
        gallop(left, n1, a, right, n2, b, out, gallop_stretch);
        if (a == n1 || b == n2) {
            copy_ints(out, left + a, n1 - a);
            copy_ints(out + (n1 - a), right + b, n2 - b);
            return;
        }
        ended = start(c, left + a, left + n1, right + b, right + n2, out, out_end);
    }
}

// Merges at least this many values as two chains whose steps alternate:
// one for the first half of the output and one for the second, split where
// the merge stands halfway. A step waits on the one before it, so two
// chains at once keep the vector units busy (bench/README.md, "The AVX2
// kernel").
constexpr int min_two_chains = 256;

// Runs two started chains with their steps alternating while both are full
// and neither stops; each is left for finish_merge.
SETSORT_AVX2 inline void run_side_by_side(Chain& first, Ended& first_ended, Chain& second, Ended& second_ended) {
    if (first_ended != Ended::no || second_ended != Ended::no) return;
    while (both_full(first) && both_full(second)) {
        if (!full_step(first)) {
            first_ended = Ended::stopped;
            return;
        }
        if (!full_step(second)) {
            second_ended = Ended::stopped;
            return;
        }
    }
}

SETSORT_AVX2 void avx2_merge(const int* left, int n1, const int* right, int n2, int* out) {
    const int total = n1 + n2;
    Chain first;
    if (total < min_two_chains) {
        const Ended ended = start(first, left, left + n1, right, right + n2, out, out + total);
        finish_merge(left, n1, right, n2, out, first, ended);
        return;
    }
    const int half = total / 2;
    const int i = split_point(left, n1, right, n2, half);
    const int j = half - i;
    Chain second;
    Ended first_ended = start(first, left, left + i, right, right + j, out, out + half);
    Ended second_ended = start(second, left + i, left + n1, right + j, right + n2, out + half, out + total);
    run_side_by_side(first, first_ended, second, second_ended);
    finish_merge(left, i, right, j, out, first, first_ended);
    finish_merge(left + i, n1 - i, right + j, n2 - j, out + half, second, second_ended);
}

// Two merges short enough for one chain each run as two chains side by
// side; longer ones are two chains each already.
SETSORT_AVX2 void avx2_merge_two(const MergeRuns& x, const MergeRuns& y) {
    if (x.n1 + x.n2 >= min_two_chains || y.n1 + y.n2 >= min_two_chains) {
        avx2_merge(x.left, x.n1, x.right, x.n2, x.out);
        avx2_merge(y.left, y.n1, y.right, y.n2, y.out);
        return;
    }
    Chain first;
    Chain second;
    Ended first_ended = start(first, x.left, x.left + x.n1, x.right, x.right + x.n2, x.out, x.out + x.n1 + x.n2);
    Ended second_ended = start(second, y.left, y.left + y.n1, y.right, y.right + y.n2, y.out, y.out + y.n1 + y.n2);
    run_side_by_side(first, first_ended, second, second_ended);
    finish_merge(x.left, x.n1, x.right, x.n2, x.out, first, first_ended);
    finish_merge(y.left, y.n1, y.right, y.n2, y.out, second, second_ended);
}

// Inserts key_value, the j-th value, into the sorted prefix held in the
// first R registers of v (padded with INT_MAX): every value above the key
// moves one lane up at once, lane i becoming max(v[i - 1], min(v[i], key)),
// which is v[i] below the key's place, the key at it and v[i - 1] above it.
// Registers are updated in order, each keeping its old value rotated one
// lane up for the next one's lane 0. Returns the shifts: the prefix's lanes
// above the key, which are all lanes above it but the padding's.
template <int R>
SETSORT_AVX2 inline int insert_into_registers(__m256i* v, int j, int key_value) {
    const __m256i key = _mm256_set1_epi32(key_value);
    const __m256i up_one = _mm256_setr_epi32(7, 0, 1, 2, 3, 4, 5, 6);
    __m256i below = _mm256_set1_epi32(INT_MIN);
    std::uint64_t above = 0;
    for (int r = 0; r < R; ++r) {
        const __m256i old = v[r];
        above |= static_cast<std::uint64_t>(lane_bits(_mm256_cmpgt_epi32(old, key))) << (lanes * r);
        const __m256i rotated = _mm256_permutevar8x32_epi32(old, up_one);
        const __m256i shifted = _mm256_blend_epi32(rotated, below, 0x01);
        below = rotated;
        v[r] = _mm256_max_epi32(shifted, _mm256_min_epi32(old, key));
    }
    const int padding_above = key_value == INT_MAX ? 0 : lanes * R - j;
    return std::popcount(above) - padding_above;
}

// Inserts src[j..n) while the prefix fits Stage registers, then goes on
// with one register more, up to R.
template <int R, int Stage = 1>
SETSORT_AVX2 inline void insert_in_stages(__m256i* v, const int* src, int n, int& j, std::int64_t& shifts) {
    for (; j < std::min(n, lanes * Stage); ++j) shifts += insert_into_registers<Stage>(v, j, src[j]);
    if constexpr (Stage < R) insert_in_stages<R, Stage + 1>(v, src, n, j, shifts);
}

// Insertion sort with the sorted prefix held in up to R registers (8 R >= n).
template <int R>
SETSORT_AVX2 std::int64_t register_leaf_sort(const int* src, int* dst, int n) {
    __m256i v[R];
    for (int r = 0; r < R; ++r) v[r] = _mm256_set1_epi32(INT_MAX);
    std::int64_t shifts = 0;
    int j = 0;
    insert_in_stages<R>(v, src, n, j, shifts);
    for (int r = 0; r < R; ++r) store_lanes(dst + lanes * r, v[r], n - lanes * r);
    return shifts;
}

// Two insertion sorts as register_leaf_sort does each, their keys inserted
// in turn: each insertion waits on the one before it in its own range, so
// two ranges at once keep the vector units busy while their prefixes are
// short (bench/README.md, "The AVX2 kernel"). n1 and n2 need R registers.
template <int R, int Stage = 1>
SETSORT_AVX2 inline void insert_two_in_stages(__m256i* v1, const int* src1, int n1, __m256i* v2, const int* src2,
                                              int n2, int& j, std::int64_t& shifts) {
    for (; j < std::min({n1, n2, lanes * Stage}); ++j) {
        shifts += insert_into_registers<Stage>(v1, j, src1[j]);
        shifts += insert_into_registers<Stage>(v2, j, src2[j]);
    }
    if constexpr (Stage < R) insert_two_in_stages<R, Stage + 1>(v1, src1, n1, v2, src2, n2, j, shifts);
}

template <int R>
SETSORT_AVX2 std::int64_t register_leaf_sort_two(const int* src1, int* dst1, int n1, const int* src2, int* dst2,
                                                  int n2) {
    __m256i v1[R];
    __m256i v2[R];
    for (int r = 0; r < R; ++r) v1[r] = v2[r] = _mm256_set1_epi32(INT_MAX);
    std::int64_t shifts = 0;
    int j = 0;
    insert_two_in_stages<R>(v1, src1, n1, v2, src2, n2, j, shifts);
    // The longer range's last keys, alone.
    int j1 = j;
    insert_in_stages<R>(v1, src1, n1, j1, shifts);
    int j2 = j;
    insert_in_stages<R>(v2, src2, n2, j2, shifts);
    for (int r = 0; r < R; ++r) {
        store_lanes(dst1 + lanes * r, v1[r], n1 - lanes * r);
        store_lanes(dst2 + lanes * r, v2[r], n2 - lanes * r);
    }
    return shifts;
}

// The values above key in the ascending a[0..j): a suffix, counted eight
// at a time from the end.
SETSORT_AVX2 inline int count_above(const int* a, int j, int key) {
    const __m256i k = _mm256_set1_epi32(key);
    int count = 0;
    for (int i = j; i > 0;) {
        const int width = std::min(i, lanes);
        const __m256i in_range = first_lanes(width);
        const __m256i chunk = _mm256_maskload_epi32(a + i - width, in_range);
        const int above = std::popcount(lane_bits(_mm256_and_si256(_mm256_cmpgt_epi32(chunk, k), in_range)));
        count += above;
        if (above < width) break;
        i -= width;
    }
    return count;
}

// Insertion sort of a range too long for registers: the values above each
// key are counted with vector compares and moved up in one block.
SETSORT_AVX2 std::int64_t scan_leaf_sort(const int* src, int* dst, int n) {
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

// True when src[0..n) is ascending, checked eight neighbours at a time.
SETSORT_AVX2 inline bool is_ascending(const int* src, int n) {
    for (int at = 0; at + 1 < n; at += lanes) {
        const __m256i pairs = first_lanes(n - 1 - at);
        const __m256i here = _mm256_maskload_epi32(src + at, pairs);
        const __m256i next = _mm256_maskload_epi32(src + at + 1, pairs);
        if (lane_bits(_mm256_and_si256(_mm256_cmpgt_epi32(here, next), pairs)) != 0) return false;
    }
    return true;
}

SETSORT_AVX2 std::int64_t avx2_leaf_sort(const int* src, int* dst, int n) {
    if (n <= 1) {
        if (n == 1) dst[0] = src[0];
        return 0;
    }
    // Insertion sort moves nothing in an ascending range: it is copied.
    if (n <= max_register_leaf && is_ascending(src, n)) {
        if (src != dst) copy_ints(dst, src, n);
        return 0;
    }
    switch ((n + lanes - 1) / lanes) {
        case 1: return register_leaf_sort<1>(src, dst, n);
        case 2: return register_leaf_sort<2>(src, dst, n);
        case 3: return register_leaf_sort<3>(src, dst, n);
        case 4: return register_leaf_sort<4>(src, dst, n);
        case 5: return register_leaf_sort<5>(src, dst, n);
        case 6: return register_leaf_sort<6>(src, dst, n);
        case 7: return register_leaf_sort<7>(src, dst, n);
        case 8: return register_leaf_sort<8>(src, dst, n);
        default: return scan_leaf_sort(src, dst, n);
    }
}

// Two leaves that need the same registers, neither ascending, are sorted
// side by side; others one after the other.
SETSORT_AVX2 std::int64_t avx2_leaf_sort_two(const LeafRange& first, const LeafRange& second) {
    const int registers = (first.n + lanes - 1) / lanes;
    if (registers != (second.n + lanes - 1) / lanes || registers > 8 || first.n <= 1 || second.n <= 1 ||
        is_ascending(first.src, first.n) || is_ascending(second.src, second.n)) {
        return avx2_leaf_sort(first.src, first.dst, first.n) + avx2_leaf_sort(second.src, second.dst, second.n);
    }
    switch (registers) {
        case 1: return register_leaf_sort_two<1>(first.src, first.dst, first.n, second.src, second.dst, second.n);
        case 2: return register_leaf_sort_two<2>(first.src, first.dst, first.n, second.src, second.dst, second.n);
        case 3: return register_leaf_sort_two<3>(first.src, first.dst, first.n, second.src, second.dst, second.n);
        case 4: return register_leaf_sort_two<4>(first.src, first.dst, first.n, second.src, second.dst, second.n);
        case 5: return register_leaf_sort_two<5>(first.src, first.dst, first.n, second.src, second.dst, second.n);
        case 6: return register_leaf_sort_two<6>(first.src, first.dst, first.n, second.src, second.dst, second.n);
        case 7: return register_leaf_sort_two<7>(first.src, first.dst, first.n, second.src, second.dst, second.n);
        default: return register_leaf_sort_two<8>(first.src, first.dst, first.n, second.src, second.dst, second.n);
    }
}

}  // namespace

const Steps avx2_steps{Kernel::avx2, avx2_leaf_sort, avx2_merge, avx2_merge_two, avx2_leaf_sort_two};

bool cpu_has_avx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
}

#else
// Without x86-64 the kernel is never supported, so its steps are never run.
const Steps avx2_steps{Kernel::avx2, nullptr, nullptr, nullptr, nullptr};
bool cpu_has_avx2() { return false; }
#endif

}  // namespace setsort::sort_kernel::detail

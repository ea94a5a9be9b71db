// The AVX2 kernel: the vector kernel over registers of eight ints, compiled
// for AVX2 in this file alone.
#include <climits>
#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>
#define SETSORT_VECTOR_TARGET __attribute__((target("avx2,popcnt")))
#include "VectorKernel.h"

namespace setsort::sort_kernel::detail {

namespace {

// AVX2's traits (VectorKernel.h says what each gives).
struct Avx2 : Avx2Numbers {
    using reg = __m256i;

    SETSORT_VECTOR_TARGET static reg set1(int x) { return _mm256_set1_epi32(x); }
    SETSORT_VECTOR_TARGET static reg loadu(const int* p) { return _mm256_loadu_si256(reinterpret_cast<const reg*>(p)); }
    SETSORT_VECTOR_TARGET static void storeu(int* p, reg v) { _mm256_storeu_si256(reinterpret_cast<reg*>(p), v); }
    // All lanes of a mask whose lane i is set for i < n.
    SETSORT_VECTOR_TARGET static reg first_lanes(int n) {
        return _mm256_cmpgt_epi32(_mm256_set1_epi32(n), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    }
    SETSORT_VECTOR_TARGET static reg load_padded(const int* p, int n, int pad) {
        if (n >= lanes) return loadu(p);
        const reg mask = first_lanes(n);
        return _mm256_blendv_epi8(_mm256_set1_epi32(pad), _mm256_maskload_epi32(p, mask), mask);
    }
    SETSORT_VECTOR_TARGET static void store_first(int* p, reg v, int n) {
        _mm256_maskstore_epi32(p, first_lanes(n), v);
    }
    SETSORT_VECTOR_TARGET static reg min(reg a, reg b) { return _mm256_min_epi32(a, b); }
    SETSORT_VECTOR_TARGET static reg max(reg a, reg b) { return _mm256_max_epi32(a, b); }
    SETSORT_VECTOR_TARGET static reg reverse(reg v) {
        return _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0));
    }
    SETSORT_VECTOR_TARGET static std::uint32_t greater_bits(reg a, reg b) {
        return static_cast<std::uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(a, b))));
    }
    // Each register rotated one lane up, lane 7 moving to the next
    // register's lane 0.
    SETSORT_VECTOR_TARGET static reg shift_up(reg below, reg v) {
        const reg up_one = _mm256_setr_epi32(7, 0, 1, 2, 3, 4, 5, 6);
        return _mm256_blend_epi32(_mm256_permutevar8x32_epi32(v, up_one), _mm256_permutevar8x32_epi32(below, up_one),
                                  0x01);
    }

    // Sorts two bitonic registers p and q at once: compare-exchange at
    // distances 4, 2 and 1, each stage one min and one max over both
    // registers, which are first rearranged so that every pair of the stage
    // stands in the same lane of two registers (the layout of Chhugani et
    // al.): 16 operations where sorting each register alone takes 24.
    template <bool Descending>
    SETSORT_VECTOR_TARGET static void sort_bitonic_pair(reg p, reg q, reg& p_sorted, reg& q_sorted) {
        // Distance 4: [p0..3 q0..3] against [p4..7 q4..7].
        reg u = _mm256_permute2x128_si256(p, q, 0x20);
        reg v = _mm256_permute2x128_si256(p, q, 0x31);
        reg low = min(u, v);
        reg high = max(u, v);
        // Distance 2: [p0 p1 p4 p5 | q..] against [p2 p3 p6 p7 | q..].
        u = _mm256_unpacklo_epi64(low, high);
        v = _mm256_unpackhi_epi64(low, high);
        low = min(u, v);
        high = max(u, v);
        // Distance 1: [p0 p4 p2 p6 | q..] against [p1 p5 p3 p7 | q..].
        u = even_lanes(low, high);
        v = odd_lanes(low, high);
        low = min(u, v);
        high = max(u, v);
        // [p0 p4 p2 p6 p1 p5 p3 p7], then into order.
        const reg order =
            Descending ? _mm256_setr_epi32(7, 3, 5, 1, 6, 2, 4, 0) : _mm256_setr_epi32(0, 4, 2, 6, 1, 5, 3, 7);
        p_sorted = _mm256_permutevar8x32_epi32(_mm256_permute2x128_si256(low, high, 0x20), order);
        q_sorted = _mm256_permutevar8x32_epi32(_mm256_permute2x128_si256(low, high, 0x31), order);
    }

private:
    // Lanes 0 and 2 (or 1 and 3) of each half of a, then of b.
    SETSORT_VECTOR_TARGET static reg even_lanes(reg a, reg b) {
        return _mm256_castps_si256(
            _mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), _MM_SHUFFLE(2, 0, 2, 0)));
    }
    SETSORT_VECTOR_TARGET static reg odd_lanes(reg a, reg b) {
        return _mm256_castps_si256(
            _mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), _MM_SHUFFLE(3, 1, 3, 1)));
    }
};

}  // namespace

const KernelTable avx2_table = vector_table<Avx2>(Kernel::avx2);

bool cpu_has_avx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
}

}  // namespace setsort::sort_kernel::detail

#endif  // Without x86-64: NoVectorKernels.cpp.

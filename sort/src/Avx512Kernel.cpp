// The AVX-512 kernel: the vector kernel over registers of sixteen ints,
// compiled for AVX-512 in this file alone.
#include <climits>
#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>
#define SETSORT_VECTOR_TARGET __attribute__((target("avx512f,popcnt")))
// GCC 12 warns that the min and max intrinsics read an undefined register,
// which they create on purpose for their unmasked form.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
#include "VectorKernel.h"

namespace setsort::sort_kernel::detail {

namespace {

// AVX-512's traits (VectorKernel.h says what each gives).
struct Avx512 : Avx512Numbers {
    using reg = __m512i;

    SETSORT_VECTOR_TARGET static reg set1(int x) { return _mm512_set1_epi32(x); }
    SETSORT_VECTOR_TARGET static reg loadu(const int* p) { return _mm512_loadu_si512(p); }
    SETSORT_VECTOR_TARGET static void storeu(int* p, reg v) { _mm512_storeu_si512(p, v); }
    // The mask of the first n lanes (n may be below 0 or above 16).
    SETSORT_VECTOR_TARGET static __mmask16 first_lanes(int n) {
        if (n <= 0) return 0;
        if (n >= lanes) return 0xFFFF;
        return static_cast<__mmask16>((1U << n) - 1);
    }
    SETSORT_VECTOR_TARGET static reg load_padded(const int* p, int n, int pad) {
        return _mm512_mask_loadu_epi32(_mm512_set1_epi32(pad), first_lanes(n), p);
    }
    SETSORT_VECTOR_TARGET static void store_first(int* p, reg v, int n) {
        _mm512_mask_storeu_epi32(p, first_lanes(n), v);
    }
    SETSORT_VECTOR_TARGET static reg min(reg a, reg b) { return _mm512_min_epi32(a, b); }
    SETSORT_VECTOR_TARGET static reg max(reg a, reg b) { return _mm512_max_epi32(a, b); }
    SETSORT_VECTOR_TARGET static reg reverse(reg v) {
        return _mm512_permutexvar_epi32(_mm512_set_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15), v);
    }
    SETSORT_VECTOR_TARGET static std::uint32_t greater_bits(reg a, reg b) { return _mm512_cmpgt_epi32_mask(a, b); }
    // Lane i of the result takes lane i - 1 of the pair (below, v).
    SETSORT_VECTOR_TARGET static reg shift_up(reg below, reg v) {
        const reg up_one = _mm512_set_epi32(30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15);
        return _mm512_permutex2var_epi32(below, up_one, v);
    }

    // Sorts a bitonic register: compare-exchange at distances 8, 4, 2 and
    // 1, the upper lane of each pair taking the larger value (the lower one
    // when descending): a masked max over the minimum, two instructions and
    // a shuffle a stage.
    template <bool Descending>
    SETSORT_VECTOR_TARGET static reg sort_bitonic(reg v) {
        const auto upper = [](unsigned mask) { return static_cast<__mmask16>(Descending ? ~mask : mask); };
        reg p = _mm512_shuffle_i32x4(v, v, _MM_SHUFFLE(1, 0, 3, 2));
        v = _mm512_mask_max_epi32(_mm512_min_epi32(v, p), upper(0xFF00), v, p);
        p = _mm512_shuffle_i32x4(v, v, _MM_SHUFFLE(2, 3, 0, 1));
        v = _mm512_mask_max_epi32(_mm512_min_epi32(v, p), upper(0xF0F0), v, p);
        p = _mm512_shuffle_epi32(v, _MM_PERM_BADC);
        v = _mm512_mask_max_epi32(_mm512_min_epi32(v, p), upper(0xCCCC), v, p);
        p = _mm512_shuffle_epi32(v, _MM_PERM_CDAB);
        v = _mm512_mask_max_epi32(_mm512_min_epi32(v, p), upper(0xAAAA), v, p);
        return v;
    }
    template <bool Descending>
    SETSORT_VECTOR_TARGET static void sort_bitonic_pair(reg p, reg q, reg& p_sorted, reg& q_sorted) {
        p_sorted = sort_bitonic<Descending>(p);
        q_sorted = sort_bitonic<Descending>(q);
    }
};

}  // namespace

const KernelTable avx512_table = vector_table<Avx512>(Kernel::avx512);

bool cpu_has_avx512() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("popcnt");
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

}  // namespace setsort::sort_kernel::detail

#endif  // Without x86-64: NoVectorKernels.cpp.

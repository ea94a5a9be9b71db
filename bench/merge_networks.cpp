// The merge networks tried for the AVX2 kernel, side by side: two sorted
// runs of 8,192 random values merged again and again (in L2) by the
// register merge's hot loop alone (both runs at least sixteen values from
// their ends), one chain or several whose steps alternate. Prints cycles
// per value placed, at the clock it measures with a chain of dependent adds.
//
//   A  each register of a sixteen sorted alone: compare-exchanges at
//      distances 4, 2 and 1, each a shuffle, a min, a max and a blend;
//      the values kept ascending, the next ones reversed
//   B  the two registers sorted together, the pairs of each stage moved
//      into the same lanes of two registers (Chhugani et al.); the values
//      kept descending, so the next ones need no reverse (the kernel's)
//   C  B for the values stored, A for the values kept
//   8  one register of eight a step, network B
//
//   cmake --workflow --preset bench && taskset -c 1 build/bench/bench/merge_networks
#include <immintrin.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

namespace {

#define INLINE __attribute__((always_inline)) inline

struct Sixteen {
    __m256i lo, hi;
};

INLINE __m256i reverse(__m256i v) { return _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0)); }

INLINE __m256i sort_alone(__m256i v) {
    __m256i p = _mm256_permute2x128_si256(v, v, 1);
    v = _mm256_blend_epi32(_mm256_min_epi32(v, p), _mm256_max_epi32(v, p), 0xF0);
    p = _mm256_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2));
    v = _mm256_blend_epi32(_mm256_min_epi32(v, p), _mm256_max_epi32(v, p), 0xCC);
    p = _mm256_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1));
    return _mm256_blend_epi32(_mm256_min_epi32(v, p), _mm256_max_epi32(v, p), 0xAA);
}

INLINE __m256i even(__m256i a, __m256i b) {
    return _mm256_castps_si256(_mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), _MM_SHUFFLE(2, 0, 2, 0)));
}
INLINE __m256i odd(__m256i a, __m256i b) {
    return _mm256_castps_si256(_mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), _MM_SHUFFLE(3, 1, 3, 1)));
}

// Sorts bitonic p and q together, p ascending and q as descending says.
template <bool Descending>
INLINE void sort_pair(__m256i p, __m256i q, __m256i& ps, __m256i& qs) {
    __m256i u = _mm256_permute2x128_si256(p, q, 0x20), v = _mm256_permute2x128_si256(p, q, 0x31);
    __m256i lo = _mm256_min_epi32(u, v), hi = _mm256_max_epi32(u, v);
    u = _mm256_unpacklo_epi64(lo, hi);
    v = _mm256_unpackhi_epi64(lo, hi);
    lo = _mm256_min_epi32(u, v);
    hi = _mm256_max_epi32(u, v);
    u = even(lo, hi);
    v = odd(lo, hi);
    lo = _mm256_min_epi32(u, v);
    hi = _mm256_max_epi32(u, v);
    const __m256i up = _mm256_setr_epi32(0, 4, 2, 6, 1, 5, 3, 7), down = _mm256_setr_epi32(7, 3, 5, 1, 6, 2, 4, 0);
    ps = _mm256_permutevar8x32_epi32(_mm256_permute2x128_si256(lo, hi, 0x20), up);
    qs = _mm256_permutevar8x32_epi32(_mm256_permute2x128_si256(lo, hi, 0x31), Descending ? down : up);
}

template <char Net>
INLINE Sixteen step(Sixteen& kept, Sixteen next) {
    if constexpr (Net == 'B') {
        const __m256i l0 = _mm256_min_epi32(next.lo, kept.lo), l1 = _mm256_min_epi32(next.hi, kept.hi);
        const __m256i h0 = _mm256_max_epi32(next.lo, kept.lo), h1 = _mm256_max_epi32(next.hi, kept.hi);
        Sixteen out;
        sort_pair<false>(_mm256_min_epi32(l0, l1), _mm256_max_epi32(l0, l1), out.lo, out.hi);
        sort_pair<true>(_mm256_max_epi32(h0, h1), _mm256_min_epi32(h0, h1), kept.lo, kept.hi);
        return out;
    } else {
        const __m256i y0 = reverse(next.hi), y1 = reverse(next.lo);
        const __m256i l0 = _mm256_min_epi32(kept.lo, y0), l1 = _mm256_min_epi32(kept.hi, y1);
        const __m256i h0 = _mm256_max_epi32(kept.lo, y0), h1 = _mm256_max_epi32(kept.hi, y1);
        Sixteen out;
        if constexpr (Net == 'A') {
            out = {sort_alone(_mm256_min_epi32(l0, l1)), sort_alone(_mm256_max_epi32(l0, l1))};
        } else {
            sort_pair<false>(_mm256_min_epi32(l0, l1), _mm256_max_epi32(l0, l1), out.lo, out.hi);
        }
        kept = {sort_alone(_mm256_min_epi32(h0, h1)), sort_alone(_mm256_max_epi32(h0, h1))};
        return out;
    }
}

struct Chain {
    const int* l;
    const int* le;
    const int* r;
    const int* re;
    int* out;
    Sixteen kept;
};

constexpr int unit = 16;

// The next run chosen with bit operations, as the kernel does.
INLINE const int* choose(Chain& c) {
    const std::uintptr_t m = -static_cast<std::uintptr_t>(*c.l < *c.r);
    const int* s = reinterpret_cast<const int*>((reinterpret_cast<std::uintptr_t>(c.l) & m) |
                                                (reinterpret_cast<std::uintptr_t>(c.r) & ~m));
    c.l += unit & m;
    c.r += unit & ~m;
    return s;
}

template <char Net>
INLINE void start(Chain& c) {
    const Sixteen x{_mm256_loadu_si256(reinterpret_cast<const __m256i*>(c.l)),
                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c.l + 8))};
    c.kept = Net == 'B' ? Sixteen{reverse(x.hi), reverse(x.lo)} : x;
    c.l += unit;
}

template <char Net>
INLINE void advance(Chain& c) {
    const int* s = choose(c);
    const Sixteen next{_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s)),
                       _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 8))};
    const Sixteen out = step<Net>(c.kept, next);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(c.out), out.lo);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(c.out + 8), out.hi);
    c.out += unit;
}

INLINE bool full(const Chain& c) { return c.le - c.l >= unit && c.re - c.r >= unit; }

template <char Net, int N>
__attribute__((noinline)) void merge(Chain* chains) {
    Chain c[N];
    for (int i = 0; i < N; ++i) {
        c[i] = chains[i];
        start<Net>(c[i]);
    }
    for (;;) {
        bool ok = true;
        for (int i = 0; i < N; ++i) ok &= full(c[i]);
        if (!ok) break;
        for (int i = 0; i < N; ++i) advance<Net>(c[i]);
    }
    for (int i = 0; i < N; ++i) chains[i] = c[i];
}

// Network B on one register of eight a step.
struct Chain8 {
    const int* l;
    const int* le;
    const int* r;
    const int* re;
    int* out;
    __m256i kept;
};

template <int N>
__attribute__((noinline)) void merge8(Chain8* chains) {
    Chain8 c[N];
    for (int i = 0; i < N; ++i) {
        c[i] = chains[i];
        c[i].kept = reverse(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(c[i].l)));
        c[i].l += 8;
    }
    for (;;) {
        bool ok = true;
        for (int i = 0; i < N; ++i) ok &= c[i].le - c[i].l >= 8 && c[i].re - c[i].r >= 8;
        if (!ok) break;
        for (int i = 0; i < N; ++i) {
            const std::uintptr_t m = -static_cast<std::uintptr_t>(*c[i].l < *c[i].r);
            const int* s = reinterpret_cast<const int*>((reinterpret_cast<std::uintptr_t>(c[i].l) & m) |
                                                        (reinterpret_cast<std::uintptr_t>(c[i].r) & ~m));
            c[i].l += 8 & m;
            c[i].r += 8 & ~m;
            const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
            __m256i lo;
            sort_pair<true>(_mm256_min_epi32(next, c[i].kept), _mm256_max_epi32(next, c[i].kept), lo, c[i].kept);
            // sort_pair<true> sorts its first register ascending, its second descending.
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(c[i].out), lo);
            c[i].out += 8;
        }
    }
    for (int i = 0; i < N; ++i) chains[i] = c[i];
}

double clock_ghz() {
    long long x = 1;
    const auto t0 = std::chrono::steady_clock::now();
    for (long long i = 0; i < 200000000LL; ++i) {
        asm volatile("add $1, %0\n add $1, %0\n add $1, %0\n add $1, %0\n add $1, %0\n add $1, %0\n add $1, %0\n add $1, %0"
                     : "+r"(x));
    }
    return 1.6e9 / std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / 1e9;
}

}  // namespace

int main() {
    const double ghz = clock_ghz();
    constexpr int n = 8192;
    std::mt19937 rng(1);
    std::vector<int> v(8 * n);
    std::vector<int> o(8 * n + 64);
    for (int& x : v) x = static_cast<int>(rng());
    for (int i = 0; i < 8; ++i) std::sort(v.begin() + i * n, v.begin() + (i + 1) * n);
    const int* d = v.data();
    int* out = o.data();
    const auto chain = [&](int i) { return Chain{d + 2 * i * n, d + (2 * i + 1) * n, d + (2 * i + 1) * n, d + (2 * i + 2) * n, out + 2 * i * n, {}}; };
    const auto chain8 = [&](int i) { return Chain8{d + 2 * i * n, d + (2 * i + 1) * n, d + (2 * i + 1) * n, d + (2 * i + 2) * n, out + 2 * i * n, {}}; };
    const auto time = [&](const char* name, auto run) {
        double best = 1e9;
        for (int round = 0; round < 7; ++round) {
            const auto t0 = std::chrono::steady_clock::now();
            for (int k = 0; k < 1000; ++k) run();
            const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            best = std::min(best, s / 1000 / (8.0 * n) * ghz * 1e9);
        }
        std::printf("%-28s %.2f cycles per value\n", name, best);
    };
    std::printf("clock: %.2f GHz\n", ghz);
    const auto run16 = [&](auto merge_n, int chains) {
        return [&, merge_n, chains] {
            for (int i = 0; i < 4; i += chains) {
                Chain c[4] = {chain(i), chain(i + 1 < 4 ? i + 1 : i), chain(i + 2 < 4 ? i + 2 : i), chain(i + 3 < 4 ? i + 3 : i)};
                merge_n(c);
            }
        };
    };
    time("A, one chain", run16([](Chain* c) { merge<'A', 1>(c); }, 1));
    time("A, two chains", run16([](Chain* c) { merge<'A', 2>(c); }, 2));
    time("B, one chain", run16([](Chain* c) { merge<'B', 1>(c); }, 1));
    time("B, two chains", run16([](Chain* c) { merge<'B', 2>(c); }, 2));
    time("B, four chains", run16([](Chain* c) { merge<'B', 4>(c); }, 4));
    time("C, one chain", run16([](Chain* c) { merge<'C', 1>(c); }, 1));
    time("C, two chains", run16([](Chain* c) { merge<'C', 2>(c); }, 2));
    const auto run8 = [&](auto merge_n, int chains) {
        return [&, merge_n, chains] {
            for (int i = 0; i < 4; i += chains) {
                Chain8 c[4] = {chain8(i), chain8(i + 1 < 4 ? i + 1 : i), chain8(i + 2 < 4 ? i + 2 : i), chain8(i + 3 < 4 ? i + 3 : i)};
                merge_n(c);
            }
        };
    };
    time("8 a step, one chain", run8([](Chain8* c) { merge8<1>(c); }, 1));
    time("8 a step, two chains", run8([](Chain8* c) { merge8<2>(c); }, 2));
    time("8 a step, four chains", run8([](Chain8* c) { merge8<4>(c); }, 4));
    return 0;
}

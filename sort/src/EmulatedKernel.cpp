// The vector kernel at sixteen lanes, one register a merge step and four
// merge chains, as the AVX-512 kernel runs it, over registers emulated in
// plain C++: its code paths checked on every CPU, where no AVX-512 runs.
// The network follows the AVX-512 traits' masks and partner distances lane
// by lane. Only tests run it.
#include <array>
#include <climits>
#include <cstdint>

#define SETSORT_VECTOR_TARGET
#include "VectorKernel.h"

namespace setsort::sort_kernel::detail {

namespace {

struct Emulated16 : Avx512Numbers {
    struct reg {
        std::array<int, lanes> v;
    };

    template <class F>
    static reg lanewise(F f) {
        reg out;
        for (int i = 0; i < lanes; ++i) out.v[static_cast<std::size_t>(i)] = f(static_cast<std::size_t>(i));
        return out;
    }
    static reg set1(int x) {
        return lanewise([x](std::size_t) { return x; });
    }
    static reg loadu(const int* p) {
        return lanewise([p](std::size_t i) { return p[i]; });
    }
    static void storeu(int* p, reg v) {
        for (std::size_t i = 0; i < lanes; ++i) p[i] = v.v[i];
    }
    static reg load_padded(const int* p, int n, int pad) {
        return lanewise([=](std::size_t i) { return static_cast<int>(i) < n ? p[i] : pad; });
    }
    static void store_first(int* p, reg v, int n) {
        for (std::size_t i = 0; static_cast<int>(i) < n; ++i) p[i] = v.v[i];
    }
    static reg min(reg a, reg b) {
        return lanewise([&](std::size_t i) { return std::min(a.v[i], b.v[i]); });
    }
    static reg max(reg a, reg b) {
        return lanewise([&](std::size_t i) { return std::max(a.v[i], b.v[i]); });
    }
    static reg reverse(reg v) {
        return lanewise([&](std::size_t i) { return v.v[lanes - 1 - i]; });
    }
    static std::uint32_t greater_bits(reg a, reg b) {
        std::uint32_t bits = 0;
        for (std::size_t i = 0; i < lanes; ++i) bits |= static_cast<std::uint32_t>(a.v[i] > b.v[i]) << i;
        return bits;
    }
    static reg shift_up(reg below, reg v) {
        return lanewise([&](std::size_t i) { return i == 0 ? below.v[lanes - 1] : v.v[i - 1]; });
    }
    // Compare-exchange at distances 8, 4, 2, 1, the lanes of mask taking
    // the larger value of each pair (the others when descending).
    template <bool Descending>
    static reg sort_bitonic(reg v) {
        const std::pair<std::size_t, unsigned> stages[] = {{8, 0xFF00}, {4, 0xF0F0}, {2, 0xCCCC}, {1, 0xAAAA}};
        for (const auto& stage : stages) {
            const std::size_t distance = stage.first;
            const unsigned takes_max = Descending ? ~stage.second : stage.second;
            const reg partner = lanewise([&](std::size_t i) { return v.v[i ^ distance]; });
            v = lanewise([&](std::size_t i) {
                return (takes_max >> i) & 1U ? std::max(v.v[i], partner.v[i]) : std::min(v.v[i], partner.v[i]);
            });
        }
        return v;
    }
    template <bool Descending>
    static void sort_bitonic_pair(reg p, reg q, reg& p_sorted, reg& q_sorted) {
        p_sorted = sort_bitonic<Descending>(p);
        q_sorted = sort_bitonic<Descending>(q);
    }
};

}  // namespace

const KernelTable emulated16_table = vector_table<Emulated16>(Kernel::avx512);

}  // namespace setsort::sort_kernel::detail

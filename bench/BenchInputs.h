// The inputs the sort benchmarks share, and the loop that times a sort on
// them. Each iteration copies an unsorted input into the work array and
// sorts it, so the copy costs every sort the same; small sizes cycle through
// many different inputs, so that no branch predictor learns one of them.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "setsort/analysis/Shapes.h"

namespace bench_inputs {

// One shape at one size.
struct Case {
    setsort::Shape shape;
    long long n;
};

// Values held at once by the inputs of one case: small sizes get many
// different inputs (at most 64), large ones one.
constexpr long long input_values = 1'000'000;

// The inputs of one case, made once per process: different seeds of the
// same shape.
inline const std::vector<std::vector<int>>& inputs(const Case& c) {
    static std::map<std::pair<setsort::Shape, long long>, std::vector<std::vector<int>>> made;
    auto [it, fresh] = made.try_emplace({c.shape, c.n});
    if (fresh) {
        const long long count = std::max(1LL, std::min(64LL, input_values / c.n));
        for (long long seed = 0; seed < count; ++seed) {
            it->second.push_back(setsort::make_values(c.shape, c.n, static_cast<std::uint32_t>(seed + 1)));
        }
    }
    return it->second;
}

// The buffer a case of n values is sorted in: one per size for the whole
// process, written through once when it is made, so that no timed
// repetition allocates it or faults its pages in (a fresh vector per
// repetition cost each one its page faults and its clearing).
inline std::vector<int>& work_buffer(long long n) {
    static std::map<long long, std::vector<int>> buffers;
    auto [it, fresh] = buffers.try_emplace(n);
    if (fresh) it->second.assign(static_cast<std::size_t>(n), 0);
    return it->second;
}

// Inputs at least this long are copied into the work buffer with the clock
// stopped: the copy is no part of the sort, and pausing costs about a
// microsecond, a small share of sorting 2^16 values (0.3 ms) but not of
// 1,000 (5 us), which keep their copy (0.1 us) in the time.
constexpr long long min_paused_copy = 1 << 16;

// Times sort(work) on the case's inputs in turn, each copied into work first.
template <class Sort>
void run(benchmark::State& state, const Case& c, Sort sort) {
    const auto& data = inputs(c);
    std::vector<int>& work = work_buffer(c.n);
    const bool pause = c.n >= min_paused_copy;
    std::size_t next = 0;
    for (auto _ : state) {
        const std::vector<int>& input = data[next];
        next = next + 1 == data.size() ? 0 : next + 1;
        if (pause) state.PauseTiming();
        std::memcpy(work.data(), input.data(), sizeof(int) * work.size());
        if (pause) state.ResumeTiming();
        sort(work);
        benchmark::DoNotOptimize(work.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * c.n);
}

}  // namespace bench_inputs

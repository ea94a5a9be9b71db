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

// Times sort(work) on the case's inputs in turn, each copied into work first.
template <class Sort>
void run(benchmark::State& state, const Case& c, Sort sort) {
    const auto& data = inputs(c);
    std::vector<int> work(static_cast<std::size_t>(c.n));
    std::size_t next = 0;
    for (auto _ : state) {
        const std::vector<int>& input = data[next];
        next = next + 1 == data.size() ? 0 : next + 1;
        std::memcpy(work.data(), input.data(), sizeof(int) * work.size());
        sort(work);
        benchmark::DoNotOptimize(work.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * c.n);
}

}  // namespace bench_inputs

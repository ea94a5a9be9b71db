// The first sort with a kept scratch beside the next ones: 10^6 records of
// 40 bytes (a 64-bit key, then payload) sorted by their key, stably and
// uncounted at k 61, with a scratch made fresh for the timed sort, with one
// reserved for the sort before the clock starts, with one kept warm across
// iterations, and with none (the sort's own room each time). Each
// iteration copies the records before the clock starts. The first two time
// one sort, the process's first (memory a process freed is cheaper to map
// again): run each in processes of its own (bench/scratch_first.sh).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "setsort/hybrid_sort.h"

namespace {

struct Record {
    std::int64_t key;
    std::uint32_t customer;
    double amount;
    char tag[12];
};

std::vector<Record> records(std::size_t n) {
    std::mt19937_64 rng(1);
    std::vector<Record> v(n);
    for (Record& r : v) r = {static_cast<std::int64_t>(rng() % 1'000'000'000), static_cast<std::uint32_t>(rng()), 1.0, {}};
    return v;
}

// Times one sort of a copy of the records per iteration, with the scratch
// scratch_for gives (null for none), made before the clock starts.
template <class ScratchFor>
void timed_sorts(benchmark::State& state, ScratchFor&& scratch_for) {
    const std::vector<Record> base = records(1'000'000);
    std::vector<Record> v;
    for (auto _ : state) {
        v = base;
        setsort::SortOptions options;
        options.counted = false;
        options.stable = true;
        options.scratch = scratch_for();
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(setsort::hybrid_sort(v, 61, options, std::ranges::less{}, &Record::key));
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

void first_sort_fresh_scratch(benchmark::State& state) {
    std::unique_ptr<setsort::SortScratch> fresh;
    timed_sorts(state, [&] {
        fresh = std::make_unique<setsort::SortScratch>();
        return fresh.get();
    });
}

void first_sort_reserved_scratch(benchmark::State& state) {
    std::unique_ptr<setsort::SortScratch> fresh;
    timed_sorts(state, [&] {
        fresh = std::make_unique<setsort::SortScratch>();
        fresh->reserve(1'000'000, sizeof(Record));
        return fresh.get();
    });
}

void next_sorts_kept_scratch(benchmark::State& state) {
    setsort::SortScratch kept;
    kept.reserve(1'000'000, sizeof(Record));
    timed_sorts(state, [&] { return &kept; });
}

void no_scratch(benchmark::State& state) {
    timed_sorts(state, [] { return static_cast<setsort::SortScratch*>(nullptr); });
}

BENCHMARK(first_sort_fresh_scratch)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(first_sort_reserved_scratch)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(next_sorts_kept_scratch)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(no_scratch)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

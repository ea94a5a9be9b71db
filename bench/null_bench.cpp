// A null's shuffle beside one sort of the same values: the shuffle itself
// (Fisher and Yates over the whole set, or scattered into buckets first),
// its tally up to a largest k (the blocks side by side on each instruction
// set this CPU runs, or a block at a time, merged), the tally of the whole
// split tree that the set itself takes, and one sort at that k with the
// fastest kernel. Each iteration copies the values first (copy_only gives
// that cost). Random values, as the null's shuffles are.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BlockTally.h"
#include "LaneTally.h"
#include "Shuffle.h"
#include "setsort/analysis/Null.h"
#include "setsort/hybrid_sort.h"

using namespace setsort;

namespace {

// The sizes, each with the largest k a default sweep of random values
// walks to there (its last group) and the fastest k it finds.
struct Size {
    long long n;
    long long largest_k;
    int fastest_k;
};
constexpr Size sizes[] = {{100'000, 97, 48}, {1'000'000, 123, 62}, {10'000'000, 77, 39}};

std::vector<int> random_values(long long n) {
    std::mt19937 rng(1);
    std::vector<int> v(static_cast<std::size_t>(n));
    for (int& x : v) x = static_cast<int>(rng());
    return v;
}

// Times f over a fresh copy of the values per iteration.
template <class F>
void timed(benchmark::State& state, const std::vector<int>& values, F&& f) {
    std::vector<int> work;
    for (auto _ : state) {
        work = values;
        f(work);
        benchmark::ClobberMemory();
    }
}

// Registers f, timed over copies of values, as name.
template <class F>
void register_timed(const std::string& name, std::shared_ptr<const std::vector<int>> values, F f) {
    benchmark::RegisterBenchmark(name.c_str(), [values, f](benchmark::State& state) { timed(state, *values, f); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

// The instruction sets the tally side by side runs on, by name.
constexpr std::pair<detail::LaneIsa, const char*> lane_isas[] = {
    {detail::LaneIsa::plain, "plain"}, {detail::LaneIsa::avx2, "avx2"}, {detail::LaneIsa::avx512, "avx512"}};

void register_size(const Size& size) {
    // Appended piece by piece: GCC 12 warns falsely of "/" + std::to_string().
    std::string at = "/";
    at += std::to_string(size.n);
    at += "/k";
    at += std::to_string(size.largest_k);
    const auto values = std::make_shared<const std::vector<int>>(random_values(size.n));
    const auto add = [&](const std::string& name, auto f) { register_timed(name + at, values, f); };
    add("copy_only", [](std::vector<int>&) {});
    add("sort_fastest_kernel", [k = size.fastest_k](std::vector<int>& v) {
        benchmark::DoNotOptimize(hybrid_sort(std::span<int>(v), k));
    });
    add("shuffle_whole", [](std::vector<int>& v) {
        detail::SplitMix64 rng = detail::shuffle_generator(1, 0);
        detail::shuffle_whole(v, rng);
    });
    add("shuffle_in_buckets", [buffers = std::make_shared<detail::ShuffleBuffers>()](std::vector<int>& v) {
        detail::SplitMix64 rng = detail::shuffle_generator(1, 0);
        detail::shuffle_in_buckets(v, rng, std::bit_width(v.size()) - 1 - 15, *buffers);
    });
    for (const auto& [isa, name] : lane_isas) {
        if (!detail::runs_lane_isa(isa)) continue;
        add(std::string("tally_side_by_side_") + name, [isa, k = size.largest_k](std::vector<int>& v) {
            benchmark::DoNotOptimize(detail::tally_lanes(v, k, isa));
        });
    }
    add("tally_block_at_a_time", [k = size.largest_k](std::vector<int>& v) {
        benchmark::DoNotOptimize(detail::tally_blocks(v, k));
    });
    add("tally_whole_tree", [](std::vector<int>& v) { benchmark::DoNotOptimize(tally_split_tree(v)); });
    add("shuffle_and_tally", [k = size.largest_k, buffers = std::make_shared<detail::ShuffleBuffers>()](std::vector<int>& v) {
        detail::SplitMix64 rng = detail::shuffle_generator(1, 0);
        detail::shuffle_values(v, rng, *buffers);
        benchmark::DoNotOptimize(detail::tally_lanes(v, k, detail::best_lane_isa()));
    });
}

// The shortest and the longest blocks side by side: 10^6 values tallied
// in blocks of up to k values, the lanes on each instruction set against
// merging a block at a time.
void register_block_lengths() {
    const auto values = std::make_shared<const std::vector<int>>(random_values(1'000'000));
    for (const long long k : {1LL, 16LL, 64LL, 255LL, 511LL, 1023LL}) {
        const auto add = [&](const std::string& name, auto f) {
            std::string full = "block_length/" + name + "/k";
            full += std::to_string(k);
            register_timed(full, values, f);
        };
        for (const auto& [isa, name] : lane_isas) {
            if (!detail::runs_lane_isa(isa)) continue;
            add(std::string("side_by_side_") + name,
                [isa, k](std::vector<int>& v) { benchmark::DoNotOptimize(detail::tally_lanes(v, k, isa)); });
        }
        add("block_at_a_time", [k](std::vector<int>& v) { benchmark::DoNotOptimize(detail::tally_blocks(v, k)); });
    }
}

// Past the longest block side by side: the tally a null's shuffle takes
// (the blocks on the lanes, the levels above them merged) against merging
// a block at a time, at 10^6 and 10^7 values, beside one sort.
void register_past_the_lanes() {
    for (const long long n : {1'000'000LL, 10'000'000LL}) {
        const auto values = std::make_shared<const std::vector<int>>(random_values(n));
        const auto name = [n](const std::string& what, long long k) {
            std::string full = "past_the_lanes/" + what + "/";
            full += std::to_string(n);
            full += "/k";
            full += std::to_string(k);
            return full;
        };
        register_timed(name("sort_k64", 64), values,
                       [](std::vector<int>& v) { benchmark::DoNotOptimize(hybrid_sort(std::span<int>(v), 64)); });
        for (const long long k : {1023LL, 1953LL, 4095LL}) {
            register_timed(name("as_the_null_tallies", k), values,
                           [k](std::vector<int>& v) { benchmark::DoNotOptimize(detail::tally_up_to(v, k)); });
            register_timed(name("block_at_a_time", k), values,
                           [k](std::vector<int>& v) { benchmark::DoNotOptimize(detail::tally_blocks(v, k)); });
        }
    }
}

// Where scattering into buckets first starts to pay: both ways of
// shuffling at sizes about min_bucketed_shuffle.
void register_shuffle_sizes() {
    for (const long long n : {2'000'000LL, 4'000'000LL, 6'000'000LL, 8'000'000LL, 12'000'000LL}) {
        const auto values = std::make_shared<const std::vector<int>>(random_values(n));
        const auto add = [&](const std::string& name, auto f) {
            std::string full = "shuffle_size/" + name + "/";
            full += std::to_string(n);
            register_timed(full, values, f);
        };
        add("whole", [](std::vector<int>& v) {
            detail::SplitMix64 rng = detail::shuffle_generator(1, 0);
            detail::shuffle_whole(v, rng);
        });
        add("in_buckets", [buffers = std::make_shared<detail::ShuffleBuffers>()](std::vector<int>& v) {
            detail::SplitMix64 rng = detail::shuffle_generator(1, 0);
            detail::shuffle_in_buckets(v, rng, std::max(1, static_cast<int>(std::bit_width(v.size())) - 1 - 15), *buffers);
        });
    }
}

}  // namespace

int main(int argc, char** argv) {
    for (const Size& size : sizes) register_size(size);
    register_block_lengths();
    register_past_the_lanes();
    register_shuffle_sizes();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}

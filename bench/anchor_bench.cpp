// The public setsort::hybrid_sort beside the sorts its users would pick
// instead: Highway's vqsort (a vectorised quicksort), Boost.Sort's pdqsort
// and spreadsort (a radix sort for integers), std::sort and
// std::stable_sort, on the same inputs. Run it through bench/anchor.sh,
// which pins it to one core, interleaves the repetitions of every sort and
// prints each median as a ratio to the others.
//
// Each iteration copies an unsorted input into the work array and sorts it;
// the copy costs every sort the same. Small sizes cycle through many
// different inputs, so that no branch predictor learns one of them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <boost/sort/pdqsort/pdqsort.hpp>
#include <boost/sort/spreadsort/integer_sort.hpp>
#include <cstdint>
#include <cstring>
#include <hwy/contrib/sort/vqsort.h>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "setsort/analysis/Shapes.h"
#include "setsort/hybrid_sort.h"

namespace {

using setsort::Shape;

struct Case {
    Shape shape;
    long long n;
};

// The inputs of the comparison, then the other shapes of the kernel
// benchmark (bench/sort_bench.cpp).
const Case cases[] = {
    {Shape::random, 10000000},       {Shape::random, 100000},          {Shape::random, 1000},
    {Shape::few_distinct, 10000000}, {Shape::nearly_sorted, 10000000}, {Shape::sawtooth, 1000000},
    {Shape::ascending, 10000000},    {Shape::descending, 10000000},    {Shape::organ_pipe, 1000000},
};

// The thresholds the hybrid sort runs at: 64, the fastest for random values
// on both kernels (bench/README.md), and 32.
constexpr int ks[] = {32, 64};
// Values held at once by the inputs of one case: small sizes get many
// different inputs, large ones one.
constexpr long long input_values = 1'000'000;

const std::vector<std::vector<int>>& inputs(const Case& c) {
    static std::map<std::pair<Shape, long long>, std::vector<std::vector<int>>> made;
    auto [it, fresh] = made.try_emplace({c.shape, c.n});
    if (fresh) {
        const long long count = std::max(1LL, std::min(64LL, input_values / c.n));
        for (long long seed = 0; seed < count; ++seed) {
            it->second.push_back(setsort::make_values(c.shape, c.n, static_cast<std::uint32_t>(seed + 1)));
        }
    }
    return it->second;
}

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

template <class Sort>
void add(const std::string& algorithm, const Case& c, Sort sort) {
    const std::string name =
        algorithm + "/" + setsort::shape_name(c.shape) + "/" + std::to_string(c.n);
    auto* b = benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& s) { run(s, c, sort); });
    b->Unit(c.n >= 1000000 ? benchmark::kMillisecond : benchmark::kMicrosecond);
    if (c.n >= 10000000) b->Iterations(1);
}

void register_sorts() {
    for (const Case& c : cases) {
        for (const int k : ks) {
            // As a caller who sorts once: the sort maps its own scratch memory.
            add("hybrid/k" + std::to_string(k), c, [k](std::vector<int>& w) {
                benchmark::DoNotOptimize(setsort::hybrid_sort(std::span<int>(w), k));
            });
            // As a caller who sorts again and again: the scratch memory is
            // kept between calls (setsort::SortScratch).
            add("hybrid_kept_scratch/k" + std::to_string(k), c, [k](std::vector<int>& w) {
                static setsort::SortScratch scratch;
                setsort::SortOptions options;
                options.scratch = &scratch;
                benchmark::DoNotOptimize(setsort::hybrid_sort(std::span<int>(w), k, options));
            });
        }
        // The portable kernel, as a machine without a vector kernel sorts.
        add("hybrid_plain/k64", c, [](std::vector<int>& w) {
            setsort::SortOptions options;
            options.kernel = setsort::Kernel::plain;
            benchmark::DoNotOptimize(setsort::hybrid_sort(std::span<int>(w), 64, options));
        });
        add("vqsort", c, [](std::vector<int>& w) {
            static const hwy::Sorter sorter;
            sorter(w.data(), w.size(), hwy::SortAscending());
        });
        add("pdqsort", c, [](std::vector<int>& w) { boost::sort::pdqsort(w.begin(), w.end()); });
        add("spreadsort", c, [](std::vector<int>& w) { boost::sort::spreadsort::integer_sort(w.begin(), w.end()); });
        add("std_sort", c, [](std::vector<int>& w) { std::sort(w.begin(), w.end()); });
        add("std_stable_sort", c, [](std::vector<int>& w) { std::stable_sort(w.begin(), w.end()); });
    }
}

}  // namespace

int main(int argc, char** argv) {
    register_sorts();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

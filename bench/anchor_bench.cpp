// The public setsort::hybrid_sort beside the sorts its users would pick
// instead: Highway's vqsort (a vectorised quicksort), Boost.Sort's pdqsort
// and spreadsort (a radix sort for integers), std::sort and
// std::stable_sort, on the same inputs. Run it through bench/anchor.sh,
// which pins it to one core, interleaves the repetitions of every sort and
// prints each median as a ratio to the others. The inputs and the timed
// loop are bench/BenchInputs.h's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <boost/sort/pdqsort/pdqsort.hpp>
#include <boost/sort/spreadsort/integer_sort.hpp>
#include <hwy/contrib/sort/vqsort.h>
#include <span>
#include <string>
#include <vector>

#include "BenchInputs.h"
#include "setsort/analysis/Shapes.h"
#include "setsort/hybrid_sort.h"

namespace {

using bench_inputs::Case;
using bench_inputs::run;
using setsort::Shape;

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
        // Each vector kernel this CPU runs, named, and the portable one, as a
        // machine without a vector kernel sorts.
        for (const setsort::Kernel kernel : setsort::supported_kernels()) {
            if (kernel == setsort::Kernel::literal) continue;
            add(std::string("hybrid_") + setsort::kernel_name(kernel) + "/k64", c, [kernel](std::vector<int>& w) {
                setsort::SortOptions options;
                options.kernel = kernel;
                benchmark::DoNotOptimize(setsort::hybrid_sort(std::span<int>(w), 64, options));
            });
        }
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

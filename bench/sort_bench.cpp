// The hybrid sort, with its counters, for several k beside std::sort and
// std::stable_sort, on the same data, in one run. Every iteration copies the
// unsorted input into the work array first (the same cost for every
// algorithm, under 2% of a sort at every size).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "Func.h"

namespace {

enum class Shape { random, ascending, descending, few_distinct };

const char* shape_name(Shape s) {
    switch (s) {
        case Shape::random: return "random";
        case Shape::ascending: return "ascending";
        case Shape::descending: return "descending";
        case Shape::few_distinct: return "few_distinct";
    }
    return "?";
}

// Distinct values in the few_distinct data.
constexpr int few_distinct_values = 16;

const std::vector<int>& input(Shape shape, std::size_t n) {
    static std::map<std::pair<Shape, std::size_t>, std::vector<int>> cache;
    auto [it, fresh] = cache.try_emplace({shape, n});
    if (!fresh) return it->second;
    std::vector<int>& v = it->second;
    v.resize(n);
    std::mt19937 rng(static_cast<unsigned>(n) * 31 + static_cast<unsigned>(shape));
    for (std::size_t i = 0; i < n; ++i) {
        switch (shape) {
            case Shape::random: v[i] = static_cast<int>(rng()); break;
            case Shape::ascending: v[i] = static_cast<int>(i); break;
            case Shape::descending: v[i] = static_cast<int>(n - i); break;
            case Shape::few_distinct: v[i] = static_cast<int>(rng() % few_distinct_values); break;
        }
    }
    return v;
}

template <class Sort>
void run(benchmark::State& state, Shape shape, std::size_t n, Sort sort) {
    const std::vector<int>& data = input(shape, n);
    std::vector<int> work(n);
    for (auto _ : state) {
        std::copy(data.begin(), data.end(), work.begin());
        sort(work);
        benchmark::DoNotOptimize(work.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}

void register_all() {
    const std::size_t sizes[] = {1000, 100000, 10000000};
    const Shape shapes[] = {Shape::random, Shape::ascending, Shape::descending, Shape::few_distinct};
    const int ks[] = {1, 4, 8, 16, 32, 64, 128};
    for (std::size_t n : sizes) {
        for (Shape shape : shapes) {
            const std::string suffix = std::string("/") + shape_name(shape) + "/" + std::to_string(n);
            auto tune = [n](benchmark::internal::Benchmark* b) {
                b->Unit(benchmark::kMillisecond);
                if (n >= 10000000) b->Iterations(1);
            };
            for (int k : ks) {
                tune(benchmark::RegisterBenchmark(("hybrid_k" + std::to_string(k) + suffix).c_str(),
                                                  [=](benchmark::State& s) {
                                                      run(s, shape, n, [k](std::vector<int>& w) {
                                                          std::int64_t m = 0;
                                                          std::int64_t i = 0;
                                                          insertion_sort(w.data(), 0, static_cast<int>(w.size()) - 1, k, m, i);
                                                          benchmark::DoNotOptimize(m + i);
                                                      });
                                                  }));
            }
            tune(benchmark::RegisterBenchmark(("std_sort" + suffix).c_str(), [=](benchmark::State& s) {
                run(s, shape, n, [](std::vector<int>& w) { std::sort(w.begin(), w.end()); });
            }));
            tune(benchmark::RegisterBenchmark(("std_stable_sort" + suffix).c_str(), [=](benchmark::State& s) {
                run(s, shape, n, [](std::vector<int>& w) { std::stable_sort(w.begin(), w.end()); });
            }));
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    register_all();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

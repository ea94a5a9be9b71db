// The generic sort under the build of its caller: this file is compiled
// by bench/builds.sh with g++ -O2, g++ -O3 and clang++ -O2 against the one
// library. 10^6 values of each input sorted by the hybrid sort (stable,
// uncounted, a kept scratch, at k 16, 32 and 61), std::stable_sort and
// std::sort, each iteration on a fresh copy made before the clock starts.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "setsort/hybrid_sort.h"

namespace {

// The engineer's record: 40 bytes with its padding, by time then customer.
struct Order {
    std::int64_t ts;
    std::uint32_t customer;
    double amount;
    char tag[12];
};
struct ByTimeThenCustomer {
    bool operator()(const Order& a, const Order& b) const {
        return a.ts != b.ts ? a.ts < b.ts : a.customer < b.customer;
    }
};

std::vector<Order> orders(bool nearly_sorted) {
    std::mt19937_64 rng(1);
    std::vector<Order> v(1'000'000);
    for (Order& o : v) o = {static_cast<std::int64_t>(rng() % 1'000'000'000), static_cast<std::uint32_t>(rng()), 1.0, {}};
    if (nearly_sorted) {
        std::sort(v.begin(), v.end(), ByTimeThenCustomer{});
        for (std::size_t i = 0; i < v.size() / 200; ++i) std::swap(v[rng() % v.size()], v[rng() % v.size()]);
    }
    return v;
}

std::vector<double> doubles() {
    std::mt19937_64 rng(2);
    std::vector<double> v(1'000'000);
    for (double& d : v) d = static_cast<double>(rng() % 1'000'000'000) / 7;
    return v;
}

std::vector<std::string> strings() {
    std::mt19937_64 rng(3);
    std::vector<std::string> v(1'000'000);
    for (std::string& s : v) {
        s.resize(8 + rng() % 17);
        for (char& c : s) c = static_cast<char>('a' + rng() % 26);
    }
    return v;
}

// Registers the five sorts of values, by comp, under name.
template <class T, class Comp>
void register_input(const std::string& name, std::vector<T> values, Comp comp) {
    const auto shared = std::make_shared<const std::vector<T>>(std::move(values));
    const auto add = [&](const std::string& sort, auto f) {
        benchmark::RegisterBenchmark((name + "/" + sort).c_str(), [shared, f](benchmark::State& state) {
            std::vector<T> v;
            for (auto _ : state) {
                v = *shared;
                const auto start = std::chrono::steady_clock::now();
                f(v);
                state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            }
        })->UseManualTime()->Unit(benchmark::kMillisecond);
    };
    const auto scratch = std::make_shared<setsort::SortScratch>();
    for (const int k : {16, 32, 61}) {
        add("hybrid_k" + std::to_string(k), [scratch, comp, k](std::vector<T>& v) {
            setsort::SortOptions options;
            options.stable = true;
            options.counted = false;
            options.scratch = scratch.get();
            benchmark::DoNotOptimize(setsort::hybrid_sort(v, k, comp, options));
        });
    }
    add("std_stable_sort", [comp](std::vector<T>& v) { std::stable_sort(v.begin(), v.end(), comp); });
    add("std_sort", [comp](std::vector<T>& v) { std::sort(v.begin(), v.end(), comp); });
}

}  // namespace

int main(int argc, char** argv) {
    register_input("records_random", orders(false), ByTimeThenCustomer{});
    register_input("records_nearly_sorted", orders(true), ByTimeThenCustomer{});
    register_input("doubles_random", doubles(), std::ranges::less{});
    register_input("strings_random", strings(), std::ranges::less{});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}

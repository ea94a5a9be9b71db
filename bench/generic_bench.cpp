// The generic sort on an engineer's own types, beside std::stable_sort,
// std::sort and pdqsort, on the same inputs in one run: records of a 64-bit
// timestamp, an id and a score ordered by timestamp then id, strings, and
// doubles, random and nearly sorted, 10^6 of each. The hybrid sort runs
// with its counts (the default call, a scratch kept across calls), at the
// ks that can be best, and once without counting and once stable at the
// best k the table found. Run it through bench/generic.sh.
//
// Each iteration copies the input into a work array with the clock stopped
// (manual timing) and times the sort alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <boost/sort/pdqsort/pdqsort.hpp>
#include <setsort/hybrid_sort.h>

#include "setsort/analysis/Shapes.h"

namespace {

struct Record {
    std::int64_t timestamp;
    std::uint32_t id;
    float score;
};

// By timestamp, then id.
struct ByTimeThenId {
    bool operator()(const Record& a, const Record& b) const {
        return a.timestamp != b.timestamp ? a.timestamp < b.timestamp : a.id < b.id;
    }
};

constexpr long long n = 1'000'000;

// The order of the values: a random permutation, or ascending with 1% of
// them swapped in pairs (the project's nearly sorted shape).
std::vector<int> order_of(setsort::Shape shape) { return setsort::make_values(shape, n, 1); }

std::vector<Record> records(setsort::Shape shape) {
    std::vector<Record> out;
    for (const int v : order_of(shape)) {
        // Timestamps in milliseconds, a few sharing one, told apart by id.
        out.push_back({1'700'000'000'000LL + v / 2, static_cast<std::uint32_t>(v % 2), static_cast<float>(v) / 3});
    }
    return out;
}

std::vector<std::string> strings(setsort::Shape shape) {
    std::vector<std::string> out;
    // Fixed width, so that the strings order as the values do.
    for (const int v : order_of(shape)) out.push_back("user-" + std::to_string(100'000'000 + v));
    return out;
}

std::vector<double> doubles(setsort::Shape shape) {
    std::vector<double> out;
    for (const int v : order_of(shape)) out.push_back(static_cast<double>(v) * 1.5 - 3e5);
    return out;
}

// Times sort(work) on copies of input.
template <class T, class Sort>
void run(benchmark::State& state, const std::vector<T>& input, Sort sort) {
    std::vector<T> work;
    for (auto _ : state) {
        work = input;
        const auto start = std::chrono::steady_clock::now();
        sort(work);
        const auto stop = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(work.data());
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

template <class T, class Comp>
void register_type(const std::string& type, std::vector<T> (*make)(setsort::Shape), Comp comp) {
    for (const setsort::Shape shape : {setsort::Shape::random, setsort::Shape::nearly_sorted}) {
        const std::string name = type + "/" + setsort::shape_name(shape) + "/";
        const auto* input = new std::vector<T>(make(shape));  // Lives as long as the benchmarks.
        const auto add = [&](const std::string& sort, auto body) {
            benchmark::RegisterBenchmark((name + sort).c_str(), [input, body](benchmark::State& state) {
                run(state, *input, body);
            })->UseManualTime()->Unit(benchmark::kMillisecond);
        };
        for (const int k : {8, 12, 16, 24, 32, 48}) {
            add("hybrid/k" + std::to_string(k), [k, comp](std::vector<T>& w) {
                static setsort::SortScratch scratch;
                setsort::SortOptions options;
                options.scratch = &scratch;
                benchmark::DoNotOptimize(setsort::hybrid_sort(w, k, options, comp));
            });
        }
        for (const int k : {16, 24}) {
            add("hybrid_uncounted/k" + std::to_string(k), [k, comp](std::vector<T>& w) {
                static setsort::SortScratch scratch;
                setsort::SortOptions options;
                options.scratch = &scratch;
                options.counted = false;
                setsort::hybrid_sort(w, k, options, comp);
            });
            add("hybrid_stable/k" + std::to_string(k), [k, comp](std::vector<T>& w) {
                static setsort::SortScratch scratch;
                setsort::SortOptions options;
                options.scratch = &scratch;
                options.stable = true;
                benchmark::DoNotOptimize(setsort::hybrid_sort(w, k, options, comp));
            });
        }
        add("std_stable_sort", [comp](std::vector<T>& w) { std::stable_sort(w.begin(), w.end(), comp); });
        add("std_sort", [comp](std::vector<T>& w) { std::sort(w.begin(), w.end(), comp); });
        add("pdqsort", [comp](std::vector<T>& w) { boost::sort::pdqsort(w.begin(), w.end(), comp); });
    }
}

}  // namespace

int main(int argc, char** argv) {
    register_type<Record>("records", records, ByTimeThenId{});
    register_type<std::string>("strings", strings, std::less<>{});
    register_type<double>("doubles", doubles, std::less<>{});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

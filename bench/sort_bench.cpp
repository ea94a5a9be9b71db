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

#include <sys/mman.h>

#include "BigBuffer.h"
#include "Dll.h"
#include "Func.h"
#include "ReferenceSort.h"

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
            // The literal version (swapping insertion sort, two allocations
            // per merge), at the k the fast version does best with.
            tune(benchmark::RegisterBenchmark(("literal_k32" + suffix).c_str(), [=](benchmark::State& s) {
                run(s, shape, n, [](std::vector<int>& w) {
                    const ReferenceResult r = reference_sort(w, 32);
                    benchmark::DoNotOptimize(r.sorted.data());
                });
            }));
            tune(benchmark::RegisterBenchmark(("std_sort" + suffix).c_str(), [=](benchmark::State& s) {
                run(s, shape, n, [](std::vector<int>& w) { std::sort(w.begin(), w.end()); });
            }));
            tune(benchmark::RegisterBenchmark(("std_stable_sort" + suffix).c_str(), [=](benchmark::State& s) {
                run(s, shape, n, [](std::vector<int>& w) { std::stable_sort(w.begin(), w.end()); });
            }));
        }
    }
}

// A list with one heap allocation per node, as a baseline for Dll's blocks.
struct PerNodeList {
    Node* head;
    Node* tail;
    explicit PerNodeList(int v) : head(new Node(v)), tail(head) { head->next = head->prev = nullptr; }
    ~PerNodeList() {
        while (head != nullptr) {
            Node* next = head->next;
            delete head;
            head = next;
        }
    }
    PerNodeList(const PerNodeList&) = delete;
    PerNodeList& operator=(const PerNodeList&) = delete;
    void append(int v) {
        Node* node = new Node(v);
        node->prev = tail;
        node->next = nullptr;
        tail->next = node;
        tail = node;
    }
};

// Building and releasing a list of n values, as setsorter does for a set.
template <class List, class Append>
void list_build(benchmark::State& state, Append append) {
    const auto n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        List list(0);
        for (int v = 1; v < n; ++v) append(list, v);
        benchmark::DoNotOptimize(list.tail);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// Bytes of fresh memory touched per iteration of page_touch.
constexpr std::size_t touched_bytes = std::size_t{64} << 20;

// Maps fresh memory, writes one byte per 4 KiB page and releases it: the cost
// of first touching memory, with 4 KiB pages or with RawBuffer's huge pages.
void page_touch(benchmark::State& state, bool huge) {
    for (auto _ : state) {
        if (huge) {
            RawBuffer buffer(touched_bytes);
            auto* bytes = static_cast<volatile char*>(buffer.data());
            for (std::size_t i = 0; i < touched_bytes; i += 4096) bytes[i] = 1;
        } else {
            void* map = ::mmap(nullptr, touched_bytes, PROT_READ | PROT_WRITE,
                               MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (map == MAP_FAILED) {
                state.SkipWithError("mmap failed");
                return;
            }
            auto* bytes = static_cast<volatile char*>(map);
            for (std::size_t i = 0; i < touched_bytes; i += 4096) bytes[i] = 1;
            ::munmap(map, touched_bytes);
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(touched_bytes));
}

void register_lists() {
    benchmark::RegisterBenchmark("page_touch/64MiB/4KiB_pages", [](benchmark::State& s) {
        page_touch(s, false);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("page_touch/64MiB/huge_pages", [](benchmark::State& s) {
        page_touch(s, true);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("list_build/dll_blocks", [](benchmark::State& s) {
        list_build<Dll>(s, [](Dll& l, int v) { l.Insert_End(v); });
    })->Arg(10)->Arg(100000)->Arg(10000000)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("list_build/node_per_allocation", [](benchmark::State& s) {
        list_build<PerNodeList>(s, [](PerNodeList& l, int v) { l.append(v); });
    })->Arg(10)->Arg(100000)->Arg(10000000)->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
    register_all();
    register_lists();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

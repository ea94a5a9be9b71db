// The hybrid sort, with its counters, beside std::sort, std::stable_sort and
// the literal version the tests keep as their reference, on the same data in
// one run: every shape and size of the performance table, every k that can
// be best, every kernel path this CPU can run, and one and two threads.
//
// The inputs and the timed loop are bench/BenchInputs.h's; the copy_only
// rows give the cost of the copy that every iteration makes.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <unistd.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "BenchInputs.h"
#include "setsort/analysis/Counts.h"
#include "setsort/analysis/Shapes.h"
#include "setsort/formats/Record.h"
#include "setsort/formats/Report.h"
#include "setsort/formats/TwoThreadRecord.h"
#include "setsort/base/BigBuffer.h"
#include "setsort/sort/Dll.h"
#include "setsort/sort/Func.h"
#include "setsort/sort/SortKernel.h"
#include "setsort/testing/ReferenceSort.h"

using namespace setsort;

namespace {

using bench_inputs::Case;
using bench_inputs::run;
using test_support::ReferenceResult;
using test_support::reference_sort;

const Case cases[] = {
    {Shape::random, 100},          {Shape::random, 1000},        {Shape::random, 100000},
    {Shape::random, 10000000},     {Shape::nearly_sorted, 10000000}, {Shape::sawtooth, 1000000},
    {Shape::few_distinct, 10000000}, {Shape::ascending, 10000000}, {Shape::descending, 10000000},
    {Shape::organ_pipe, 1000000},
};

// The thresholds tried; the best of them is the sort's figure.
constexpr int ks[] = {8, 16, 24, 32, 48, 64, 128};
// Sizes from this on are also sorted on two threads.
constexpr long long threaded_from = 100000;

std::string case_name(const Case& c) { return std::string(shape_name(c.shape)) + "/" + std::to_string(c.n); }

void tune(benchmark::internal::Benchmark* b, const Case& c) {
    b->Unit(c.n >= 1000000 ? benchmark::kMillisecond : benchmark::kMicrosecond);
    if (c.n >= 10000000) b->Iterations(1);
}

// The hybrid sort on a kernel and threads.
void register_hybrid(const Case& c, Kernel kernel, int k, int threads) {
    const std::string name = "hybrid/" + case_name(c) + "/" + kernel_name(kernel) + "/k" + std::to_string(k) + "/t" +
                             std::to_string(threads);
    tune(benchmark::RegisterBenchmark(name.c_str(),
                                      [=](benchmark::State& s) {
                                          SortRun sort_run{kernel, {}};
                                          sort_run.threads.threads = threads;
                                          run(s, c, [k, &sort_run](std::vector<int>& w) {
                                              const SortCounts counts =
                                                  sort_counted(w.data(), static_cast<int>(w.size()), k, sort_run);
                                              benchmark::DoNotOptimize(counts);
                                          });
                                      }),
         c);
}

template <class Sort>
void register_other(const std::string& algorithm, const Case& c, Sort sort) {
    const std::string name = algorithm + "/" + case_name(c);
    tune(benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& s) { run(s, c, sort); }), c);
}

void register_sorts() {
    for (const Case& c : cases) {
        register_other("copy_only", c, [](std::vector<int>&) {});
        register_other("std_sort", c, [](std::vector<int>& w) { std::sort(w.begin(), w.end()); });
        register_other("std_stable_sort", c, [](std::vector<int>& w) { std::stable_sort(w.begin(), w.end()); });
        // The literal version (swapping insertion sort, two allocations per
        // merge), at one k.
        register_other("literal/k32", c, [](std::vector<int>& w) {
            const ReferenceResult r = reference_sort(w, 32);
            benchmark::DoNotOptimize(r.sorted.data());
        });
        for (const Kernel kernel : supported_kernels()) {
            if (kernel == Kernel::literal) continue;  // The literal/k32 row above stands for it.
            for (int k : ks) register_hybrid(c, kernel, k, 1);
            if (c.n >= threaded_from) {
                for (int k : {32, 64}) register_hybrid(c, kernel, k, 2);
            }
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
            void* map = ::mmap(nullptr, touched_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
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

// The system calls that appending one small record costs: what bounds a run
// of many small sets. The record is the size of a 10-value set's.
const char small_record[] =
    "Set [1]\n  Merge sort comparisons:  25\n  Insertion sort comparisons:  0\n\n  k:  32\n"
    "  n:  -2147437 -1909418 -1300911 -205118 104838 1186397 1339929 1570315 1745521 2133367 \n\n";

void append_with_calls(benchmark::State& state, bool lock) {
    const std::string path = "/tmp/sort_bench_report_" + std::to_string(::getpid()) + ".txt";
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
        if (lock) ::flock(fd, LOCK_EX);
        benchmark::DoNotOptimize(::write(fd, small_record, sizeof small_record - 1));
        ::close(fd);
    }
    ::unlink(path.c_str());
}

void append_with_report_file(benchmark::State& state) {
    const std::string path = "/tmp/sort_bench_report_" + std::to_string(::getpid()) + ".txt";
    ReportFile report(path);
    const int values[] = {-2147437, -1909418, -1300911, -205118, 104838, 1186397, 1339929, 1570315, 1745521, 2133367};
    for (auto _ : state) {
        RecordFormatter record(values, 10, 32, {25, 0}, 1);
        benchmark::DoNotOptimize(report.append(record).written);
    }
    ::unlink(path.c_str());
}

// Formats the record of n whole-range values into a 1 MiB buffer, as the
// report writes it, on one thread or on two (TwoThreadRecord).
void format_record_pieces(benchmark::State& state, bool two_threads) {
    const auto n = static_cast<int>(state.range(0));
    const std::vector<int> values = make_values(Shape::random, n, 1);
    std::vector<char> piece(std::size_t{1} << 20);
    for (auto _ : state) {
        RecordFormatter record(values.data(), n, 32, {1, 2}, 1);
        std::size_t bytes = 0;
        auto drain = [&](RecordSource& source) {
            while (const std::size_t got = source.next(piece.data(), piece.size())) bytes += got;
        };
        if (two_threads) {
            TwoThreadRecord two(record, ThreadPolicy{.threads = 2, .cores = 2});
            drain(two);
        } else {
            drain(record);
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// A kernel's steps alone: leaves of len random values sorted one at a time
// and, where the kernel can, two sibling leaves side by side; and a merge of
// two sorted runs of n random values each, again and again.
void kernel_leaves(benchmark::State& state, Kernel kernel, int len, bool two) {
    const sort_kernel::KernelTable& steps = sort_kernel::kernel_table(kernel);
    const std::vector<int> src = make_values(Shape::random, 1 << 20, 1);
    std::vector<int> dst(src.size());
    const int pairs = static_cast<int>(src.size()) / (2 * len);
    for (auto _ : state) {
        std::int64_t shifts = 0;
        for (int p = 0; p < pairs; ++p) {
            const int* a = src.data() + 2 * p * len;
            int* out = dst.data() + 2 * p * len;
            if (two) {
                shifts += steps.leaf_sort_two({a, out, len}, {a + len, out + len, len});
            } else {
                shifts += steps.leaf_sort(a, out, len) + steps.leaf_sort(a + len, out + len, len);
            }
        }
        benchmark::DoNotOptimize(shifts);
    }
    state.SetItemsProcessed(state.iterations() * pairs * 2 * len);
}

void kernel_merge(benchmark::State& state, Kernel kernel, int n) {
    const sort_kernel::KernelTable& steps = sort_kernel::kernel_table(kernel);
    std::vector<int> runs = make_values(Shape::random, 2 * n, 2);
    std::sort(runs.begin(), runs.begin() + n);
    std::sort(runs.begin() + n, runs.end());
    std::vector<int> out(runs.size());
    for (auto _ : state) {
        steps.merge(runs.data(), n, runs.data() + n, n, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * 2 * n);
}

#if defined(__x86_64__)
// The inversions of a[0..n) (n <= 8 R), counted with AVX2 compares of each
// register against every rotation of each later register and of itself,
// the padding INT_MAX so that it adds none: the count a leaf sorted by a
// network instead of by insertion would still have to make, timed beside
// the kernel's whole leaf (bench/README.md, "The vector kernel").
__attribute__((target("avx2,popcnt"))) inline unsigned greater(__m256i x, __m256i y) {
    return static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(x, y))));
}

template <int R>
__attribute__((target("avx2,popcnt"))) std::int64_t avx2_inversions(const int* a, int n) {
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    __m256i v[R];
    for (int r = 0; r < R; ++r) {
        const __m256i mask = _mm256_cmpgt_epi32(_mm256_set1_epi32(n - 8 * r), lane);
        const int* at = a + std::min(8 * r, n);
        v[r] = _mm256_blendv_epi8(_mm256_set1_epi32(INT_MAX), _mm256_maskload_epi32(at, mask), mask);
    }
    const __m256i rotate_one = _mm256_setr_epi32(1, 2, 3, 4, 5, 6, 7, 0);
    std::int64_t count = 0;
    for (int later = 0; later < R; ++later) {
        __m256i rotated = v[later];  // Lane x holds lane x + t of v[later].
        for (int t = 0; t < 8; ++t) {
            for (int earlier = 0; earlier < later; ++earlier) count += std::popcount(greater(v[earlier], rotated));
            if (t > 0) count += std::popcount(greater(v[later], rotated) & ((1U << (8 - t)) - 1));
            rotated = _mm256_permutevar8x32_epi32(rotated, rotate_one);
        }
    }
    return count;
}

// avx2_inversions over the leaves kernel_leaves sorts, checked against the
// kernel's own count once.
void leaf_inversions(benchmark::State& state, int len) {
    const std::vector<int> src = make_values(Shape::random, 1 << 20, 1);
    const int leaves = static_cast<int>(src.size()) / len;
    const auto count = [&](int leaf) {
        const int* a = src.data() + static_cast<std::ptrdiff_t>(leaf) * len;
        if (len <= 24) return avx2_inversions<3>(a, len);
        if (len <= 40) return avx2_inversions<5>(a, len);
        return avx2_inversions<8>(a, len);
    };
    std::vector<int> dst(static_cast<std::size_t>(len));
    for (int leaf = 0; leaf < 100; ++leaf) {
        const int* const a = src.data() + static_cast<std::ptrdiff_t>(leaf) * len;
        const std::int64_t shifts = sort_kernel::kernel_table(Kernel::plain).leaf_sort(a, dst.data(), len);
        if (count(leaf) != shifts) state.SkipWithError("the vector count differs from the insertion's shifts");
    }
    for (auto _ : state) {
        std::int64_t inversions = 0;
        for (int leaf = 0; leaf < leaves; ++leaf) inversions += count(leaf);
        benchmark::DoNotOptimize(inversions);
    }
    state.SetItemsProcessed(state.iterations() * leaves * len);
}
#endif

void register_kernel_steps() {
    for (const Kernel kernel : supported_kernels()) {
        if (kernel == Kernel::literal) continue;
        const std::string name = kernel_name(kernel);
        for (const int len : {19, 38, 64}) {
            benchmark::RegisterBenchmark(("kernel_leaf/" + name + "/" + std::to_string(len)).c_str(),
                                         [=](benchmark::State& s) { kernel_leaves(s, kernel, len, false); });
            if (sort_kernel::kernel_table(kernel).leaf_sort_two != nullptr) {
                benchmark::RegisterBenchmark(("kernel_leaf_two/" + name + "/" + std::to_string(len)).c_str(),
                                             [=](benchmark::State& s) { kernel_leaves(s, kernel, len, true); });
            }
        }
        if (kernel == Kernel::avx2) {
            for (const int len : {19, 38, 64}) {
                benchmark::RegisterBenchmark(("kernel_leaf_inversions_only/avx2/" + std::to_string(len)).c_str(),
                                             [=](benchmark::State& s) { leaf_inversions(s, len); });
            }
        }
        for (const int n : {38, 76, 152, 304, 8192, 1000000}) {
            benchmark::RegisterBenchmark(("kernel_merge/" + name + "/" + std::to_string(n)).c_str(),
                                         [=](benchmark::State& s) { kernel_merge(s, kernel, n); });
        }
    }
}

// One insertion sort of n values (k = n) on kernel, reversed or shuffled:
// the nanoseconds a shift takes (the counter ns_per_shift), for the walk's
// bound min_shift_ns.
void register_shift_cost() {
    for (const Kernel kernel : supported_kernels()) {
        if (kernel == Kernel::literal) continue;
        for (const bool reversed : {true, false}) {
            for (const int n : {2048, 8192, 32768, 131072}) {
                const std::string name = std::string("shift_cost/") + kernel_name(kernel) +
                                         (reversed ? "/reversed/" : "/shuffled/") + std::to_string(n);
                benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& s) {
                    const std::vector<int> values =
                        reversed ? make_values(Shape::descending, n, 1) : make_values(Shape::random, n, 1);
                    std::vector<int> work;
                    std::int64_t shifts = 0;
                    for (auto _ : s) {
                        s.PauseTiming();
                        work = values;
                        s.ResumeTiming();
                        shifts = sort_counted(work.data(), n, n, {kernel, {}}).insertion_shifts;
                    }
                    s.counters["ns_per_shift"] = benchmark::Counter(
                        static_cast<double>(shifts) * static_cast<double>(s.iterations()),
                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
                })->Unit(benchmark::kMillisecond);
            }
        }
    }
}

void register_memory() {
    benchmark::RegisterBenchmark("record_append/open_write_close", [](benchmark::State& s) {
        append_with_calls(s, false);
    })->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("record_append/open_flock_write_close", [](benchmark::State& s) {
        append_with_calls(s, true);
    })->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("record_append/ReportFile", append_with_report_file)->Unit(benchmark::kMicrosecond);
    for (const bool two : {false, true}) {
        benchmark::RegisterBenchmark(two ? "record_format/two_threads" : "record_format/one_thread",
                                     [two](benchmark::State& s) { format_record_pieces(s, two); })
            ->Arg(65536)->Arg(131072)->Arg(262144)->Arg(1 << 20)->Arg(10000000)->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    benchmark::RegisterBenchmark("page_touch/64MiB/4KiB_pages", [](benchmark::State& s) {
        page_touch(s, false);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("page_touch/64MiB/huge_pages", [](benchmark::State& s) {
        page_touch(s, true);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("list_build/dll_blocks", [](benchmark::State& s) {
        list_build<Dll>(s, [](Dll& l, int v) { l.Insert_End(v); });
    })->Arg(10)->Arg(100000)->Arg(10000000)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("list_build/dll_blocks_from_a_pool", [](benchmark::State& s) {
        const auto n = static_cast<int>(s.range(0));
        BlockPool pool;  // As setsorter's sets share one.
        for (auto _ : s) {
            Dll list(0, &pool);
            for (int v = 1; v < n; ++v) list.Insert_End(v);
            benchmark::DoNotOptimize(list.tail);
        }
        s.SetItemsProcessed(s.iterations() * n);
    })->Arg(10)->Arg(100000)->Arg(10000000)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("list_build/node_per_allocation", [](benchmark::State& s) {
        list_build<PerNodeList>(s, [](PerNodeList& l, int v) { l.append(v); });
    })->Arg(10)->Arg(100000)->Arg(10000000)->Unit(benchmark::kMillisecond);
}

// The exact counts at every group of k (about 2 lg n of them, k 1 to n),
// untimed, beside one counted sort of the same values at k 32 on the
// fastest kernel: a sort per group would take the insertion sort of the
// whole set at k = n, which is quadratic.
void register_counts() {
    for (const long long n : {1'000'000LL, 10'000'000LL}) {
        const Case c{Shape::random, n};
        benchmark::RegisterBenchmark(("exact_counts_every_group/" + case_name(c)).c_str(), [c](benchmark::State& s) {
            const std::vector<int>& values = bench_inputs::inputs(c).front();
            for (auto _ : s) benchmark::DoNotOptimize(exact_counts(values).best);
            s.counters["groups"] = static_cast<double>(every_group_k(c.n).size());
        })->Unit(benchmark::kMillisecond)->Iterations(n >= 10'000'000 ? 3 : 10);
        benchmark::RegisterBenchmark(("exact_counts_beside_one_sort_k32/" + case_name(c)).c_str(),
                                     [c](benchmark::State& s) {
                                         SortRun sort_run{fastest_kernel(), {}};
                                         run(s, c, [&sort_run](std::vector<int>& w) {
                                             benchmark::DoNotOptimize(
                                                 sort_counted(w.data(), static_cast<int>(w.size()), 32, sort_run));
                                         });
                                     })
            ->Unit(benchmark::kMillisecond);
    }
}

}  // namespace

int main(int argc, char** argv) {
    register_sorts();
    register_kernel_steps();
    register_memory();
    register_counts();
    register_shift_cost();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

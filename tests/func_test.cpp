#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <algorithm>
#include <random>
#include <sstream>
#include <vector>

#include "setsort/sort/Func.h"
#include "setsort/sort/SortKernel.h"
#include "setsort/testing/ReferenceSort.h"
#include "setsort/testing/WorkedTable.h"

using namespace setsort;

namespace {

using test_support::ReferenceResult;
using test_support::reference_sort;

struct SortCase {
    std::vector<int> input;
    int k;
    std::vector<int> sorted;
    std::int64_t m_cmp;
    std::int64_t i_cmp;
};

void PrintTo(const SortCase& c, std::ostream* os) {
    for (int v : c.input) *os << v << ' ';
    *os << "k " << c.k;
}

class WorkedTable : public ::testing::TestWithParam<SortCase> {};

// On every kernel this CPU runs, the literal one included.
TEST_P(WorkedTable, SortsAndCountsExactly) {
    const SortCase& c = GetParam();
    for (const Kernel kernel : supported_kernels()) {
        std::vector<int> a = c.input;
        const SortCounts counts = sort_counted(a.data(), static_cast<int>(a.size()), c.k, SortRun{kernel, {}});
        EXPECT_EQ(a, c.sorted) << kernel_name(kernel);
        EXPECT_EQ(counts.merge_comparisons, c.m_cmp) << kernel_name(kernel);
        EXPECT_EQ(counts.insertion_shifts, c.i_cmp) << kernel_name(kernel);
    }
    const ReferenceResult ref = reference_sort(c.input, c.k);
    EXPECT_EQ(ref.sorted, c.sorted);
    EXPECT_EQ(ref.m_cmp, c.m_cmp);
    EXPECT_EQ(ref.i_cmp, c.i_cmp);
}

// The worked table, and the k that lie outside 1..n.
std::vector<SortCase> worked_cases() {
    std::vector<SortCase> cases;
    for (const test_support::WorkedRow& row : test_support::worked_table()) {
        std::vector<int> sorted = row.input;
        std::sort(sorted.begin(), sorted.end());
        cases.push_back({row.input, row.k, sorted, row.m_cmp, row.i_cmp});
    }
    // k below 1 sorts as a pure merge sort, like k = 1.
    cases.push_back({{5, 2, 9, 1}, 0, {1, 2, 5, 9}, 5, 0});
    cases.push_back({{5, 2, 9, 1}, -2147483647 - 1, {1, 2, 5, 9}, 5, 0});
    cases.push_back({{7}, -5, {7}, 0, 0});
    // k far above n: one insertion sort, shifts equal the inversions.
    cases.push_back({{3, 1, 2}, 2147483647, {1, 2, 3}, 0, 2});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Sort, WorkedTable, ::testing::ValuesIn(worked_cases()));

TEST(InsertionSort, AddsToCountersWithoutResetting) {
    std::vector<int> a{5, 2, 9, 1};
    std::int64_t m = 100;
    std::int64_t i = 200;
    insertion_sort(a.data(), 0, 3, 3, m, i);
    EXPECT_EQ(m, 103);
    EXPECT_EQ(i, 202);
}

TEST(InsertionSort, SortsOnlyTheGivenRange) {
    std::vector<int> a{9, 4, 3, 2, 1, 0};
    std::int64_t m = 0;
    std::int64_t i = 0;
    insertion_sort(a.data(), 1, 4, 2, m, i);
    EXPECT_EQ(a, (std::vector<int>{9, 1, 2, 3, 4, 0}));
    std::vector<int> empty{3};
    insertion_sort(empty.data(), 1, 0, 2, m, i);  // Empty range: nothing happens.
    EXPECT_EQ(empty, std::vector<int>{3});
}

TEST(InsertionSort, CountsBeyondIntRangeWholeInsertion) {
    // 70,000 descending values sorted by insertion alone make n(n-1)/2 shifts.
    constexpr int n = 70000;
    std::vector<int> a(n);
    for (int j = 0; j < n; ++j) a[static_cast<std::size_t>(j)] = n - j;
    std::int64_t m = 0;
    std::int64_t i = 0;
    insertion_sort(a.data(), 0, n - 1, n, m, i);
    EXPECT_EQ(i, 2449965000);
    EXPECT_EQ(m, 0);
    EXPECT_TRUE(std::is_sorted(a.begin(), a.end()));
}

// On random inputs of many shapes and many k, the fast sort equals the
// literal reference in result and both counters.
TEST(InsertionSort, MatchesReferenceOnRandomInputs) {
    std::mt19937 rng(20261216);
    for (int round = 0; round < 600; ++round) {
        const int n = static_cast<int>(rng() % 300);
        const int spread = (round % 3 == 0) ? 4 : 1000000;
        std::vector<int> values(static_cast<std::size_t>(n));
        for (int& v : values) v = static_cast<int>(rng() % spread) - spread / 2;
        if (round % 7 == 0) std::sort(values.begin(), values.end());
        if (round % 11 == 0) std::sort(values.rbegin(), values.rend());
        for (int k : {-1, 0, 1, 2, 3, 5, 8, 16, 33, 64, 128, 1000}) {
            const ReferenceResult ref = reference_sort(values, k);
            std::vector<int> a = values;
            std::int64_t m = 0;
            std::int64_t i = 0;
            insertion_sort(a.data(), 0, n - 1, k, m, i);
            ASSERT_EQ(a, ref.sorted) << "n=" << n << " k=" << k;
            ASSERT_EQ(m, ref.m_cmp) << "n=" << n << " k=" << k;
            ASSERT_EQ(i, ref.i_cmp) << "n=" << n << " k=" << k;
        }
    }
}

// A merge is cut by the work it holds, not by the threads asked for: no
// part gets fewer than 65,536 elements, and no more parts than threads.
TEST(Threads, PartsFollowTheWorkNotTheAsking) {
    EXPECT_EQ(parallel_parts(70'000, 1024), 1);
    EXPECT_EQ(parallel_parts(65'535, 2), 1);
    EXPECT_EQ(parallel_parts(200'000, 1024), 3);
    EXPECT_EQ(parallel_parts(10'000'000, 4), 4);
    EXPECT_EQ(parallel_parts(10'000'000, 0), 1);
}

// Starting a thread that fails for want of memory runs its part on the
// calling thread: the same values and counts, and no exception.
TEST(Threads, AThreadThatCannotStartForWantOfMemoryRunsItsPartHere) {
    std::vector<int> values(300'000);
    std::mt19937 rng(5);
    for (int& v : values) v = static_cast<int>(rng());
    std::vector<int> alone = values;
    std::int64_t m1 = 0;
    std::int64_t i1 = 0;
    insertion_sort(alone.data(), 0, static_cast<int>(alone.size()) - 1, 24, m1, i1);
    SortRun refusing;
    refusing.threads.threads = 4;
    refusing.threads.cores = 4;  // Threads are asked for even on a machine of fewer cores.
    int refused_starts = 0;
    refusing.threads.before_start = [&] {
        ++refused_starts;
        throw std::bad_alloc();
    };
    std::vector<int> refused = values;
    SortCounts counts;
    EXPECT_NO_THROW(counts = sort_counted(refused.data(), static_cast<int>(refused.size()), 24, refusing));
    EXPECT_GT(refused_starts, 0);
    EXPECT_EQ(refused, alone);
    EXPECT_EQ(counts, (SortCounts{m1, i1}));
}

// The threaded paths, made to run whatever the machine's cores (the cores
// seam), start their threads and give the values and counts of one thread.
TEST(Threads, TheThreadedPathsRunOnAnyMachineWithTheSameResult) {
    std::vector<int> values(400'000);
    std::mt19937 rng(6);
    for (int& v : values) v = static_cast<int>(rng() % 100000);
    std::vector<int> alone = values;
    std::int64_t m1 = 0;
    std::int64_t i1 = 0;
    insertion_sort(alone.data(), 0, static_cast<int>(alone.size()) - 1, 40, m1, i1);
    for (const int threads : {2, 3, 4}) {
        SortRun run;
        run.threads.threads = threads;
        run.threads.cores = threads;
        std::atomic<int> started = 0;
        run.threads.before_start = [&] { ++started; };
        std::vector<int> many = values;
        const SortCounts counts = sort_counted(many.data(), static_cast<int>(many.size()), 40, run);
        EXPECT_GE(started, threads - 1) << threads;
        EXPECT_EQ(many, alone) << threads;
        EXPECT_EQ(counts, (SortCounts{m1, i1})) << threads;
    }
}

}  // namespace

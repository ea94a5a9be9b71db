#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <vector>

#include "Func.h"
#include "ReferenceSort.h"
#include "SortKernel.h"
#include "TestSupport.h"

using namespace setsort;

namespace {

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
    for (const sort_kernel::Path path : sort_kernel::all_paths) {
        if (!sort_kernel::supported(path)) continue;
        sort_kernel::use_path(path);
        std::vector<int> a = c.input;
        std::int64_t m = 0;
        std::int64_t i = 0;
        insertion_sort(a.data(), 0, static_cast<int>(a.size()) - 1, c.k, m, i);
        EXPECT_EQ(a, c.sorted) << sort_kernel::path_name(path);
        EXPECT_EQ(m, c.m_cmp) << sort_kernel::path_name(path);
        EXPECT_EQ(i, c.i_cmp) << sort_kernel::path_name(path);
    }
    sort_kernel::use_default_path();
    const ReferenceResult ref = reference_sort(c.input, c.k);
    EXPECT_EQ(ref.sorted, c.sorted);
    EXPECT_EQ(ref.m_cmp, c.m_cmp);
    EXPECT_EQ(ref.i_cmp, c.i_cmp);
}

INSTANTIATE_TEST_SUITE_P(
    Sort, WorkedTable,
    ::testing::Values(
        SortCase{{5, 2, 9, 1}, 3, {1, 2, 5, 9}, 3, 2},
        SortCase{{5, 2, 9, 1}, 1, {1, 2, 5, 9}, 5, 0},
        SortCase{{5, 2, 9, 1}, 4, {1, 2, 5, 9}, 0, 4},
        SortCase{{1}, 1, {1}, 0, 0},
        SortCase{{3, 1, 2}, 2, {1, 2, 3}, 2, 1},
        SortCase{{4, 3, 2, 1, 0}, 2, {0, 1, 2, 3, 4}, 3, 2},
        SortCase{{1, 2, 3, 4, 5, 6, 7, 8}, 2, {1, 2, 3, 4, 5, 6, 7, 8}, 8, 0},
        SortCase{{8, 7, 6, 5, 4, 3, 2, 1}, 2, {1, 2, 3, 4, 5, 6, 7, 8}, 8, 4},
        SortCase{{2, 2, 2, 2}, 1, {2, 2, 2, 2}, 4, 0},
        SortCase{{1, 1, 2, 1}, 2, {1, 1, 1, 2}, 3, 1},  // Left-wins ties would count 2.
        SortCase{{2, 1, 1}, 1, {1, 1, 2}, 2, 0},        // Left-wins ties would count 3.
        SortCase{{-3, 10, 0, -7, 5}, 2, {-7, -3, 0, 5, 10}, 6, 0},
        SortCase{{9, 8, 7, 6, 5, 4, 3, 2, 1, 0, -1}, 3, {-1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 10, 10},
        // k below 1 sorts as a pure merge sort, like k = 1.
        SortCase{{5, 2, 9, 1}, 0, {1, 2, 5, 9}, 5, 0},
        SortCase{{5, 2, 9, 1}, -2147483647 - 1, {1, 2, 5, 9}, 5, 0},
        SortCase{{7}, -5, {7}, 0, 0},
        // k far above n: one insertion sort, shifts equal the inversions.
        SortCase{{3, 1, 2}, 2147483647, {1, 2, 3}, 0, 2}));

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

// merge(), which the sort itself does not call (its merge step is tested on
// every kernel path in sort_kernel_test), equals the literal one for runs of
// any two lengths.
TEST(Merge, MatchesReferenceOnRandomRuns) {
    std::mt19937 rng(7);
    for (int round = 0; round < 2000; ++round) {
        const int n1 = 1 + static_cast<int>(rng() % 40);
        const int n2 = 1 + static_cast<int>(rng() % 40);
        const int spread = round % 2 == 0 ? 5 : 1000;
        std::vector<int> a(static_cast<std::size_t>(n1 + n2));
        for (int& v : a) v = static_cast<int>(rng() % spread);
        std::sort(a.begin(), a.begin() + n1);
        std::sort(a.begin() + n1, a.end());
        std::vector<int> expected = a;
        std::int64_t expected_m = 0;
        reference_merge(expected.data(), 0, n1 - 1, n1 + n2 - 1, expected_m);
        std::int64_t m = 0;
        merge(a.data(), 0, n1 - 1, n1 + n2 - 1, m);
        ASSERT_EQ(a, expected);
        ASSERT_EQ(m, expected_m) << "n1=" << n1 << " n2=" << n2;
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
    insertion_sort(alone.data(), 0, static_cast<int>(alone.size()) - 1, 24, m1, i1, 1);
    thread_start_hook = [] { throw std::bad_alloc(); };
    std::vector<int> refused = values;
    std::int64_t m2 = 0;
    std::int64_t i2 = 0;
    EXPECT_NO_THROW(insertion_sort(refused.data(), 0, static_cast<int>(refused.size()) - 1, 24, m2, i2, 4));
    thread_start_hook = nullptr;
    EXPECT_EQ(refused, alone);
    EXPECT_EQ(m2, m1);
    EXPECT_EQ(i2, i1);
}

}  // namespace

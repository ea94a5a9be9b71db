// The sort's steps on every kernel path this CPU can run, against the
// literal version: the leaf insertion sort, the merge of runs that end at
// every position relative to the vector width, galloping, the merge step's
// count and shortcuts, and whole sorts of every shape, size and k, on one
// thread and several.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <string>
#include <vector>

#include "setsort/analysis/Shapes.h"
#include "setsort/sort/Func.h"
#include "setsort/sort/SortKernel.h"
#include "setsort/testing/ReferenceSort.h"

using namespace setsort;

namespace setsort {
// Test names and failures show a kernel by its name, not its bytes.
void PrintTo(Kernel kernel, std::ostream* os) { *os << kernel_name(kernel); }
}  // namespace setsort

namespace {

using test_support::ReferenceResult;
using test_support::reference_merge;
using test_support::reference_sort;

// A kernel, or the AVX-512 kernel's code on emulated registers, which runs
// on every CPU.
struct Path {
    const char* name;
    Kernel kernel;
    bool emulated = false;
};

void PrintTo(const Path& path, std::ostream* os) { *os << path.name; }

class OnEveryPath : public ::testing::TestWithParam<Path> {
protected:
    void SetUp() override {
        if (!GetParam().emulated && !kernel_supported(GetParam().kernel)) {
            GTEST_SKIP() << "this CPU cannot run " << kernel_name(GetParam().kernel);
        }
    }
    const sort_kernel::KernelTable& kernel() const {
        return GetParam().emulated ? sort_kernel::emulated_wide_table() : sort_kernel::kernel_table(GetParam().kernel);
    }
    // A whole sort on this path.
    SortRun run() const {
        SortRun run{GetParam().kernel, {}};
        if (GetParam().emulated) run.table = &sort_kernel::emulated_wide_table();
        return run;
    }
};

// n values: over the whole int range for spread 0, below spread for a
// positive one, and INT_MIN, 0 or INT_MAX for extremes.
constexpr int extremes = -1;
std::vector<int> random_values(std::mt19937& rng, int n, int spread) {
    std::vector<int> v(static_cast<std::size_t>(n));
    for (int& x : v) {
        if (spread == extremes) {
            const unsigned which = rng() % 3;
            x = which == 0 ? INT_MIN : which == 1 ? 0 : INT_MAX;
        } else {
            x = spread == 0 ? static_cast<int>(rng()) : static_cast<int>(rng() % static_cast<unsigned>(spread));
        }
    }
    return v;
}

// The literal insertion sort's shifts: the input's inversions.
std::int64_t inversions(const std::vector<int>& v) {
    std::int64_t count = 0;
    for (std::size_t i = 0; i < v.size(); ++i) {
        for (std::size_t j = i + 1; j < v.size(); ++j) count += v[i] > v[j];
    }
    return count;
}

TEST_P(OnEveryPath, LeafSortSortsAndCountsEveryShift) {
    std::mt19937 rng(1);
    for (int n = 0; n <= 200; ++n) {
        for (int spread : {0, 3, 1000, extremes}) {
            std::vector<int> values = random_values(rng, n, spread);
            if (n % 5 == 0) std::sort(values.begin(), values.end());
            if (n % 7 == 0) std::sort(values.rbegin(), values.rend());
            std::vector<int> out(values.size() + 1, 12345);  // One more: nothing is written past n.
            const std::int64_t shifts = kernel().leaf_sort(values.data(), out.data(), n);
            std::vector<int> expected = values;
            std::sort(expected.begin(), expected.end());
            ASSERT_TRUE(std::equal(expected.begin(), expected.end(), out.begin())) << "n " << n;
            ASSERT_EQ(out.back(), 12345) << "n " << n;
            ASSERT_EQ(shifts, inversions(values)) << "n " << n;
            std::vector<int> in_place = values;  // The leaf may also sort where it stands.
            EXPECT_EQ(kernel().leaf_sort(in_place.data(), in_place.data(), n), shifts);
            EXPECT_EQ(in_place, expected);
        }
    }
}

// Two sorted runs of lengths n1 and n2 drawn with the given spread.
std::vector<int> two_runs(std::mt19937& rng, int n1, int n2, int spread) {
    std::vector<int> v = random_values(rng, n1 + n2, spread);
    std::sort(v.begin(), v.begin() + n1);
    std::sort(v.begin() + n1, v.end());
    return v;
}

void expect_merges(const sort_kernel::KernelTable& kernel, const std::vector<int>& v, int n1) {
    const int n2 = static_cast<int>(v.size()) - n1;
    std::vector<int> expected = v;
    std::sort(expected.begin(), expected.end());
    std::vector<int> out(v.size() + 16, 777);  // Guard lanes after the output.
    kernel.merge(v.data(), n1, v.data() + n1, n2, out.data());
    ASSERT_TRUE(std::equal(expected.begin(), expected.end(), out.begin())) << "n1 " << n1 << " n2 " << n2;
    ASSERT_TRUE(std::all_of(out.begin() + static_cast<long>(v.size()), out.end(), [](int x) { return x == 777; }))
        << "wrote past the output, n1 " << n1 << " n2 " << n2;
}

// Runs of every length from 0 to 70 on both sides end at every position
// relative to a register of 16, including values at the int extremes.
TEST_P(OnEveryPath, MergeOfRunsEndingAnywhere) {
    std::mt19937 rng(2);
    for (int n1 = 0; n1 <= 70; ++n1) {
        for (int n2 = 0; n2 <= 70; ++n2) {
            for (int spread : {0, 4, extremes}) expect_merges(kernel(), two_runs(rng, n1, n2, spread), n1);
        }
    }
}

// Runs made of long stretches that come from one run, of every length
// around the gallop threshold, ending at the runs' ends and near them.
TEST_P(OnEveryPath, MergeGallopsThroughStretches) {
    std::mt19937 rng(3);
    for (int round = 0; round < 3000; ++round) {
        // Interleave blocks of consecutive values between the two runs.
        std::vector<int> left;
        std::vector<int> right;
        int value = -1000;
        const int blocks = 1 + static_cast<int>(rng() % 12);
        for (int b = 0; b < blocks; ++b) {
            const int length = static_cast<int>(rng() % 150);
            std::vector<int>& run = (rng() % 2 == 0) ? left : right;
            for (int i = 0; i < length; ++i) run.push_back(value += static_cast<int>(rng() % 3));
        }
        std::vector<int> v = left;
        v.insert(v.end(), right.begin(), right.end());
        expect_merges(kernel(), v, static_cast<int>(left.size()));
    }
}

TEST_P(OnEveryPath, MergeOfLongRuns) {
    std::mt19937 rng(4);
    for (int n : {1000, 4097, 100000}) {
        for (int spread : {0, 16}) {
            expect_merges(kernel(), two_runs(rng, n, n, spread), n);
            expect_merges(kernel(), two_runs(rng, n + 1, n, spread), n + 1);
            expect_merges(kernel(), two_runs(rng, n, 3, spread), n);
        }
    }
}

// A kernel that runs two leaf sorts or two merges side by side gives what
// each gives alone: leaves of every pair of lengths up to 70 (sibling
// leaves differ by one, other callers may not), merges of runs up to 150
// long, values over the whole range, few and at the int extremes.
TEST_P(OnEveryPath, StepsSideBySideEqualStepsAlone) {
    if (kernel().leaf_sort_two == nullptr && kernel().merge_two == nullptr) GTEST_SKIP() << "runs steps one by one";
    std::mt19937 rng(5);
    // Leaves in one to eight registers of 16 (up to 128 values) and of 8,
    // side by side, and past them (scanned one after the other).
    for (int n1 = 0; n1 <= 140; ++n1) {
        for (const int n2 : {n1 - 1, n1, n1 + 1, 140 - n1}) {
            if (n2 < 0 || kernel().leaf_sort_two == nullptr) continue;
            for (const int spread : {0, 3, extremes}) {
                const std::vector<int> a = random_values(rng, n1, spread);
                const std::vector<int> b = random_values(rng, n2, spread);
                std::vector<int> out_a(a.size() + 1, 12345);
                std::vector<int> out_b(b.size() + 1, 12345);
                const std::int64_t shifts =
                    kernel().leaf_sort_two({a.data(), out_a.data(), n1}, {b.data(), out_b.data(), n2});
                EXPECT_EQ(shifts, inversions(a) + inversions(b)) << n1 << " " << n2;
                std::vector<int> sorted_a = a;
                std::vector<int> sorted_b = b;
                std::sort(sorted_a.begin(), sorted_a.end());
                std::sort(sorted_b.begin(), sorted_b.end());
                sorted_a.push_back(12345);
                sorted_b.push_back(12345);
                ASSERT_EQ(out_a, sorted_a) << n1 << " " << n2;
                ASSERT_EQ(out_b, sorted_b) << n1 << " " << n2;
            }
        }
    }
    if (kernel().merge_two == nullptr) return;
    for (int round = 0; round < 3000; ++round) {
        const int spread = round % 3 == 0 ? 0 : round % 3 == 1 ? 5 : extremes;
        const auto length = [&] { return static_cast<int>(rng() % 151); };
        const int n1 = length();
        const int n2 = length();
        const int m1 = length();
        const int m2 = length();
        const std::vector<int> x = two_runs(rng, n1, n2, spread);
        const std::vector<int> y = two_runs(rng, m1, m2, spread);
        std::vector<int> out_x(x.size() + 16, 777);
        std::vector<int> out_y(y.size() + 16, 777);
        kernel().merge_two({x.data(), n1, x.data() + n1, n2, out_x.data()},
                           {y.data(), m1, y.data() + m1, m2, out_y.data()});
        std::vector<int> expected_x = x;
        std::vector<int> expected_y = y;
        std::sort(expected_x.begin(), expected_x.end());
        std::sort(expected_y.begin(), expected_y.end());
        expected_x.resize(out_x.size(), 777);
        expected_y.resize(out_y.size(), 777);
        ASSERT_EQ(out_x, expected_x) << n1 << " " << n2 << " " << m1 << " " << m2;
        ASSERT_EQ(out_y, expected_y) << n1 << " " << n2 << " " << m1 << " " << m2;
    }
}

// The merge step counts as the literal merge does and takes its shortcuts
// for runs already in order and runs wholly reversed.
struct StepCase {
    const char* name;
    std::vector<int> values;
    int q;  // Last index of the left run.
    std::int64_t comparisons;
};

void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }

class MergeSteps : public ::testing::TestWithParam<std::tuple<Kernel, StepCase>> {};

TEST_P(MergeSteps, CountAndPlaceAsTheLiteralMerge) {
    const auto& [path, c] = GetParam();
    if (!kernel_supported(path)) GTEST_SKIP() << "this CPU cannot run " << kernel_name(path);
    std::vector<int> literal = c.values;
    std::int64_t literal_count = 0;
    const int r = static_cast<int>(c.values.size()) - 1;
    reference_merge(literal.data(), 0, c.q, r, literal_count);
    EXPECT_EQ(literal_count, c.comparisons);
    std::vector<int> out(c.values.size());
    EXPECT_EQ(sort_kernel::merge_step(sort_kernel::kernel_table(path), c.values.data(), out.data(), 0, c.q, r),
              c.comparisons);
    EXPECT_EQ(out, literal);
}

const StepCase step_cases[] = {
    {"RightRunWinsTies", {1, 1, 1}, 1, 1},  // The right 1 first, then the left run uncounted.
    {"InOrderCountsTheLeftRun", {1, 2, 3, 10, 20}, 2, 3},
    {"ReversedCountsTheRightRun", {10, 20, 30, 1, 2}, 2, 2},
    {"EqualAtTheSeam", {1, 5, 5, 9}, 1, 3},
    {"Interleaved", {2, 5, 1, 9}, 1, 3},
    {"LeftUsedUpFirst", {1, 2, 3, 4, 100}, 1, 2},
    {"AllEqual", {7, 7, 7, 7, 7, 7, 7}, 3, 3},
};

INSTANTIATE_TEST_SUITE_P(Table, MergeSteps,
                         ::testing::Combine(::testing::Values(Kernel::plain, Kernel::avx512, Kernel::avx2, Kernel::literal),
                                            ::testing::ValuesIn(step_cases)),
                         [](const auto& info) {
                             return std::string(kernel_name(std::get<0>(info.param))) + "_" +
                                    std::get<1>(info.param).name;
                         });

TEST(MergeComparisons, EqualTheLiteralCountOnRandomRuns) {
    std::mt19937 rng(5);
    for (int round = 0; round < 3000; ++round) {
        const int n1 = 1 + static_cast<int>(rng() % 60);
        const int n2 = 1 + static_cast<int>(rng() % 60);
        std::vector<int> v = two_runs(rng, n1, n2, round % 2 == 0 ? 5 : 0);
        std::int64_t literal = 0;
        std::vector<int> merged = v;
        reference_merge(merged.data(), 0, n1 - 1, n1 + n2 - 1, literal);
        ASSERT_EQ(sort_kernel::merge_comparisons(v.data(), n1, v.data() + n1, n2), literal);
    }
}

// Sorts values on kernel and threads (run on as many threads whatever the
// machine's cores) and checks them against the literal reference.
void expect_sorts_like_the_literal(SortRun run, const std::vector<int>& values, int k, int threads) {
    const ReferenceResult ref = reference_sort(values, k);
    std::vector<int> a = values;
    std::int64_t m = 0;
    std::int64_t i = 0;
    run.threads.threads = threads;
    run.threads.cores = threads;
    const SortCounts counts = sort_counted(a.data(), static_cast<int>(a.size()), k, run);
    m += counts.merge_comparisons;
    i += counts.insertion_shifts;
    ASSERT_TRUE(a == ref.sorted) << "n " << values.size() << " k " << k << " threads " << threads;
    ASSERT_EQ(m, ref.m_cmp) << "n " << values.size() << " k " << k << " threads " << threads;
    ASSERT_EQ(i, ref.i_cmp) << "n " << values.size() << " k " << k << " threads " << threads;
}

// Sizes from 1 to a few thousand, every k from 1 to 200 (each size with
// a few of them), random values wide and narrow.
TEST_P(OnEveryPath, WholeSortsEqualTheLiteralOnRandomInputs) {
    std::mt19937 rng(6);
    for (int n = 1; n <= 3000; n += 1 + n / 16) {
        for (int spread : {0, 5}) {
            const std::vector<int> values = random_values(rng, n, spread);
            for (int pick = 0; pick < 4; ++pick) expect_sorts_like_the_literal(run(), values, 1 + static_cast<int>(rng() % 200), 1);
        }
    }
    const std::vector<int> fixed = random_values(rng, 500, 0);
    for (int k = 1; k <= 200; ++k) expect_sorts_like_the_literal(run(), fixed, k, 1);
}

TEST_P(OnEveryPath, WholeSortsEqualTheLiteralOnEveryShape) {
    ShapeParams params;
    params.run_length = 100;
    for (Shape shape : all_shapes) {
        for (long long n : {1LL, 15LL, 16LL, 17LL, 100LL, 1000LL, 5000LL}) {
            const std::vector<int> values = make_values(shape, n, 9, params);
            for (int k : {1, 7, 16, 33, 64, 100, 128, 200}) expect_sorts_like_the_literal(run(), values, k, 1);
        }
    }
}

// A few large sets, also on several threads: the counts never change.
TEST_P(OnEveryPath, LargeSortsEqualTheLiteralOnAnyThreads) {
    ShapeParams params;
    params.run_length = 1000;
    const std::pair<Shape, long long> large[] = {{Shape::random, 300000}, {Shape::nearly_sorted, 300000},
                                                  {Shape::few_distinct, 200000}, {Shape::sawtooth, 200000}};
    for (const auto& [shape, n] : large) {
        const std::vector<int> values = make_values(shape, n, 11, params);
        for (int threads : {1, 2, 3, 4}) expect_sorts_like_the_literal(run(), values, 40, threads);
    }
}

// Ranges already in order stay where they lie: an ascending input (with
// repeats, at any k, on one thread and two) is sorted without a write to
// the scratch buffer, and counted as the literal sort counts it.
TEST_P(OnEveryPath, AnAscendingInputNeverTouchesTheScratch) {
    if (GetParam().kernel == Kernel::literal) GTEST_SKIP() << "uses no scratch";
    constexpr int untouched = 0x5a5a5a5a;
    for (const int n : {2, 1000, 200000}) {
        std::vector<int> values(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) values[static_cast<std::size_t>(i)] = i / 3;
        for (const int k : {1, 2, 16, 64, 100}) {
            for (const int threads : {1, 2}) {
                const ReferenceResult ref = reference_sort(values, k);
                std::vector<int> a = values;
                std::vector<int> scratch(values.size(), untouched);
                SortRun sort = run();
                sort.threads.threads = threads;
                sort.threads.cores = threads;
                sort.scratch = scratch.data();
                const SortCounts counts = sort_counted(a.data(), n, k, sort);
                ASSERT_EQ(a, values) << "n " << n << " k " << k;
                EXPECT_EQ(counts.merge_comparisons, ref.m_cmp) << "n " << n << " k " << k;
                EXPECT_EQ(counts.insertion_shifts, 0) << "n " << n << " k " << k;
                EXPECT_TRUE(std::all_of(scratch.begin(), scratch.end(), [](int x) { return x == untouched; }))
                    << "n " << n << " k " << k << " threads " << threads;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, OnEveryPath,
                         ::testing::Values(Path{"plain", Kernel::plain}, Path{"avx512", Kernel::avx512},
                                           Path{"avx2", Kernel::avx2}, Path{"literal", Kernel::literal},
                                           Path{"emulated_avx512", Kernel::avx512, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// The analysis: the expectations and variances against every ordering,
// the band rule, the cost fit, the groups of k, the levels, the shapes and
// the sizes of a size sweep.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <functional>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "LaneTally.h"
#include "Shuffle.h"
#include "setsort/analysis.h"
#include "setsort/sort/Func.h"
#include "setsort/testing/ReferenceSort.h"
#include "setsort/testing/WorkedTable.h"

using namespace setsort;

namespace {

using test_support::ReferenceResult;
using test_support::reference_sort;

// An exact fraction, for checking the expectations without rounding.
class Fraction {
public:
    Fraction(long long n = 0, long long d = 1) : num_(n), den_(d) { normalise(); }
    friend Fraction operator+(Fraction a, Fraction b) { return {a.num_ * b.den_ + b.num_ * a.den_, a.den_ * b.den_}; }
    friend Fraction operator-(Fraction a, Fraction b) { return {a.num_ * b.den_ - b.num_ * a.den_, a.den_ * b.den_}; }
    friend Fraction operator*(Fraction a, Fraction b) { return {a.num_ * b.num_, a.den_ * b.den_}; }
    friend Fraction operator/(Fraction a, Fraction b) { return {a.num_ * b.den_, a.den_ * b.num_}; }
    bool operator==(const Fraction&) const = default;
    double value() const { return static_cast<double>(num_) / static_cast<double>(den_); }
    friend std::ostream& operator<<(std::ostream& os, const Fraction& f) { return os << f.num_ << '/' << f.den_; }

private:
    void normalise() {
        if (den_ < 0) {
            num_ = -num_;
            den_ = -den_;
        }
        const long long g = std::gcd(num_, den_);
        if (g > 1) {
            num_ /= g;
            den_ /= g;
        }
    }
    long long num_, den_;
};

// The expectations equal the average over every ordering of n distinct
// values, exactly.
TEST(Expected, EqualTheAverageOverEveryOrdering) {
    for (int n = 1; n <= 8; ++n) {
        for (int k : {1, 2, 3, 4, 5, 8}) {
            std::vector<int> order(static_cast<std::size_t>(n));
            std::iota(order.begin(), order.end(), 0);
            long long orderings = 0;
            long long merges = 0;
            long long shifts = 0;
            do {
                std::vector<int> a = order;
                std::int64_t m = 0;
                std::int64_t i = 0;
                insertion_sort(a.data(), 0, n - 1, k, m, i);
                merges += m;
                shifts += i;
                ++orderings;
            } while (std::next_permutation(order.begin(), order.end()));
            const ExpectedCounts<Fraction> e = expected_counts<Fraction>(n, k);
            EXPECT_EQ(e.merge_comparisons, Fraction(merges, orderings)) << "n " << n << " k " << k;
            EXPECT_EQ(e.insertion_shifts, Fraction(shifts, orderings)) << "n " << n << " k " << k;
        }
    }
}

// The variances equal the spread over every ordering of n distinct values,
// exactly, for the merge comparisons and the insertion shifts.
TEST(Spread, EqualsTheSpreadOverEveryOrdering) {
    for (int n = 1; n <= 8; ++n) {
        for (int k : {1, 2, 3, 4, 5, 8}) {
            std::vector<int> order(static_cast<std::size_t>(n));
            std::iota(order.begin(), order.end(), 0);
            long long orderings = 0;
            long long merges = 0, merges_squared = 0, shifts = 0, shifts_squared = 0;
            do {
                const ReferenceResult r = reference_sort(order, k);
                merges += r.m_cmp;
                merges_squared += r.m_cmp * r.m_cmp;
                shifts += r.i_cmp;
                shifts_squared += r.i_cmp * r.i_cmp;
                ++orderings;
            } while (std::next_permutation(order.begin(), order.end()));
            const auto variance = [&](long long sum, long long squares) {
                const Fraction mean(sum, orderings);
                return Fraction(squares, orderings) - mean * mean;
            };
            const ExpectedCounts<Fraction> v = count_variances<Fraction>(n, k);
            EXPECT_EQ(v.merge_comparisons, variance(merges, merges_squared)) << "n " << n << " k " << k;
            EXPECT_EQ(v.insertion_shifts, variance(shifts, shifts_squared)) << "n " << n << " k " << k;
        }
    }
}

// One merge of runs of unequal lengths: over every interleaving, the mean
// and the variance of its comparisons (all placements but those after one
// run is used up).
TEST(Spread, OfOneMergeOfRunsOfAnyLengths) {
    for (const auto& [n1, n2] : {std::pair{1, 1}, {1, 2}, {2, 1}, {3, 1}, {1, 5}, {4, 2}, {3, 5}, {6, 4}}) {
        long long interleavings = 0, sum = 0, squares = 0;
        for (unsigned mask = 0; mask < (1u << (n1 + n2)); ++mask) {
            if (std::popcount(mask) != n1) continue;  // Bit t set: the t-th value placed is the left run's.
            int tail = 1;  // The values placed after one run is used up: the last run of one side.
            const bool last = (mask >> (n1 + n2 - 1)) & 1;
            while (tail < n1 + n2 && (((mask >> (n1 + n2 - 1 - tail)) & 1) != 0) == last) ++tail;
            const long long comparisons = n1 + n2 - tail;
            sum += comparisons;
            squares += comparisons * comparisons;
            ++interleavings;
        }
        const Fraction mean(sum, interleavings);
        EXPECT_EQ(Fraction(n1 + n2) - Fraction(n1, n2 + 1) - Fraction(n2, n1 + 1), mean) << n1 << "+" << n2;
        EXPECT_EQ(merge_comparison_variance<Fraction>(n1, n2), Fraction(squares, interleavings) - mean * mean)
            << n1 << "+" << n2;
    }
}

TEST(Spread, HandWorkedRows) {
    // The inversions of 3 values: 0, 1, 1, 2, 2, 3, variance 11/12.
    EXPECT_EQ(count_variances<Fraction>(3, 3).insertion_shifts, Fraction(11, 12));
    // Runs of 1 and 2: 1, 2 or 2 comparisons, mean 5/3, variance 2/9.
    EXPECT_EQ(merge_comparison_variance<Fraction>(1, 2), Fraction(2, 9));
    // Doubles agree with the fractions, and stay finite for large n.
    const ExpectedCounts<double> sd = count_sds(8, 2);
    EXPECT_NEAR(sd.merge_comparisons * sd.merge_comparisons, count_variances<Fraction>(8, 2).merge_comparisons.value(), 1e-12);
    EXPECT_NEAR(sd.insertion_shifts * sd.insertion_shifts, count_variances<Fraction>(8, 2).insertion_shifts.value(), 1e-12);
    const ExpectedCounts<double> big = count_sds(50'000'000, 64);
    EXPECT_GT(big.merge_comparisons, 0);
    EXPECT_TRUE(std::isfinite(big.merge_comparisons) && std::isfinite(big.insertion_shifts));
}

TEST(Expected, WorkedValues) {
    // 4 values at k 1: two merges of 1 and 1 (1 each) and one of 2 and 2
    // (4 - 2/3 - 2/3); at k 4: insertion alone, 4 * 3 / 4 shifts.
    EXPECT_EQ(expected_counts<Fraction>(4, 1).merge_comparisons, Fraction(14, 3));
    EXPECT_EQ(expected_counts<Fraction>(4, 4).insertion_shifts, Fraction(3));
    EXPECT_EQ(expected_counts<Fraction>(4, 4).merge_comparisons, Fraction(0));
    const ExpectedCounts<double> big = expected_counts<double>(50'000'000, 64);
    EXPECT_GT(big.merge_comparisons, 50'000'000.0 * 19);
}

// The points of a sweep of values over ks, with their counts from the
// literal reference and their groups and leaves, untimed.
std::vector<SweepPoint> counted_points(const std::vector<int>& values, const std::vector<int>& ks) {
    const long long n = static_cast<long long>(values.size());
    const std::vector<long long> groups = split_groups(n, ks);
    std::vector<SweepPoint> points;
    for (std::size_t at = 0; at < ks.size(); ++at) {
        SweepPoint p;
        p.k = ks[at];
        p.group = groups[at];
        p.leaves = leaf_count(n, p.k);
        const ReferenceResult r = reference_sort(values, p.k);
        p.merge_comparisons = r.m_cmp;
        p.insertion_shifts = r.i_cmp;
        points.push_back(p);
    }
    return points;
}

// Timings made from the counts with known costs give those costs back.
TEST(CostFit, RecoversKnownCostsFromSyntheticTimings) {
    const std::vector<int> values = make_values(Shape::random, 20000, 4);
    std::vector<int> ks(128);
    std::iota(ks.begin(), ks.end(), 1);
    const std::vector<SweepPoint> points = counted_points(values, ks);
    std::vector<TimeStats> ns;
    std::size_t cheapest = 0;
    for (std::size_t at = 0; at < points.size(); ++at) {
        const SweepPoint& p = points[at];
        const double t = 2.5 * static_cast<double>(p.merge_comparisons) + 0.7 * static_cast<double>(p.insertion_shifts) +
                         30.0 * static_cast<double>(p.leaves);
        ns.push_back({t, t, t, t});
        if (t < ns[cheapest].median) cheapest = at;
    }
    const CostFit fit = fit_costs(points, ns);
    ASSERT_TRUE(fit.fitted());
    EXPECT_NEAR(fit.ns_per_comparison, 2.5, 0.025);
    EXPECT_NEAR(fit.ns_per_shift, 0.7, 0.007);
    EXPECT_NEAR(fit.ns_per_leaf, 30.0, 0.3);
    EXPECT_GT(fit.r_squared, 0.9999);
    EXPECT_EQ(points[fit.predicted_fastest].group, points[cheapest].group);
    EXPECT_GE(fit.groups, min_fit_groups);
}

// The register model's counts, worked by hand: the values each merge level
// moves, and each leaf's register steps (the j-th key steps through
// ceil(j / lanes) registers), with a scanned leaf's shifts moved a
// register at a time.
TEST(CostFit, RegisterCountsFollowTheTreeAndTheLanes) {
    const struct {
        long long n, k;
        int lanes;
        std::int64_t shifts;
        double moves, leaf_steps, scan_steps;
    } rows[] = {
        {8, 2, 16, 0, 16, 8, 0},           // 8 -> 4 4 -> four leaves of 2: 8 + 4 + 4 moved; each leaf 1 + 1 steps.
        {8, 1, 16, 0, 24, 0, 0},           // Three levels of 8 moved; leaves of one value are copied, unsorted.
        {32, 32, 8, 50, 0, 80, 0},         // One leaf of four registers: 8 (1 + 2 + 3 + 4); its shifts are free.
        {33, 32, 8, 0, 33, 27 + 24, 0},    // Leaves of 17 (8 (1 + 2) + 1 x 3) and 16 (8 (1 + 2)).
        {100, 100, 16, 160, 0, 364, 0},  // In eight registers of 16: 16 (1 + .. + 6) + 4 x 7 steps; shifts free.
        {100, 100, 8, 160, 0, 0, 676 + 20},  // Scanned past eight of 8: 8 (1 + .. + 12) + 4 x 13, 160 shifts / 8.
        {130, 65, 8, 32, 130, 0, 2 * 297 + 4},  // Two scanned leaves of 65 (8 (1 + .. + 8) + 1 x 9), 32 / 8.
    };
    EXPECT_EQ(register_counts(130, 65, 8, 32).scanned_values, 130);
    EXPECT_EQ(register_counts(130, 64, 8, 32).scanned_values, 0);
    EXPECT_EQ(register_counts(300, 150, 16, 32).scanned_values, 300);  // Past 128 on AVX-512.
    for (const auto& r : rows) {
        const RegisterCounts c = register_counts(r.n, r.k, r.lanes, r.shifts);
        EXPECT_EQ(c.moves, r.moves) << r.n << " at k " << r.k;
        EXPECT_EQ(c.leaf_steps, r.leaf_steps) << r.n << " at k " << r.k;
        EXPECT_EQ(c.scan_steps, r.scan_steps) << r.n << " at k " << r.k;
    }
    EXPECT_EQ(register_counts(8, 1, 16, 0).sorted_leaves, 0);
    EXPECT_EQ(register_counts(5, 2, 16, 0).sorted_leaves, 2);  // 5 -> 3 2 -> 2 1 2: two leaves of two.
}

// Timings made from the register model's counts with known costs give
// those costs back, and a vector kernel's times are fitted by that model
// by default, a scalar kernel's by the counts.
TEST(CostFit, RecoversTheRegisterModelsCostsAndPicksItForTheVectorKernels) {
    const std::vector<int> values = make_values(Shape::random, 20000, 4);
    std::vector<int> ks(700);  // Groups of leaves in registers, of one value and scanned (from 79 to 625).
    std::iota(ks.begin(), ks.end(), 1);
    const std::vector<SweepPoint> points = counted_points(values, ks);
    std::vector<TimeStats> ns;
    std::vector<std::vector<double>> samples;
    for (const SweepPoint& p : points) {
        const RegisterCounts c = register_counts(20000, p.k, 16, p.insertion_shifts);
        const double t = 0.4 * c.moves + 0.9 * c.leaf_steps + 2.5 * c.scan_steps + 25.0 * static_cast<double>(p.leaves) +
                         15.0 * c.sorted_leaves + 20.0 * c.scanned_values;
        ns.push_back({t, t, t, t});
        samples.push_back({t, t, t});
    }
    const CostFit fit = fit_costs(points, ns, Statistic::median, CostModel::registers, 20000, 16);
    ASSERT_TRUE(fit.fitted()) << fit.reason;
    EXPECT_NEAR(fit.ns_per_move, 0.4, 0.004);
    EXPECT_NEAR(fit.ns_per_leaf_step, 0.9, 0.009);
    EXPECT_NEAR(fit.ns_per_leaf, 25.0, 0.25);
    EXPECT_NEAR(fit.ns_per_scan_step, 2.5, 0.025);
    EXPECT_NEAR(fit.ns_per_leaf_sorted, 15.0, 0.15);
    EXPECT_NEAR(fit.ns_per_scanned_value, 20.0, 0.2);
    EXPECT_EQ(fit.costs, 6u);
    EXPECT_NEAR(fit.at(points[100]), ns[100].median, 1e-6 * ns[100].median);
    // From k 3 to 64, no leaf past the registers and none of one value: the
    // scans and the sorting of a leaf apart from its call are not priced;
    // to 128 on registers of 8, one group scans, and its values are priced,
    // not its steps.
    const std::vector<SweepPoint> mid(points.begin() + 2, points.begin() + 64);
    std::vector<TimeStats> mid_ns;
    for (const SweepPoint& p : mid) {
        const RegisterCounts c = register_counts(20000, p.k, 16, p.insertion_shifts);
        const double t = 0.4 * c.moves + 0.9 * c.leaf_steps + 25.0 * static_cast<double>(p.leaves);
        mid_ns.push_back({t, t, t, t});
    }
    const CostFit three = fit_costs(mid, mid_ns, Statistic::median, CostModel::registers, 20000, 16);
    ASSERT_TRUE(three.fitted()) << three.reason;
    EXPECT_EQ(three.costs, 3u);
    EXPECT_FALSE(three.scan_priced || three.leaf_sorted_priced || three.scanned_value_priced);
    EXPECT_NEAR(three.ns_per_move, 0.4, 0.004);
    const CostFit to_128(fit_costs(std::vector<SweepPoint>(points.begin(), points.begin() + 128),
                                   std::vector<TimeStats>(ns.begin(), ns.begin() + 128), Statistic::median,
                                   CostModel::registers, 20000, 8));  // Registers of 8: scanned past 64.
    EXPECT_TRUE(to_128.scanned_value_priced && !to_128.scan_priced);
    EXPECT_EQ(to_128.costs, 5u);
    EXPECT_EQ(cost_model_of(Kernel::avx512), CostModel::registers);
    EXPECT_EQ(cost_model_of(Kernel::avx2), CostModel::registers);
    EXPECT_EQ(cost_model_of(Kernel::plain), CostModel::counts);
    EXPECT_EQ(cost_model_of(Kernel::literal), CostModel::counts);
    EXPECT_EQ(kernel_times_of(Kernel::avx512, 20000, points, {samples}, BandSettings{}).fit.model, CostModel::registers);
    EXPECT_EQ(kernel_times_of(Kernel::plain, 20000, points, {samples}, BandSettings{}).fit.model, CostModel::counts);
    EXPECT_EQ(kernel_times_of(Kernel::avx512, 20000, points, {samples}, BandSettings{}, CostModel::counts).fit.model,
              CostModel::counts);
}

TEST(CostFit, TooFewGroupsAreNotFitted) {
    const std::vector<int> values = make_values(Shape::random, 1000, 4);
    const std::vector<SweepPoint> points = counted_points(values, {32, 40, 50, 60});  // One group: leaves of 31 and 32.
    ASSERT_EQ(points.front().group, points.back().group);
    const CostFit fit = fit_costs(points, std::vector<TimeStats>(points.size(), TimeStats{5, 5, 5, 5}));
    EXPECT_FALSE(fit.fitted());
    EXPECT_EQ(fit.groups, 1u);
}

// The depths add up to the set's counts, for every shape and k, and there
// is one depth per level of the split tree.
TEST(Levels, SumToTheCountsOfTheSort) {
    for (const Shape shape : all_shapes) {
        for (const long long n : {1LL, 2LL, 5LL, 64LL, 1000LL}) {
            const std::vector<int> values = make_values(shape, n, 9);
            for (const int k : {1, 2, 3, 16, 100}) {
                const std::vector<LevelCounts> levels = count_levels(values, k);
                const ReferenceResult r = reference_sort(values, k);
                std::int64_t merges = 0;
                std::int64_t shifts = 0;
                long long leaves = 0;
                for (std::size_t d = 0; d < levels.size(); ++d) {
                    EXPECT_EQ(levels[d].depth, static_cast<int>(d));
                    merges += levels[d].merge_comparisons;
                    shifts += levels[d].insertion_shifts;
                    leaves += levels[d].leaves;
                }
                EXPECT_EQ(merges, r.m_cmp) << shape_name(shape) << " n " << n << " k " << k;
                EXPECT_EQ(shifts, r.i_cmp) << shape_name(shape) << " n " << n << " k " << k;
                EXPECT_EQ(leaves, leaf_count(n, k));
                EXPECT_EQ(levels.back().leaves, levels.back().ranges);  // The deepest ranges are all leaves.
            }
        }
    }
    // 4 values at k 1: ranges of 4, then of 2, then of 1.
    const std::vector<LevelCounts> four = count_levels(std::vector<int>{5, 2, 9, 1}, 1);
    ASSERT_EQ(four.size(), 3u);
    EXPECT_EQ(four[0].ranges, 1);
    EXPECT_EQ(four[1].ranges, 2);
    EXPECT_EQ(four[2].ranges, 4);
    EXPECT_EQ(four[2].max_length, 1);
    EXPECT_EQ(four[0].merge_comparisons, 3);
}

// Samples spread evenly around a median: median m, interquartile range
// about 2 spread.
std::vector<double> samples_around(double median, double spread, int count = 15) {
    std::vector<double> s;
    for (int i = 0; i < count; ++i) s.push_back(median + spread * (2.0 * i / (count - 1) - 1.0) * 2);
    return s;
}

struct BandCase {
    const char* name;
    std::vector<double> medians;
    double spread;
    std::vector<bool> as_fast;
};

void PrintTo(const BandCase& c, std::ostream* os) { *os << c.name; }

class BandRule : public ::testing::TestWithParam<BandCase> {};

TEST_P(BandRule, TakesInWhatNoiseCannotTellApart) {
    std::vector<std::vector<double>> samples;
    for (double m : GetParam().medians) samples.push_back(samples_around(m, GetParam().spread));
    const Band band = choose_band(samples);
    EXPECT_EQ(band.as_fast, GetParam().as_fast);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (band.as_fast[i]) {
            EXPECT_LE(band.stats[i].median, band.stats[band.fastest].median * 1.10);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Synthetic, BandRule,
    ::testing::Values(
        // A flat curve: every candidate is within the noise.
        BandCase{"FlatCurveGivesAWideBand", {100.4, 100.1, 100, 100.3, 100.2, 100.5}, 2,
                 {true, true, true, true, true, true}},
        // A sharp minimum with little noise: only the minimum.
        BandCase{"SharpMinimumGivesANarrowBand", {130, 115, 100, 114, 131}, 0.5, {false, false, true, false, false}},
        // Noise widens the band, but never past 10% above the fastest.
        BandCase{"NoiseWidensTheBandButNotPastTheCap", {112, 108, 104, 100, 103, 109.5, 111}, 40,
                 {false, true, true, true, true, true, false}},
        BandCase{"LittleNoiseKeepsTheSameMediansApart", {112, 108, 104, 100, 103, 109.5, 111}, 0.2,
                 {false, false, false, true, false, false, false}},
        // Without spread, the floor of 1% still holds close medians together.
        BandCase{"FloorOfOnePercent", {100, 100.9, 101.2}, 0, {true, true, false}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SplitGroups, JoinTheKThatSortAlike) {
    // Ten values split into 5 and 5, then 3 and 2, then 2 and 1, then 1 and 1.
    EXPECT_EQ(split_groups(10, {1, 2, 3, 4, 5, 6, 9, 10, 50}),
              (std::vector<long long>{1, 2, 3, 3, 5, 5, 5, 10, 10}));
    // 100,000 values have ranges of 98 and 97 values, then 49 and 48: every
    // k from 49 to 96 makes leaves of 49 and 48.
    EXPECT_EQ(split_groups(100000, {48, 49, 70, 96, 97, 98}), (std::vector<long long>{48, 49, 49, 49, 97, 98}));
}

struct ShapeCase {
    Shape shape;
    std::vector<int> values;
};

void PrintTo(const ShapeCase& c, std::ostream* os) { *os << shape_name(c.shape); }

class Shapes : public ::testing::TestWithParam<ShapeCase> {};

// Ten values of each shape at seed 1, with 3 distinct values, 20% swapped
// and runs of 4: the documented values, the same on every machine.
TEST_P(Shapes, GiveTheDocumentedValues) {
    ShapeParams params;
    params.distinct = 3;
    params.swapped_percent = 20;
    params.run_length = 4;
    EXPECT_EQ(make_values(GetParam().shape, 10, 1, params), GetParam().values);
    EXPECT_EQ(make_values(GetParam().shape, 10, 1, params), make_values(GetParam().shape, 10, 1, params));
}

INSTANTIATE_TEST_SUITE_P(
    Table, Shapes,
    ::testing::Values(
        ShapeCase{Shape::random, {1791095845, -12091157, -1201197172, -289663928, 491263, 550290313, 1298508491,
                                  -4120955, 630311759, 1013994432}},
        ShapeCase{Shape::ascending, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        ShapeCase{Shape::descending, {10, 9, 8, 7, 6, 5, 4, 3, 2, 1}},
        ShapeCase{Shape::few_distinct, {1, 2, 0, 2, 1, 1, 2, 2, 2, 0}},
        ShapeCase{Shape::nearly_sorted, {1, 2, 3, 4, 5, 10, 7, 8, 9, 6}},
        ShapeCase{Shape::organ_pipe, {0, 1, 2, 3, 4, 4, 3, 2, 1, 0}},
        ShapeCase{Shape::sawtooth, {0, 1, 2, 3, 0, 1, 2, 3, 0, 1}}),
    [](const auto& info) {
        std::string name = shape_name(info.param.shape);
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

TEST(Sizes, PowersOfTwoOrStepsPerDecade) {
    EXPECT_EQ(sweep_sizes({16, 200, 0}), (std::vector<long long>{16, 32, 64, 128}));
    EXPECT_EQ(sweep_sizes({100, 10000, 2}), (std::vector<long long>{100, 316, 1000, 3162, 10000}));
    EXPECT_EQ(sweep_sizes({1, 3, 4}), (std::vector<long long>{1, 2, 3}));
}

// Sizes near the largest long long end where they must, without doubling
// past it, and a first size below 1 counts from 1 instead of never ending.
TEST(Sizes, EndAtTheLargestSizesAndStartAtOne) {
    constexpr long long top = std::numeric_limits<long long>::max();
    EXPECT_EQ(sweep_sizes({1LL << 62, top, 0}), (std::vector<long long>{1LL << 62}));
    EXPECT_EQ(sweep_sizes({1LL << 61, top, 0}), (std::vector<long long>{1LL << 61, 1LL << 62}));
    EXPECT_EQ(sweep_sizes({1LL << 62, top, 1}), (std::vector<long long>{1LL << 62}));
    EXPECT_EQ(sweep_sizes({0, 4, 0}), (std::vector<long long>{1, 2, 4}));
    EXPECT_EQ(sweep_sizes({-5, 10, 1}), (std::vector<long long>{1, 10}));
}

// A share of swaps outside 0 to 100, or NaN, swaps as the nearer end: as
// many as at 100, or none, and never an endless loop.
TEST(Shapes, SwapsOutsideTheirRangeTakeTheNearerEnd) {
    const std::vector<int> all = make_values(Shape::nearly_sorted, 1000, 3, {.swapped_percent = 100});
    EXPECT_EQ(make_values(Shape::nearly_sorted, 1000, 3, {.swapped_percent = 1e13}), all);
    const std::vector<int> none = make_values(Shape::ascending, 1000, 3, {});
    EXPECT_EQ(make_values(Shape::nearly_sorted, 1000, 3, {.swapped_percent = std::nan("")}), none);
    EXPECT_EQ(make_values(Shape::nearly_sorted, 1000, 3, {.swapped_percent = -1}), none);
}

// One pass over the split tree at k = 1 gives the counts of the sort at
// every k: equal to the kernels' at every k from 1 past n, for distinct and
// repeated values, in every shape.
TEST(Tally, CountsAtEveryKEqualTheSortsOwn) {
    ShapeParams params;
    params.distinct = 3;
    params.run_length = 7;
    for (const Shape shape : all_shapes) {
        for (const long long n : {1LL, 2LL, 3LL, 10LL, 65LL, 300LL}) {
            const std::vector<int> values = make_values(shape, n, 5, params);
            const SplitTreeTally tally = tally_split_tree(values);
            for (int k = 1; k <= n + 2; ++k) {
                std::vector<int> a = values;
                std::int64_t m = 0;
                std::int64_t i = 0;
                insertion_sort(a.data(), 0, static_cast<int>(n) - 1, k, m, i);
                const ExpectedCounts<std::int64_t> c = counts_at(tally, k);
                ASSERT_EQ(c.merge_comparisons, m) << shape_name(shape) << " n " << n << " k " << k;
                ASSERT_EQ(c.insertion_shifts, i) << shape_name(shape) << " n " << n << " k " << k;
            }
        }
    }
}

// Asserts that tally counts as the literal sort of values does at every k
// up to largest, and as whole (the tally of the whole tree) its key
// comparisons; where says which case fails.
void expect_counts_of_the_sort(const std::vector<int>& values, const SplitTreeTally& tally, long long largest,
                               const SplitTreeTally& whole, const std::string& where) {
    for (int k = 1; k <= largest; ++k) {
        std::vector<int> a = values;
        std::int64_t m = 0;
        std::int64_t i = 0;
        insertion_sort(a.data(), 0, static_cast<int>(values.size()) - 1, k, m, i);
        const KeyCounts c = key_counts_at(tally, k);
        ASSERT_EQ(c.merge_comparisons, m) << where << " k " << k;
        ASSERT_EQ(c.insertion_shifts, i) << where << " k " << k;
        ASSERT_EQ(c.insertion_comparisons, key_counts_at(whole, k).insertion_comparisons) << where << " k " << k;
    }
}

// The tally a shuffle takes, of the ranges up to a largest k only and the
// merges above them counted without merging, gives the sort's own counts,
// and the full tally's key comparisons, at every k up to there: on every
// shape, with repeated values, at lengths of every parity.
TEST(Tally, UpToALargestKCountsAsTheSortAtEveryKBelowIt) {
    ShapeParams params;
    params.distinct = 3;
    params.run_length = 7;
    for (const Shape shape : all_shapes) {
        for (const long long n : {1LL, 2LL, 3LL, 5LL, 64LL, 301LL, 1000LL}) {
            const std::vector<int> values = make_values(shape, n, 9, params);
            const SplitTreeTally whole = tally_split_tree(values);
            for (const long long largest : {1LL, 2LL, 3LL, 7LL, 16LL, 40LL, 125LL, 600LL}) {
                const std::string where =
                    std::string(shape_name(shape)) + " n " + std::to_string(n) + " up to " + std::to_string(largest);
                expect_counts_of_the_sort(values, tally_split_tree_up_to(values, largest), largest, whole, where);
                if (HasFatalFailure()) return;
            }
        }
    }
}

// Past the lanes' longest block, the blocks side by side and the levels
// above them merged give the whole tree's counts at every k up to the
// largest: ranges of two and three lengths between the blocks and the
// largest k, a largest k just past the blocks and one past half the set.
TEST(Tally, PastTheLongestBlockCountsAsTheWholeTree) {
    ShapeParams params;
    params.distinct = 5;
    params.run_length = 40;
    for (const Shape shape : all_shapes) {
        for (const long long n : {5000LL, 9001LL}) {
            const std::vector<int> values = make_values(shape, n, 13, params);
            const SplitTreeTally whole = tally_split_tree(values);
            for (const long long largest : {detail::max_lane_block + 1, 1500LL, 2300LL, 4600LL}) {
                const SplitTreeTally tally = tally_split_tree_up_to(values, largest);
                for (int k = 1; k <= largest; ++k) {
                    const KeyCounts got = key_counts_at(tally, k);
                    const KeyCounts want = key_counts_at(whole, k);
                    ASSERT_EQ(got.merge_comparisons, want.merge_comparisons)
                        << shape_name(shape) << " n " << n << " up to " << largest << " k " << k;
                    ASSERT_EQ(got.insertion_shifts, want.insertion_shifts)
                        << shape_name(shape) << " n " << n << " up to " << largest << " k " << k;
                    ASSERT_EQ(got.insertion_comparisons, want.insertion_comparisons)
                        << shape_name(shape) << " n " << n << " up to " << largest << " k " << k;
                }
            }
        }
    }
}

// A sweep's tally decides the best over every k as the whole tree's does,
// says as it does whether values repeat, and counts as it does at every k
// up to its reach, which is at least the k asked: on every shape, where
// the lanes' blocks decide it (random orders) and where only the whole
// tree does (ordered ones).
TEST(Tally, ASweepsTallyDecidesTheBestOverEveryKAsTheWholeTree) {
    ShapeParams params;
    params.distinct = 40;
    params.run_length = 30;
    for (const Shape shape : all_shapes) {
        for (const long long n : {300LL, 6000LL, 20000LL}) {
            const std::vector<int> values = make_values(shape, n, 17, params);
            const SplitTreeTally whole = tally_split_tree(values);
            const BestOverEveryK want = best_over_every_k(whole);
            for (const long long at_least : {0LL, 700LL, 3000LL}) {
                const SplitTreeTally tally = tally_for_sweep(values, at_least);
                const std::string where =
                    std::string(shape_name(shape)) + " n " + std::to_string(n) + " at least " + std::to_string(at_least);
                ASSERT_GE(tally.reach, std::min(at_least, n)) << where;
                ASSERT_EQ(tally.values_repeat, whole.values_repeat) << where;
                const BestOverEveryK got = best_over_every_k(tally);
                ASSERT_EQ(got.least_work_k, want.least_work_k) << where;
                ASSERT_EQ(got.least_work, want.least_work) << where;
                ASSERT_EQ(got.fewest_comparisons_k, want.fewest_comparisons_k) << where;
                ASSERT_EQ(got.fewest_comparisons, want.fewest_comparisons) << where;
                for (const int k : {1, 5, 64, 511, 512, 700, 3000}) {
                    if (k > tally.reach) continue;
                    ASSERT_EQ(key_counts_at(tally, k).total(), key_counts_at(whole, k).total()) << where << " k " << k;
                }
            }
        }
    }
}

// The blocks tallied side by side, a block a lane, count as the sort does
// on every instruction set this CPU runs (the plain one always, which the
// others' results must equal): whole groups of lanes and a last one part
// filled, blocks of one value to the longest, every shape with repeats.
TEST(Tally, SideBySideCountsAsTheSortOnEveryInstructionSet) {
    ShapeParams params;
    params.distinct = 3;
    params.run_length = 7;
    for (const detail::LaneIsa isa : {detail::LaneIsa::plain, detail::LaneIsa::avx2, detail::LaneIsa::avx512}) {
        if (!detail::runs_lane_isa(isa)) continue;
        for (const Shape shape : all_shapes) {
            for (const long long n : {2LL, 17LL, 1000LL, 4099LL}) {
                const std::vector<int> values = make_values(shape, n, 11, params);
                const SplitTreeTally whole = tally_split_tree(values);
                for (const long long largest : {1LL, 2LL, 5LL, 16LL, 63LL, 300LL, detail::max_lane_block}) {
                    if (largest >= n) continue;
                    const std::string where = std::string(shape_name(shape)) + " n " + std::to_string(n) + " up to " +
                                              std::to_string(largest) + " isa " + std::to_string(static_cast<int>(isa));
                    expect_counts_of_the_sort(values, detail::tally_lanes(values, largest, isa), largest, whole, where);
                    if (HasFatalFailure()) return;
                }
            }
        }
    }
}

// A shuffle is uniform over the orders both ways it is taken: by Fisher
// and Yates over the whole set, and by scattering into buckets first
// (forced here on a few values, with two buckets and with eight): each of
// the 24 orders of four values comes about as often.
TEST(Null, BothWaysOfShufflingAreUniform) {
    for (const int bucket_bits : {0, 1, 3}) {
        std::vector<int> seen(24, 0);
        constexpr int draws = 48'000;
        for (int s = 0; s < draws; ++s) {
            std::vector<int> order{0, 1, 2, 3};
            detail::SplitMix64 rng = detail::shuffle_generator(7, static_cast<std::uint32_t>(s));
            if (bucket_bits == 0) {
                detail::shuffle_whole(order, rng);
            } else {
                detail::ShuffleBuffers buffers;
                detail::shuffle_in_buckets(order, rng, bucket_bits, buffers);
            }
            // The order's number among the 24: its Lehmer code.
            int code = 0;
            for (int i = 0; i < 4; ++i) {
                int smaller_after = 0;
                for (int j = i + 1; j < 4; ++j) smaller_after += order[static_cast<std::size_t>(j)] < order[static_cast<std::size_t>(i)];
                code = code * (4 - i) + smaller_after;
            }
            ++seen[static_cast<std::size_t>(code)];
        }
        const double expected = draws / 24.0;
        const double sd = std::sqrt(expected * (1 - 1 / 24.0));
        for (int code = 0; code < 24; ++code) {
            EXPECT_NEAR(seen[static_cast<std::size_t>(code)], expected, 5 * sd) << "order " << code << " buckets " << bucket_bits;
        }
    }
}

// The null says how far its shuffles are, block by block (a block is the
// shuffles counted side by side), with the most it may take; not once it
// is done.
TEST(Null, SaysHowFarItsShufflesAre) {
    const std::vector<int> values = make_values(Shape::few_distinct, 500, 2, {});
    std::vector<std::pair<int, int>> seen;
    NullOptions options;
    options.jobs = 4;
    options.progress = [&](int done, int most, double ns_left) {
        EXPECT_GE(ns_left, 0);
        seen.emplace_back(done, most);
    };
    const Null null = shuffled_null(values, {4, 16}, 30, 1, {}, options);
    EXPECT_EQ(null.shuffles, 30);
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{4, 30}, {8, 30}, {12, 30}, {16, 30}, {20, 30}, {24, 30}, {28, 30}}));
}

// A set far from random stops the shuffles at the fewest the null takes:
// none as far out, and the set more than far_stop_factor times past the
// farthest, so p is 1/(m + 1); a set like its shuffles takes on until its
// own stop.
TEST(Null, AFarSetStopsTheShufflesAtTheFewest) {
    std::vector<int> sorted(4000);
    for (int i = 0; i < 4000; ++i) sorted[static_cast<std::size_t>(i)] = i / 2;  // Repeats: the null is shuffled.
    const std::vector<int> ks{1, 4, 16};
    const auto null_of = [&](const std::vector<int>& values) {
        NullOptions options;
        const SplitTreeTally tally = tally_split_tree(values);
        for (const int k : ks) options.observed.push_back(key_counts_at(tally, k).total());
        return shuffled_null(values, ks, 200, 1, {}, options);
    };
    const Null far = null_of(sorted);
    EXPECT_EQ(far.shuffles, min_null_shuffles);
    EXPECT_TRUE(far.family.stopped_far);
    EXPECT_FALSE(far.family.stopped);
    EXPECT_DOUBLE_EQ(*far.family.p, 1.0 / (min_null_shuffles + 1));
    std::vector<int> shuffled = sorted;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(3));
    const Null like = null_of(shuffled);
    EXPECT_FALSE(like.family.stopped_far);
    EXPECT_GT(*like.family.p, 0.05);
}

// On distinct values the exact null and one estimated from shuffles agree
// within the estimate's sampling error: the means within 4 standard errors,
// the standard deviations within 25%.
TEST(Null, TheExactFormulasAgreeWithShufflesOfDistinctValues) {
    const std::vector<int> values = make_values(Shape::random, 2000, 8);
    const std::vector<int> ks{1, 2, 5, 16, 40, 100};
    const Null exact = null_for(values, ks, 1, 1);
    ASSERT_EQ(exact.source, Null::Source::exact);
    constexpr int shuffles = 400;
    const Null estimated = shuffled_null(values, ks, shuffles, 3);
    ASSERT_EQ(estimated.source, Null::Source::shuffles);
    for (std::size_t at = 0; at < ks.size(); ++at) {
        const double error = exact.sd_total[at] / std::sqrt(static_cast<double>(shuffles));
        const double exact_total = exact.mean[at].merge_comparisons + exact.mean[at].insertion_shifts;
        const double estimated_total = estimated.mean[at].merge_comparisons + estimated.mean[at].insertion_shifts;
        EXPECT_NEAR(estimated_total, exact_total, 4 * error) << "k " << ks[at];
        EXPECT_NEAR(estimated.sd_total[at], exact.sd_total[at], 0.25 * exact.sd_total[at]) << "k " << ks[at];
        EXPECT_NEAR(estimated.sd[at].merge_comparisons, exact.sd[at].merge_comparisons,
                    0.25 * exact.sd[at].merge_comparisons + 1e-9)
            << "k " << ks[at];
        // Insertion sort's comparisons, and all key comparisons, alike.
        const double comparisons_error = exact.insertion_comparisons_sd[at] / std::sqrt(static_cast<double>(shuffles));
        EXPECT_NEAR(estimated.insertion_comparisons_mean[at], exact.insertion_comparisons_mean[at],
                    4 * comparisons_error + 1e-9)
            << "k " << ks[at];
        EXPECT_NEAR(estimated.insertion_comparisons_sd[at], exact.insertion_comparisons_sd[at],
                    0.25 * exact.insertion_comparisons_sd[at] + 1e-9)
            << "k " << ks[at];
        EXPECT_NEAR(estimated.key_comparisons_sd[at], exact.key_comparisons_sd[at], 0.25 * exact.key_comparisons_sd[at])
            << "k " << ks[at];
    }
}

// Values that repeat get their null from shuffles, and a p that resolves
// 1/(R+1); the values as given, being one of the orders, are never further
// out than every shuffle.
TEST(Null, RepeatedValuesAreJudgedAgainstShufflesOfThemselves) {
    ShapeParams params;
    params.distinct = 4;
    const std::vector<int> values = make_values(Shape::few_distinct, 500, 2, params);
    const std::vector<int> ks{1, 8, 30};
    const Null null = null_for(values, ks, 99, 1);
    ASSERT_EQ(null.source, Null::Source::shuffles);
    EXPECT_EQ(null.shuffles, 99);
    for (std::size_t at = 0; at < ks.size(); ++at) {
        ASSERT_EQ(null.shuffled_totals[at].size(), 99u);
        std::vector<int> a = values;
        std::int64_t m = 0;
        std::int64_t i = 0;
        insertion_sort(a.data(), 0, static_cast<int>(a.size()) - 1, ks[at], m, i);
        const Deviation d = deviation(null, at, m + i);
        ASSERT_TRUE(d.defined);
        EXPECT_DOUBLE_EQ(d.p_resolution, 1.0 / 100);
        EXPECT_GE(d.p, d.p_resolution);
        EXPECT_LE(d.p, 1.0);
        // Far beyond every shuffle: the least p there is.
        const Deviation far = deviation(null, at, m + i + 1'000'000);
        EXPECT_DOUBLE_EQ(far.p, 1.0 / 100);
        EXPECT_GT(far.z, 4);
    }
    // Sorted ascending, the values are far from random.
    std::vector<int> ascending = values;
    std::sort(ascending.begin(), ascending.end());
    std::vector<int> a = ascending;
    std::int64_t m = 0;
    std::int64_t i = 0;
    insertion_sort(a.data(), 0, static_cast<int>(a.size()) - 1, 8, m, i);
    const Deviation sorted = deviation(null_for(ascending, {8}, 99, 1), 0, m + i);
    EXPECT_LT(sorted.z, -4);
    EXPECT_DOUBLE_EQ(sorted.p, 1.0 / 100);
}

// An exact null's p is the normal tail; a null without spread gives none.
TEST(Null, ExactPIsTheNormalTailAndNoSpreadGivesNoDeviation) {
    Null null;
    null.mean = {{10, 5}};
    null.sd = {{3, 4}};
    null.sd_total = {5};
    const Deviation d = deviation(null, 0, 25);  // z = 2.
    ASSERT_TRUE(d.defined);
    EXPECT_DOUBLE_EQ(d.z, 2);
    EXPECT_NEAR(d.p, 0.0455, 1e-4);
    EXPECT_EQ(d.p_resolution, 0);
    const std::vector<int> same(50, 7);
    const Null flat = null_for(same, {1, 10}, 20, 1);
    EXPECT_FALSE(deviation(flat, 0, 0).defined);
    EXPECT_FALSE(deviation(flat, 1, 0).defined);
}

// The shuffles of the null are uniform over the orders of the values: at
// k = n (insertion alone, shifts = inversions) 24,000 seeded shuffles of 4
// distinct values give each count of inversions as often as its share of
// the 24 orders (1, 3, 5, 6, 5, 3, 1 of 24), within 5 standard deviations.
// A shuffle that never leaves a value in place, or only makes cycles,
// would leave 0 inversions out, and a biased one would tilt the table.
TEST(Null, ShufflesAreUniformOverTheOrders) {
    const std::vector<int> values{1, 2, 3, 4};
    const Null null = shuffled_null(values, {4}, 24'000, 1);
    ASSERT_EQ(null.shuffled_totals.size(), 1u);
    std::vector<int> seen(7, 0);
    for (const std::int64_t total : null.shuffled_totals[0]) {
        ASSERT_GE(total, 0);
        ASSERT_LE(total, 6);
        ++seen[static_cast<std::size_t>(total)];
    }
    const int orders[] = {1, 3, 5, 6, 5, 3, 1};
    for (std::size_t inversions = 0; inversions < 7; ++inversions) {
        const double share = orders[inversions] / 24.0;
        const double expected = 24'000 * share;
        const double sd = std::sqrt(24'000 * share * (1 - share));
        EXPECT_NEAR(seen[inversions], expected, 5 * sd) << inversions << " inversions";
    }
    // A shuffle that is no uniform draw can still fill the table above over
    // many; but then one order tells of the next: the parity of consecutive orders (of their
    // inversions) agrees half the time only when each is drawn afresh. A
    // shuffle that only makes cycles flips it every time.
    const std::vector<std::int64_t>& totals = null.shuffled_totals[0];
    int same_parity = 0;
    for (std::size_t i = 1; i < totals.size(); ++i) same_parity += (totals[i] - totals[i - 1]) % 2 == 0;
    const double pairs = static_cast<double>(totals.size() - 1);
    EXPECT_NEAR(same_parity, pairs / 2, 5 * std::sqrt(pairs / 4));
    // And the seeded run itself is pinned: each shuffle takes its positions
    // from the generator's own output, seeded by the seed and its number,
    // the same with every library and on any number of threads.
    EXPECT_EQ(std::vector<std::int64_t>(totals.begin(), totals.begin() + 12), (std::vector<std::int64_t>{4, 2, 6, 4, 4, 3, 3, 1, 3, 2, 2, 2}));
}

struct SteadyCase {
    const char* name;
    std::vector<double> samples;
    bool unsteady;
};

void PrintTo(const SteadyCase& c, std::ostream* os) { *os << c.name; }

class Steadiness : public ::testing::TestWithParam<SteadyCase> {};

// 101 samples evenly spaced over 100 - iqr to 100 + iqr: their median is
// 100 and their interquartile range iqr, so iqr is the spread in percent.
std::vector<double> evenly_spread(double iqr) {
    std::vector<double> samples;
    for (int i = 0; i <= 100; ++i) samples.push_back(100 - iqr + iqr * i / 50.0);
    return samples;
}

TEST_P(Steadiness, TellsSpreadAndClusteredSamplesFromTightOnes) {
    EXPECT_EQ(unsteady(GetParam().samples), GetParam().unsteady);
}

INSTANTIATE_TEST_SUITE_P(
    Samples, Steadiness,
    ::testing::Values(
        SteadyCase{"Tight", {100, 100.4, 99.8, 100.1, 100.2, 99.9, 100.3, 100, 100.1, 99.7, 100.2, 100, 100.1, 99.9, 100},
                   false},
        // A quiet machine's spread: a few percent.
        SteadyCase{"AFewPercent", {100, 102, 98, 101, 103, 99, 100, 97, 102, 101, 100, 99, 103, 98, 100}, false},
        // One slow sample is the usual noise of a shared machine, not a cluster.
        SteadyCase{"OneOutlier", {100, 100.4, 99.8, 100.1, 100.2, 99.9, 100.3, 100, 100.1, 99.7, 100.2, 100, 100.1, 99.9, 140},
                   false},
        SteadyCase{"Spread", {60, 140, 80, 120, 100, 70, 130, 90, 110, 100, 75, 125, 95, 105, 100}, true},
        // Two speeds, 12 samples at one and 3 at the other: the quartiles
        // both fall in the larger cluster, the gap gives it away.
        SteadyCase{"TwoClusters", {17, 17.1, 16.9, 17, 17.2, 16.8, 17, 17.1, 16.9, 17, 17.1, 17, 22, 22.5, 21.8}, true},
        // Around the threshold of 10%: a rule judged on another measure of
        // spread (half the interquartile range, or the whole range) would
        // get one of these wrong.
        SteadyCase{"SpreadOfNinePercent", evenly_spread(9), false},
        SteadyCase{"SpreadOfElevenPercent", evenly_spread(11), true},
        SteadyCase{"SpreadOfFifteenPercent", evenly_spread(15), true},
        SteadyCase{"SpreadOfNineteenPercent", evenly_spread(19), true},
        SteadyCase{"TwoEvenClusters", {17, 17.1, 16.9, 17, 17.2, 16.8, 17, 17.1, 22, 22.5, 21.8, 22.1, 21.9, 22, 22.2},
                   true}),
    [](const auto& info) { return std::string(info.param.name); });

// Ranked by the minimum, the band takes in what the resamples cannot tell
// apart; the shares add up to 1 and follow how clear the lead is.
TEST(Band, ByTheMinimumAndTheSharesOfTheResamples) {
    const std::vector<double> fast = samples_around(100, 1);
    const std::vector<double> same = samples_around(100.2, 1);
    const std::vector<double> slow = samples_around(130, 1);
    const Band by_min = choose_band({slow, fast, same}, {Statistic::min, 500, 7});
    EXPECT_EQ(by_min.fastest, 1u);
    EXPECT_EQ(by_min.as_fast, (std::vector<bool>{false, true, true}));
    EXPECT_DOUBLE_EQ(by_min.fastest_share[0] + by_min.fastest_share[1] + by_min.fastest_share[2], 1.0);
    EXPECT_EQ(by_min.fastest_share[0], 0);
    const Band by_median = choose_band({slow, fast}, {Statistic::median, 500, 7});
    EXPECT_EQ(by_median.fastest_share, (std::vector<double>{0, 1}));
    // The same samples resampled the same way: the same shares.
    EXPECT_EQ(choose_band({fast, same}, {Statistic::median, 300, 4}).fastest_share,
              choose_band({fast, same}, {Statistic::median, 300, 4}).fastest_share);
    const Band close = choose_band({fast, same}, {Statistic::median, 2000, 4});
    EXPECT_GT(close.fastest_share[0], 0.2);
    EXPECT_GT(close.fastest_share[1], 0.2);
}

// A fit the counts cannot make says why; costs that no machine has, or
// a poor fit, are not physical and predict no k.
TEST(CostFit, SaysWhatItCannotKnow) {
    // Equal values: every k makes 0 shifts.
    const std::vector<int> equal(3000, 5);
    std::vector<int> ks(64);
    std::iota(ks.begin(), ks.end(), 1);
    const std::vector<SweepPoint> flat = counted_points(equal, ks);
    std::vector<TimeStats> times;
    for (const SweepPoint& p : flat) {
        const double t = 2.0 * static_cast<double>(p.merge_comparisons) + 40.0 * static_cast<double>(p.leaves);
        times.push_back({t, t, t, t});
    }
    const CostFit singular = fit_costs(flat, times);
    EXPECT_EQ(singular.status, CostFit::Status::singular);
    EXPECT_EQ(singular.reason, "every k makes 0 shifts");
    EXPECT_FALSE(singular.has_costs());
    // Times that fall as shifts grow: a negative cost per shift.
    const std::vector<int> values = make_values(Shape::random, 20000, 4);
    const std::vector<SweepPoint> points = counted_points(values, ks);
    std::vector<TimeStats> backwards;
    for (const SweepPoint& p : points) {
        const double t = 2.5 * static_cast<double>(p.merge_comparisons) - 0.7 * static_cast<double>(p.insertion_shifts) +
                         30.0 * static_cast<double>(p.leaves);
        backwards.push_back({t, t, t, t});
    }
    const CostFit negative = fit_costs(points, backwards);
    EXPECT_EQ(negative.status, CostFit::Status::not_physical);
    EXPECT_EQ(negative.reason, "a cost per shift below zero");
    EXPECT_TRUE(negative.has_costs());
    EXPECT_FALSE(negative.fitted());
    EXPECT_NEAR(negative.ns_per_shift, -0.7, 0.01);
    // Noise alone: positive on average, but nothing the counts explain.
    std::mt19937 rng(3);
    std::vector<TimeStats> noise;
    for (std::size_t at = 0; at < points.size(); ++at) {
        const double t = 1e6 + static_cast<double>(rng() % 1000);
        noise.push_back({t, t, t, t});
    }
    const CostFit poor = fit_costs(points, noise);
    EXPECT_EQ(poor.status, CostFit::Status::not_physical);
    EXPECT_NE(poor.reason.find("below 0.8"), std::string::npos) << poor.reason;
    // Said once, with the model and why, and without the costs, which no
    // one should use.
    SetSweep sweep;
    sweep.points = points;
    KernelTimes kt;
    kt.kernel = Kernel::plain;
    kt.fit = poor;
    const std::string text = fit_text(sweep, kt);
    EXPECT_NE(text.find("cost fit (plain): its times follow no cost model: priced by merge comparisons, shifts and "
                        "leaves, the fit is not physical ("),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("below 0.8), so it predicts no k"), std::string::npos) << text;
    EXPECT_EQ(text.find("ns per"), std::string::npos) << text;
}

// Insertion sort of a[p..r] and merge sort above it as the textbook writes
// them, counting every key comparison: the oracle, with the split rule
// spelt out again (the left half takes the extra value of an odd length).
struct Comparisons {
    std::int64_t merge = 0;
    std::int64_t insertion = 0;
};
void textbook_sort(std::vector<int>& a, int p, int r, int k, Comparisons& c) {
    if (r - p + 1 <= std::max(k, 1)) {
        for (int j = p + 1; j <= r; ++j) {
            const int key = a[static_cast<std::size_t>(j)];
            int i = j - 1;
            while (i >= p) {
                ++c.insertion;
                if (!(a[static_cast<std::size_t>(i)] > key)) break;
                a[static_cast<std::size_t>(i + 1)] = a[static_cast<std::size_t>(i)];
                --i;
            }
            a[static_cast<std::size_t>(i + 1)] = key;
        }
        return;
    }
    const int q = p + (r - p) / 2;
    textbook_sort(a, p, q, k, c);
    textbook_sort(a, q + 1, r, k, c);
    std::vector<int> left(a.begin() + p, a.begin() + q + 1);
    std::vector<int> right(a.begin() + q + 1, a.begin() + r + 1);
    std::size_t i = 0;
    std::size_t j = 0;
    for (int out = p; out <= r; ++out) {
        if (i < left.size() && j < right.size()) {
            ++c.merge;
            a[static_cast<std::size_t>(out)] = left[i] < right[j] ? left[i++] : right[j++];
        } else {
            a[static_cast<std::size_t>(out)] = i < left.size() ? left[i++] : right[j++];
        }
    }
}
Comparisons textbook(std::vector<int> a, int k) {
    Comparisons c;
    if (!a.empty()) textbook_sort(a, 0, static_cast<int>(a.size()) - 1, k, c);
    return c;
}

// The worked example: 5 2 9 1 makes 2 insertion comparisons at k 3 (two
// leaves of one shift, both keys moving to the front) and 5 at k 4.
TEST(InsertionComparisons, OfTheWorkedExample) {
    const std::vector<int> values{5, 2, 9, 1};
    const std::pair<int, std::int64_t> rows[] = {{1, 0}, {2, 2}, {3, 2}, {4, 5}, {100, 5}};
    for (const auto& [k, comparisons] : rows) {
        EXPECT_EQ(insertion_comparisons(values, k), comparisons) << "k " << k;
        EXPECT_EQ(textbook(values, k).insertion, comparisons) << "k " << k;
    }
}

// Every row of the worked table: the literal sort's own count, the
// analysis's and each kernel's shifts with the loop ends agree with the
// count made by hand, and so do the levels' and the tally's.
TEST(InsertionComparisons, OfTheWorkedTableOnEveryKernel) {
    for (const test_support::WorkedRow& row : test_support::worked_table()) {
        const std::string what = "row at k " + std::to_string(row.k) + " of " + std::to_string(row.input.size());
        EXPECT_EQ(test_support::reference_sort(row.input, row.k).insertion_comparisons, row.insertion_comparisons) << what;
        EXPECT_EQ(insertion_comparisons(row.input, row.k), row.insertion_comparisons) << what;
        EXPECT_EQ(key_counts_at(tally_split_tree(row.input), row.k).insertion_comparisons, row.insertion_comparisons)
            << what;
        std::int64_t by_levels = 0;
        for (const LevelCounts& level : count_levels(row.input, row.k)) by_levels += level.insertion_comparisons;
        EXPECT_EQ(by_levels, row.insertion_comparisons) << what;
        for (const Kernel kernel : supported_kernels()) {
            std::vector<int> copy = row.input;
            SortOptions options;
            options.kernel = kernel;
            EXPECT_EQ(hybrid_sort(copy, row.k, options).insertion_shifts + insertion_loop_ends(row.input, row.k),
                      row.insertion_comparisons)
                << kernel_name(kernel) << ' ' << what;
        }
    }
}

// On random, repeated, ascending and descending values at many k, the
// count equals the textbook sort's, with the shifts of every kernel.
TEST(InsertionComparisons, EqualTheTextbookSortsOnEveryShapeAndKernel) {
    std::mt19937 rng(11);
    for (const int n : {1, 2, 7, 100, 1000}) {
        std::vector<std::vector<int>> sets(4, std::vector<int>(static_cast<std::size_t>(n)));
        for (int i = 0; i < n; ++i) {
            sets[0][static_cast<std::size_t>(i)] = static_cast<int>(rng());
            sets[1][static_cast<std::size_t>(i)] = static_cast<int>(rng() % 4);
            sets[2][static_cast<std::size_t>(i)] = i;
            sets[3][static_cast<std::size_t>(i)] = n - i;
        }
        for (const std::vector<int>& values : sets) {
            for (const int k : {-3, 1, 2, 3, 5, 8, 16, 33, 64, 1000, std::numeric_limits<int>::max()}) {
                const Comparisons want = textbook(values, k);
                EXPECT_EQ(insertion_comparisons(values, k), want.insertion) << "n " << n << " k " << k;
                EXPECT_EQ(key_counts_at(tally_split_tree(values), k).insertion_comparisons, want.insertion)
                    << "n " << n << " k " << k;
                for (const Kernel kernel : supported_kernels()) {
                    std::vector<int> copy = values;
                    SortOptions options;
                    options.kernel = kernel;
                    const SortCounts counts = hybrid_sort(copy, k, options);
                    EXPECT_EQ(counts.insertion_shifts + insertion_loop_ends(values, k), want.insertion)
                        << kernel_name(kernel) << " n " << n << " k " << k;
                    EXPECT_EQ(counts.merge_comparisons, want.merge);
                }
            }
        }
    }
}

// The mean and variance of the insertion comparisons, and of the key
// comparisons in all, against every order of n distinct values for n up to
// 8 and every k: the leaf's formulas, their sum over the split tree, and the
// independence of the leaves' and the merges' counts that lets the
// variances add.
TEST(InsertionComparisons, MeansAndVariancesEqualEveryOrdersFromOneToEight) {
    for (int n = 1; n <= 8; ++n) {
        std::vector<int> order(static_cast<std::size_t>(n));
        std::iota(order.begin(), order.end(), 0);
        for (int k = 1; k <= n; ++k) {
            double count = 0, sum = 0, square = 0, total_sum = 0, total_square = 0;
            std::vector<int> perm = order;
            do {
                const Comparisons c = textbook(perm, k);
                const auto i = static_cast<double>(c.insertion);
                const auto t = static_cast<double>(c.insertion + c.merge);
                count += 1;
                sum += i;
                square += i * i;
                total_sum += t;
                total_square += t * t;
            } while (std::next_permutation(perm.begin(), perm.end()));
            const double mean = sum / count;
            const double variance = square / count - mean * mean;
            const double total_variance = total_square / count - (total_sum / count) * (total_sum / count);
            const ExpectedCounts<double> e = expected_comparisons<double>(n, k);
            const ExpectedCounts<double> v = comparison_variances<double>(n, k);
            SCOPED_TRACE("n " + std::to_string(n) + " k " + std::to_string(k));
            EXPECT_NEAR(e.insertion_shifts, mean, 1e-9);
            EXPECT_NEAR(v.insertion_shifts, variance, 1e-9);
            EXPECT_NEAR(e.merge_comparisons + e.insertion_shifts, total_sum / count, 1e-9);
            EXPECT_NEAR(v.merge_comparisons + v.insertion_shifts, total_variance, 1e-9);
            if (k == n) {
                double harmonic = 0;
                for (int m = 1; m <= n; ++m) harmonic += 1.0 / m;
                EXPECT_NEAR(expected_leaf_comparisons<double>(n), n * (n - 1) / 4.0 + n - harmonic, 1e-12);
            }
        }
    }
}

// Synthetic samples of a sweep: per trial, per point, samples around
// time(point), each spread by +-spread of it.
using Samples = std::vector<std::vector<std::vector<double>>>;
Samples synthetic(const std::vector<SweepPoint>& points, int trials, int per_trial, double spread,
                  const std::function<double(const SweepPoint&, int trial)>& time) {
    Samples samples(static_cast<std::size_t>(trials));
    for (int t = 0; t < trials; ++t) {
        for (const SweepPoint& p : points) {
            std::vector<double> mine;
            for (int s = 0; s < per_trial; ++s) {
                const double wobble = per_trial == 1 ? 0 : (2.0 * s / (per_trial - 1) - 1) * spread;
                mine.push_back(time(p, t) * (1 + wobble));
            }
            samples[static_cast<std::size_t>(t)].push_back(mine);
        }
    }
    return samples;
}

std::vector<int> ks_from(int first, int last) {
    std::vector<int> ks(static_cast<std::size_t>(last - first + 1));
    std::iota(ks.begin(), ks.end(), first);
    return ks;
}

// An answer is on the edge only where the sweep could have gone further:
// a table of ranges and of where the times are least.
TEST(Edges, FlagOnlyAnEndTheSweepCouldPassBeyond) {
    const std::vector<int> values = make_values(Shape::random, 1000, 5);
    struct Row {
        int first;
        int last;
        int least_at;  // The k of least time; the time grows with the distance from it.
        Edge fastest;
        Edge band;
    };
    const Row rows[] = {
        {1, 20, 20, Edge::last, Edge::last},       // Faster still past 20, maybe.
        {1, 40, 8, Edge::inside, Edge::inside},    // A minimum inside.
        {10, 40, 10, Edge::first, Edge::first},    // Below 10 sorts otherwise.
        {1, 40, 1, Edge::inside, Edge::inside},    // Nothing below k = 1.
        {990, 1000, 1000, Edge::inside, Edge::inside},  // Nothing past n.
        {40, 50, 40, Edge::inside, Edge::inside},       // One group of k (32): nothing compared, no edge.
    };
    for (const Row& row : rows) {
        const std::vector<SweepPoint> points = counted_points(values, ks_from(row.first, row.last));
        const SweepPoint* least = &points.front();
        for (const SweepPoint& p : points) {
            if (p.k == row.least_at) least = &p;
        }
        const Samples samples = synthetic(points, 3, 5, 0.001, [&](const SweepPoint& p, int) {
            return 1e6 * (1 + 0.05 * std::abs(std::log2(static_cast<double>(p.group)) - std::log2(static_cast<double>(least->group))));
        });
        const KernelTimes kt = kernel_times_of(Kernel::plain, 1000, points, samples, {});
        const std::string what = "k " + std::to_string(row.first) + "-" + std::to_string(row.last);
        EXPECT_EQ(kt.fastest_edge, row.fastest) << what;
        EXPECT_EQ(kt.band_edge, row.band) << what;
        EXPECT_EQ(points[kt.fastest].group, least->group) << what;
        SetSweep sweep;
        sweep.n = 1000;
        sweep.points = points;
        const std::string text = edge_text(sweep, kt, {"widen --k", "", "", ""});
        EXPECT_EQ(text.empty(), row.fastest == Edge::inside && row.band == Edge::inside) << what << ": " << text;
        if (!text.empty()) {
            EXPECT_NE(text.find("widen --k"), std::string::npos) << text;
        }
    }
}

// Trials that each see another group fastest, beyond each other's noise,
// disagree, and the band holds both; trials that see the same agree, and so
// do trials whose fastest differ within each other's bands.
// The exercise's (c) as asked: the largest k whose group ran no slower
// than merge sort alone (k = 1) beyond the noise, every k of that group;
// beyond the ks timed when that group is the last one.
TEST(Sizes, TheBreakEvenIsTheLargestKAsFastAsMergeSort) {
    SweepSettings settings;
    settings.ks = {1, 2, 4, 8, 16, 32, 63, 125};
    settings.kernels = {Kernel::plain};
    settings.with_null = false;
    const std::vector<int> values = make_values(Shape::random, 1000, 1);
    const auto row_of = [&](const std::vector<double>& per_k) {
        KernelSamples samples(3, std::vector<std::vector<double>>(settings.ks.size()));
        for (auto& trial : samples) {
            for (std::size_t at = 0; at < per_k.size(); ++at) trial[at] = {per_k[at] * 0.999, per_k[at], per_k[at] * 1.001};
        }
        return size_points(sweep_of_samples(1, values, settings, {samples})).front();
    };
    // Faster than k = 1 up to k 32, as fast at k 63-124 (within the noise), slower at 125.
    SizePoint p = row_of({1000, 800, 600, 500, 600, 800, 1000.5, 1300});
    EXPECT_EQ(p.break_even_k, 124);
    EXPECT_FALSE(p.break_even_beyond);
    p = row_of({1000, 800, 600, 500, 600, 800, 1100, 1300});  // Slower from k 63: the group of 32 ends at 61.
    EXPECT_EQ(p.break_even_k, 61);
    p = row_of({1000, 800, 600, 500, 600, 800, 900, 950});  // Never slower: the last group timed.
    EXPECT_EQ(p.break_even_k, 249);
    EXPECT_TRUE(p.break_even_beyond);
    settings.ks = {2, 4};  // k = 1 not timed: no break-even.
    KernelSamples two(1, std::vector<std::vector<double>>(2, std::vector<double>(3, 1000.0)));
    EXPECT_EQ(size_points(sweep_of_samples(1, values, settings, {two})).front().break_even_k, 0);
}

// How much k matters: the fastest group against merge sort alone, the
// slowest group timed and the reference k, each a ratio of the pooled
// statistics with its interval from the trials paired, or from one trial's
// notches when the trials did not all time both.
TEST(KMatters, RatiosOfTheFastestToMergeSortTheSlowestAndTheReference) {
    SweepSettings settings;
    settings.ks = {1, 2, 4, 8, 16, 32};
    settings.kernels = {Kernel::plain};
    settings.with_null = false;
    const std::vector<int> values = make_values(Shape::random, 1000, 1);
    // Per trial: k 1 1210, k 2 1500 (the slowest), k 8 1000 (the fastest), the rest 1100.
    const auto samples_with = [&](double wobble_of_k1) {
        KernelSamples samples(3, std::vector<std::vector<double>>(settings.ks.size()));
        for (int t = 0; t < 3; ++t) {
            const double w = 1 + wobble_of_k1 * (t - 1);
            samples[t][0] = std::vector<double>(5, 1210.0 * w);
            samples[t][1] = std::vector<double>(5, 1500.0);
            samples[t][2] = samples[t][4] = samples[t][5] = std::vector<double>(5, 1100.0);
            samples[t][3] = std::vector<double>(5, 1000.0);
        }
        return samples;
    };
    settings.reference_k = 16;
    SetSweep sweep = sweep_of_samples(1, values, settings, {samples_with(0)});
    KMatters m = k_matters(sweep, sweep.kernels[0]);
    ASSERT_TRUE(m.merge_sort && m.reference);
    EXPECT_NEAR(m.merge_sort->times, 1.21, 1e-12);
    EXPECT_NEAR(m.merge_sort->half_width, 0, 1e-12);  // The same ratio in every trial.
    EXPECT_TRUE(m.merge_sort->from_trials);
    EXPECT_EQ(m.slowest.group, 2);
    EXPECT_NEAR(m.slowest.times, 1.5, 1e-12);
    EXPECT_EQ(m.reference->group, 16);
    EXPECT_NEAR(m.reference->times, 1.1, 1e-12);
    EXPECT_EQ(k_matters_text(sweep, sweep.kernels[0]),
              "how much k matters (plain): k 8-14 runs 1.21 \u00b1 0.00 times as fast as merge sort alone (k = 1), "
              "1.50 \u00b1 0.00 times as fast as the slowest group timed (k 2) and 1.10 \u00b1 0.00 times as fast as "
              "k = 16 (the reference)");
    // k 1 by 1210 x (0.9, 1, 1.1) over the trials: a t interval of 2 degrees of freedom.
    sweep = sweep_of_samples(1, values, settings, {samples_with(0.1)});
    m = k_matters(sweep, sweep.kernels[0]);
    EXPECT_NEAR(m.merge_sort->half_width, 1.21 * std::expm1(t_975(2) * 0.1 / std::sqrt(3.0) * 1.0), 0.01);
    EXPECT_GT(m.merge_sort->half_width, 0.2);
    // Merge sort alone timed in one trial only: the interval from its notches.
    KernelSamples raced = samples_with(0);
    raced[1][0].clear();
    raced[2][0].clear();
    sweep = sweep_of_samples(1, values, settings, {raced});
    m = k_matters(sweep, sweep.kernels[0]);
    EXPECT_FALSE(m.merge_sort->from_trials);
    EXPECT_NE(k_matters_text(sweep, sweep.kernels[0]).find("(an interval from one trial's spread"), std::string::npos);
    // Merge sort alone the fastest.
    KernelSamples fast_one = samples_with(0);
    for (auto& trial : fast_one) trial[0] = std::vector<double>(5, 900.0);
    sweep = sweep_of_samples(1, values, settings, {fast_one});
    EXPECT_NE(k_matters_text(sweep, sweep.kernels[0]).find("; merge sort alone (k = 1) is the fastest"), std::string::npos)
        << k_matters_text(sweep, sweep.kernels[0]);
    // Past merge sort alone (k 1 not swept), with the reference in the fastest group.
    settings.ks = {8, 16, 32};
    settings.reference_k = 9;
    KernelSamples no_one(3, std::vector<std::vector<double>>(3, std::vector<double>(5, 1000.0)));
    for (auto& trial : no_one) trial[2] = std::vector<double>(5, 1300.0);
    EXPECT_THROW(sweep_of_samples(1, values, settings, {no_one}), std::invalid_argument);  // 9 is not among the ks.
    settings.reference_k = 8;
    sweep = sweep_of_samples(1, values, settings, {no_one});
    EXPECT_EQ(k_matters_text(sweep, sweep.kernels[0]),
              "how much k matters (plain): k 8-14 runs 1.30 \u00b1 0.00 times as fast as the slowest group timed "
              "(k 32-61); merge sort alone (k = 1) was not timed; k = 8 (the reference) is in the fastest group");
}

// A group that wins most trials need not be the pooled samples' fastest:
// the trials' line then says which runs faster pooled, and by how much.
TEST(Trials, TheLineSaysWhyThePooledFastestIsAnother) {
    SweepSettings settings;
    settings.ks = {1, 2, 4, 8, 16, 32};
    settings.kernels = {Kernel::plain};
    settings.with_null = false;
    const std::vector<double> slow(5, 200.0);
    KernelSamples samples(3, std::vector<std::vector<double>>(settings.ks.size(), slow));
    for (int t = 0; t < 3; ++t) {  // k 8: medians 99, 99 and 105, pooled 105; k 16: 100 in each.
        const double middle = t < 2 ? 99.0 : 105.0;
        samples[t][3] = {middle, middle, middle, 120.0, 120.0};
        samples[t][4] = std::vector<double>(5, 100.0);
    }
    const SetSweep sweep = sweep_of_samples(1, make_values(Shape::random, 1000, 1), settings, {samples});
    const std::string text = answers_text(sweep, {});
    EXPECT_NE(text.find("fastest (plain, by the median): k = 16 (100 ns)"), std::string::npos) << text;
    EXPECT_NE(text.find("  trials: k 8 fastest in 2 of 3 trials, k 16 in 1 (pooled over the trials, k 16 runs 5.0% "
                        "faster than k 8: both are in the band)\n"),
              std::string::npos)
        << text;
}

TEST(Trials, DisagreeWhenOnesFastestIsOutsideAnothersBand) {
    const std::vector<int> values = make_values(Shape::random, 1000, 5);
    const std::vector<SweepPoint> points = counted_points(values, ks_from(1, 64));
    const long long a = points[7].group;   // k 8's group.
    const long long b = points[40].group;  // k 41's group.
    ASSERT_NE(a, b);
    const auto two_minds = [&](const SweepPoint& p, int trial) {
        const long long favourite = trial == 2 ? b : a;
        return p.group == favourite ? 0.8e6 : 1e6;
    };
    const KernelTimes split = kernel_times_of(Kernel::plain, 1000, points, synthetic(points, 3, 5, 0.002, two_minds), {});
    EXPECT_TRUE(split.trials_disagree);
    ASSERT_EQ(split.trial_fastest.size(), 3u);
    EXPECT_EQ(points[split.trial_fastest[0]].group, a);
    EXPECT_EQ(points[split.trial_fastest[2]].group, b);
    EXPECT_TRUE(split.as_fast[7] && split.as_fast[40]);
    SetSweep sweep;
    sweep.n = 1000;
    sweep.points = points;
    const std::vector<TrialWins> wins = trial_wins(points, split);
    ASSERT_EQ(wins.size(), 2u);
    EXPECT_EQ(wins[0].trials, 2);
    EXPECT_EQ(points[wins[0].first].group, a);
    EXPECT_EQ(trials_text(sweep, split), ks_text(points, wins[0].first, wins[0].last) + " fastest in 2 of 3 trials, " +
                                             ks_text(points, wins[1].first, wins[1].last) + " in 1");
    EXPECT_NE(disagreement_text(sweep, split).find("disagree"), std::string::npos);

    const auto one_mind = [&](const SweepPoint& p, int) { return p.group == a ? 0.8e6 : 1e6; };
    const KernelTimes agreed = kernel_times_of(Kernel::plain, 1000, points, synthetic(points, 3, 5, 0.002, one_mind), {});
    EXPECT_FALSE(agreed.trials_disagree);
    EXPECT_FALSE(agreed.as_fast[40]);
    EXPECT_EQ(disagreement_text(sweep, agreed), "");
    EXPECT_EQ(trial_wins(points, agreed).size(), 1u);

    // Trials whose fastest groups differ, each inside the other's band (a
    // few hundredths of a percent apart, within the noise), agree.
    const auto close_minds = [&](const SweepPoint& p, int trial) {
        const long long favourite = trial == 2 ? b : a;
        return p.group == favourite ? 0.8e6 : p.group == a || p.group == b ? 0.8003e6 : 1e6;
    };
    const KernelTimes close = kernel_times_of(Kernel::plain, 1000, points, synthetic(points, 3, 5, 0.002, close_minds), {});
    ASSERT_EQ(close.trial_fastest.size(), 3u);
    EXPECT_EQ(points[close.trial_fastest[0]].group, a);
    EXPECT_EQ(points[close.trial_fastest[2]].group, b);
    EXPECT_TRUE(close.as_fast[7] && close.as_fast[40]);
    EXPECT_FALSE(close.trials_disagree);
    EXPECT_EQ(disagreement_text(sweep, close), "");

    // Fastest groups outside each other's bands (past band_floor, beyond
    // the noise) disagree only past trials_equivalence.
    for (const auto& [apart, disagree] : {std::pair{1.015, false}, std::pair{1.03, true}}) {
        const auto minds = [&, apart = apart](const SweepPoint& p, int trial) {
            const long long favourite = trial == 2 ? b : a;
            return p.group == favourite ? 0.8e6 : p.group == a || p.group == b ? 0.8e6 * apart : 1e6;
        };
        const KernelTimes kt = kernel_times_of(Kernel::plain, 1000, points, synthetic(points, 3, 5, 0.002, minds), {});
        ASSERT_EQ(points[kt.trial_fastest[2]].group, b) << apart;
        EXPECT_EQ(kt.trials_disagree, disagree) << apart;
        EXPECT_EQ(disagreement_text(sweep, kt).empty(), !disagree) << apart;
    }
}

// A fit whose fastest k lies outside the measured band, and whose time at
// the measured fastest is beyond its noise, disagrees and names both; a
// fit of the times its own costs make is fitted.
TEST(CostFit, DisagreesWithAMeasurementItCannotExplain) {
    const std::vector<int> values = make_values(Shape::random, 20000, 4);
    const std::vector<SweepPoint> points = counted_points(values, ks_from(1, 128));
    const auto model = [](const SweepPoint& p) {
        return 2.5 * static_cast<double>(p.merge_comparisons) + 0.7 * static_cast<double>(p.insertion_shifts) +
               30.0 * static_cast<double>(p.leaves);
    };
    const KernelTimes agrees = kernel_times_of(
        Kernel::plain, 20000, points, synthetic(points, 3, 5, 0.002, [&](const SweepPoint& p, int) { return model(p); }), {});
    EXPECT_EQ(agrees.fit.status, CostFit::Status::fitted) << agrees.fit.reason;
    // One group far from the model's best runs 10% faster than the model's best.
    double best = model(points.front());
    for (const SweepPoint& p : points) best = std::min(best, model(p));
    const std::size_t odd_at = 100;
    const long long odd = points[odd_at].group;
    const KernelTimes disagrees = kernel_times_of(
        Kernel::plain, 20000, points,
        synthetic(points, 3, 5, 0.002, [&](const SweepPoint& p, int) { return p.group == odd ? 0.9 * best : model(p); }),
        {});
    ASSERT_EQ(points[disagrees.fastest].group, odd);
    ASSERT_EQ(disagrees.fit.status, CostFit::Status::disagrees) << disagrees.fit.reason;
    EXPECT_NE(disagrees.fit.reason.find("measured fastest k = " + std::to_string(points[disagrees.fastest].k)),
              std::string::npos)
        << disagrees.fit.reason;
    EXPECT_NE(disagrees.fit.reason.find(" puts the fastest at k = "), std::string::npos) << disagrees.fit.reason;
    EXPECT_NE(disagrees.fit.reason.find("; it misses most at k = "), std::string::npos) << disagrees.fit.reason;
    EXPECT_FALSE(disagrees.fit.fitted());
    EXPECT_TRUE(disagrees.fit.has_costs());
    EXPECT_EQ(std::string(fit_status_name(disagrees.fit.status)), "disagrees");
    // A group beside the model's best 5% faster: the fit's own fastest lies
    // outside the band, yet was measured within 10% of the fastest, a miss
    // within the margin: fitted, not a disagreement.
    std::size_t best_at = 0;
    for (std::size_t at = 0; at < points.size(); ++at) {
        if (model(points[at]) < model(points[best_at])) best_at = at;
    }
    std::size_t near_at = best_at;
    while (near_at + 1 < points.size() && points[near_at].group == points[best_at].group) ++near_at;
    ASSERT_LT(model(points[near_at]), 1.03 * best);
    const long long near = points[near_at].group;
    const KernelTimes within = kernel_times_of(
        Kernel::plain, 20000, points,
        synthetic(points, 3, 5, 0.002, [&](const SweepPoint& p, int) { return p.group == near ? 0.95 * best : model(p); }),
        {});
    ASSERT_EQ(points[within.fastest].group, near);
    ASSERT_TRUE(within.fit.has_costs());
    EXPECT_FALSE(within.as_fast[within.fit.predicted_fastest]);
    EXPECT_EQ(within.fit.status, CostFit::Status::fitted) << within.fit.reason;
    // The groups from the tenth on 50% slower than the model: a fit of the
    // three costs follows the rise in part and misses the fastest by 13%;
    // the reason names the group it misses most, with both times.
    std::vector<long long> groups;
    for (const SweepPoint& p : points) {
        if (groups.empty() || groups.back() != p.group) groups.push_back(p.group);
    }
    const auto stepped = [&](const SweepPoint& p, int) {
        const auto at = std::find(groups.begin(), groups.end(), p.group) - groups.begin();
        return model(p) * (at >= 9 ? 1.5 : 1.0);
    };
    const KernelTimes step = kernel_times_of(Kernel::plain, 20000, points, synthetic(points, 3, 5, 0.002, stepped), {});
    ASSERT_EQ(step.fit.status, CostFit::Status::disagrees) << step.fit.reason;
    EXPECT_NE(step.fit.reason.find("the fit gives "), std::string::npos) << step.fit.reason;
    EXPECT_NE(step.fit.reason.find(" measured (14%)"), std::string::npos) << step.fit.reason;
}

// The warning of unsteady ks stays one short line however many ranges
// there are, and advises only what is not empty.
TEST(Warnings, UnsteadyKsInOneShortLine) {
    const std::vector<int> values = make_values(Shape::random, 5000, 5);
    const std::vector<SweepPoint> points = counted_points(values, ks_from(1, 1536));
    KernelTimes kt;
    kt.kernel = Kernel::plain;
    kt.samples.resize(1);
    for (std::size_t at = 0; at < points.size(); ++at) {
        const bool shaky = at % 3 != 0;
        kt.unsteady.push_back(shaky);
        kt.ns.push_back({1e6, 0.9e6, 0.95e6, at == 100 ? 1.4e6 : 1.05e6});
        // Quartiles 45% of the median apart at k = 101, 20% at the other shaky ks.
        kt.samples[0].push_back(at == 100 ? std::vector<double>{0.7e6, 0.8e6, 1e6, 1.25e6, 1.3e6}
                                : shaky   ? std::vector<double>{0.85e6, 0.9e6, 1e6, 1.1e6, 1.15e6}
                                          : std::vector<double>(5, 1e6));
    }
    SetSweep sweep;
    sweep.points = points;
    const std::string all = unsteady_text(sweep, kt, {"widen --k", "rank by --statistic min", "take more samples (--repeat)",
                                                      "pin to a core (taskset -c 1)"});
    EXPECT_LE(all.size(), 200u) << all;
    EXPECT_EQ(all, "1024 of 1536 ks unsteady (k 2-3, 5-6, 8-9 and 509 more ranges); worst k = 101, quartiles 45% of "
                   "the median apart; rank by --statistic min, take more samples (--repeat) or pin to a core (taskset -c 1)");
    const std::string pinned = unsteady_text(sweep, kt, {"widen --k", "", "", "pin to a core"});
    EXPECT_NE(pinned.find("apart; pin to a core"), std::string::npos) << pinned;
    EXPECT_EQ(pinned.find("statistic"), std::string::npos) << pinned;
    const std::string none = unsteady_text(sweep, kt, {});
    EXPECT_TRUE(none.ends_with("of the median apart")) << none;
    kt.unsteady.assign(points.size(), false);
    EXPECT_EQ(unsteady_text(sweep, kt, {}), "");
}

// The warning names the rule that fired: quartiles far apart, or samples
// in two clusters (a machine that ran at two speeds) whose quartiles are
// close.
TEST(Warnings, UnsteadyKsNameTheRuleThatFired) {
    const std::vector<int> values = make_values(Shape::random, 1000, 5);
    const std::vector<SweepPoint> points = counted_points(values, ks_from(1, 8));
    std::vector<double> two_speeds(16, 6.85e6);
    two_speeds.insert(two_speeds.end(), 4, 8.7e6);
    ASSERT_EQ(unsteadiness(two_speeds)->rule, Unsteadiness::Rule::clusters);
    EXPECT_LT(unsteadiness(two_speeds)->spread, unsteady_spread);
    EXPECT_FALSE(unsteadiness(std::vector<double>(20, 6.85e6)));
    KernelTimes kt;
    kt.samples.assign(1, std::vector<std::vector<double>>(points.size(), std::vector<double>(20, 6.85e6)));
    kt.unsteady.assign(points.size(), false);
    kt.samples[0][3] = two_speeds;
    kt.unsteady[3] = true;
    kt.ns.assign(points.size(), time_stats(std::vector<double>(20, 6.85e6)));
    SetSweep sweep;
    sweep.points = points;
    EXPECT_EQ(unsteady_text(sweep, kt, {}),
              "1 of 8 ks unsteady (k 4); k = 4 ran at two speeds: its samples split between 6.85 ms and 8.70 ms");
    kt.samples[0][5] = {0.7e6, 0.8e6, 1e6, 1.25e6, 1.3e6};
    kt.unsteady[5] = true;
    EXPECT_EQ(unsteady_text(sweep, kt, {}),
              "2 of 8 ks unsteady (k 4, 6); worst k = 6, quartiles 45% of the median apart; k = 4 ran at two speeds: "
              "its samples split between 6.85 ms and 8.70 ms");
}

// The least work and the fewest key comparisons over every k equal the
// best of sorting at each k from 1 to n.
TEST(EveryK, EqualsTheBestOfSortingAtEachK) {
    ShapeParams params;
    params.distinct = 5;
    for (const Shape shape : {Shape::random, Shape::nearly_sorted, Shape::few_distinct, Shape::ascending}) {
        const std::vector<int> values = make_values(shape, 700, 3, params);
        const BestOverEveryK best = best_over_every_k(tally_split_tree(values));
        int least_k = 0;
        std::int64_t least = 0;
        int fewest_k = 0;
        std::int64_t fewest = 0;
        for (int k = 1; k <= 700; ++k) {
            const ReferenceResult r = reference_sort(values, k);
            if (least_k == 0 || r.m_cmp + r.i_cmp < least) least_k = k, least = r.m_cmp + r.i_cmp;
            if (fewest_k == 0 || r.m_cmp + r.insertion_comparisons < fewest) {
                fewest_k = k, fewest = r.m_cmp + r.insertion_comparisons;
            }
        }
        EXPECT_EQ(best.least_work, least) << shape_name(shape);
        EXPECT_EQ(best.least_work_k, least_k) << shape_name(shape);
        EXPECT_EQ(best.fewest_comparisons, fewest) << shape_name(shape);
        EXPECT_EQ(best.fewest_comparisons_k, fewest_k) << shape_name(shape);
    }
    // 1 0 ties: one merge comparison at k 1, one shift (and one comparison)
    // at k 2; the smaller k is the answer.
    const BestOverEveryK tie = best_over_every_k(tally_split_tree(std::vector<int>{1, 0}));
    EXPECT_EQ(tie.least_work_k, 1);
    EXPECT_EQ(tie.least_work, 1);
    EXPECT_EQ(tie.fewest_comparisons_k, 1);
}

// The exact counts, untimed, equal the reference sort's at each k asked
// (merge comparisons, shifts and insertion comparisons), in the order asked,
// and by default at the smallest k of every group, on every shape.
TEST(ExactCounts, EqualTheCountedSortAtEveryKAskedAndEveryGroup) {
    ShapeParams params;
    params.distinct = 4;
    params.run_length = 9;
    for (const Shape shape : all_shapes) {
        for (const long long n : {0LL, 1LL, 2LL, 5LL, 64LL, 1001LL}) {
            const std::vector<int> values = make_values(shape, n, 7, params);
            std::vector<int> asked{static_cast<int>(n) + 3, 1, 2};
            for (int k = 3; k <= n; k += 1 + static_cast<int>(n / 40)) asked.push_back(k);
            for (const std::vector<int>& ks : {asked, std::vector<int>{}}) {
                const ExactCounts counts = exact_counts(values, ks);
                const std::vector<int> expected_ks = ks.empty() ? every_group_k(n) : ks;
                ASSERT_EQ(counts.at.size(), expected_ks.size());
                for (std::size_t at = 0; at < expected_ks.size(); ++at) {
                    const int k = expected_ks[at];
                    const ReferenceResult r = reference_sort(values, k);
                    const CountsAtK& c = counts.at[at];
                    ASSERT_EQ(c.k, k);
                    EXPECT_EQ(c.group, split_groups(n, {k}).front());
                    EXPECT_EQ(c.counts.merge_comparisons, r.m_cmp) << shape_name(shape) << " n " << n << " k " << k;
                    EXPECT_EQ(c.counts.insertion_shifts, r.i_cmp) << shape_name(shape) << " n " << n << " k " << k;
                    EXPECT_EQ(c.counts.insertion_comparisons, r.insertion_comparisons)
                        << shape_name(shape) << " n " << n << " k " << k;
                }
                EXPECT_EQ(counts.best.least_work_k, best_over_every_k(tally_split_tree(values)).least_work_k);
            }
        }
    }
    EXPECT_THROW(exact_counts(std::vector<int>{1, 2}, {0}), std::invalid_argument);
}

// every_group_k holds one k per distinct split tree from 1 to n, each the
// smallest k of its group: every k from 1 to n shares its group (and its
// counts) with the largest of them not above it, and no two of them share one.
TEST(ExactCounts, EveryGroupKIsTheSmallestKOfEachSplitTree) {
    for (const long long n : {1LL, 2LL, 3LL, 7LL, 100LL, 1000LL, 4099LL}) {
        const std::vector<int> ks = every_group_k(n);
        std::vector<int> all(static_cast<std::size_t>(n));
        std::iota(all.begin(), all.end(), 1);
        const std::vector<long long> groups = split_groups(n, all);
        const std::vector<long long> own = split_groups(n, ks);
        EXPECT_EQ(ks.front(), 1);
        EXPECT_EQ(ks.back(), n);
        EXPECT_TRUE(std::adjacent_find(own.begin(), own.end()) == own.end()) << n;
        for (int k = 1; k <= n; ++k) {
            const int smallest = *(std::upper_bound(ks.begin(), ks.end(), k) - 1);
            EXPECT_EQ(groups[static_cast<std::size_t>(k - 1)], groups[static_cast<std::size_t>(smallest - 1)])
                << "n " << n << " k " << k;
            // Its group's last k: the largest k of the same group (n for the group of n).
            const long long last = group_last_k(n, groups[static_cast<std::size_t>(k - 1)]);
            EXPECT_TRUE(last == n || groups[static_cast<std::size_t>(last)] != groups[static_cast<std::size_t>(k - 1)])
                << "n " << n << " k " << k;
            EXPECT_EQ(groups[static_cast<std::size_t>(last - 1)], groups[static_cast<std::size_t>(k - 1)])
                << "n " << n << " k " << k;
        }
    }
    EXPECT_EQ(every_group_k(100), (std::vector<int>{1, 2, 3, 4, 6, 7, 12, 13, 25, 50, 100}));
    std::vector<long long> lasts;
    for (const int first : every_group_k(100)) lasts.push_back(group_last_k(100, first));
    EXPECT_EQ(lasts, (std::vector<long long>{1, 2, 3, 5, 6, 11, 12, 24, 49, 99, 100}));
}

// The best and worst cases of the split tree are the fewest and the most
// counts over every order of n distinct values, each count alone and their
// total (the best, or the worst, of every range is met at once), from n = 1
// to 8 at every k.
TEST(Bounds, AreTheFewestAndMostOverEveryOrder) {
    for (int n = 1; n <= 8; ++n) {
        std::vector<int> order(static_cast<std::size_t>(n));
        for (int k = 1; k <= n + 1; ++k) {
            std::iota(order.begin(), order.end(), 0);
            std::int64_t fewest_m = INT64_MAX, most_m = 0, fewest_i = INT64_MAX, most_i = 0, fewest = INT64_MAX, most = 0;
            do {
                const ReferenceResult r = reference_sort(order, k);
                fewest_m = std::min(fewest_m, r.m_cmp);
                most_m = std::max(most_m, r.m_cmp);
                fewest_i = std::min(fewest_i, r.i_cmp);
                most_i = std::max(most_i, r.i_cmp);
                fewest = std::min(fewest, r.m_cmp + r.i_cmp);
                most = std::max(most, r.m_cmp + r.i_cmp);
            } while (std::next_permutation(order.begin(), order.end()));
            const CountBounds b = count_bounds(n, k);
            EXPECT_EQ(b.best_merge_comparisons, fewest_m) << "n " << n << " k " << k;
            EXPECT_EQ(b.worst_merge_comparisons, most_m) << "n " << n << " k " << k;
            EXPECT_EQ(b.best_insertion_shifts, fewest_i) << "n " << n << " k " << k;
            EXPECT_EQ(b.worst_insertion_shifts, most_i) << "n " << n << " k " << k;
            EXPECT_EQ(b.best_total(), fewest) << "n " << n << " k " << k;
            EXPECT_EQ(b.worst_total(), most) << "n " << n << " k " << k;
        }
    }
    // 10^6 values at k 1: every merge at most a + b - 1, at least the shorter run.
    const CountBounds million = count_bounds(1'000'000, 1);
    EXPECT_EQ(million.worst_insertion_shifts, 0);
    EXPECT_LT(million.worst_merge_comparisons, 1'000'000LL * 20);
    EXPECT_EQ(count_bounds(0, 4).worst_total(), 0);
}

// The bounds of a set whose values repeat are the fewest and the most
// counts over every order of those values, by a sort apart: every multiset
// of up to 9 values of three kinds at every k, the worked rows, and one of
// 9 values with a pair; past max_order_bound_work they stay those of n
// distinct values, marked.
TEST(Bounds, OfRepeatedValuesAreThoseOfEveryOrder) {
    const auto check = [](std::vector<int> values) {
        std::sort(values.begin(), values.end());
        const int n = static_cast<int>(values.size());
        std::vector<int> ks;
        for (int k = 1; k <= n; ++k) ks.push_back(k);
        const std::vector<CountBounds> bounds = bounds_of_set(values, ks, true);
        for (std::size_t at = 0; at < ks.size(); ++at) {
            CountBounds seen{INT64_MAX, 0, INT64_MAX, 0, BoundsOf::these_values};
            std::vector<int> order = values;
            do {
                const ReferenceResult r = reference_sort(order, ks[at]);
                seen.best_merge_comparisons = std::min(seen.best_merge_comparisons, r.m_cmp);
                seen.worst_merge_comparisons = std::max(seen.worst_merge_comparisons, r.m_cmp);
                seen.best_insertion_shifts = std::min(seen.best_insertion_shifts, r.i_cmp);
                seen.worst_insertion_shifts = std::max(seen.worst_insertion_shifts, r.i_cmp);
            } while (std::next_permutation(order.begin(), order.end()));
            EXPECT_EQ(bounds[at], seen) << ::testing::PrintToString(values) << " k " << ks[at];
            const CountBounds outer = count_bounds(n, ks[at]);
            EXPECT_GE(bounds[at].best_merge_comparisons, outer.best_merge_comparisons);
            EXPECT_LE(bounds[at].worst_total(), outer.worst_total());
        }
        return bounds;
    };
    EXPECT_EQ(check({5, 5, 5, 5, 5, 1})[5].worst_insertion_shifts, 5);  // Not 15, as for 6 distinct values.
    EXPECT_EQ(check({1, 1, 1, 1, 2, 2, 2, 2})[7].worst_insertion_shifts, 16);  // Not 28.
    for (int n = 1; n <= 9; ++n) {
        for (int zeros = 0; zeros <= n; ++zeros) {
            for (int ones = 0; zeros + ones <= n; ++ones) {
                std::vector<int> values(static_cast<std::size_t>(zeros), 0);
                values.insert(values.end(), static_cast<std::size_t>(ones), 1);
                values.resize(static_cast<std::size_t>(n), 2);
                check(values);
            }
        }
    }
    check({1, 2, 3, 4, 4, 5, 6, 7, 8});
    // Too many orders to walk: the bounds of 30 distinct values, marked.
    std::vector<int> many(30);
    std::iota(many.begin(), many.end(), 0);
    many[1] = 0;
    EXPECT_EQ(bounds_over_orders(many, {4}), std::nullopt);
    CountBounds marked = count_bounds(30, 4);
    marked.of = BoundsOf::distinct_only;
    EXPECT_EQ(bounds_of_set(many, {4}, true), std::vector<CountBounds>{marked});
    EXPECT_EQ(bounds_of_set(many, {4}, false), std::vector<CountBounds>{count_bounds(30, 4)});
    EXPECT_EQ(distinct_orders(std::vector<int>{1, 1, 2, 2, 2}, 100), 10);
    EXPECT_EQ(distinct_orders(std::vector<int>{1, 1, 2, 2, 2}, 9), std::nullopt);
    EXPECT_EQ(distinct_orders(std::vector<int>{1, 1, 2, 2, 2}, 4), std::nullopt);  // More values than the limit.
    EXPECT_EQ(distinct_orders(std::vector<int>(1000, 7), 10), 1);
    const std::vector<CountBounds> equal = bounds_of_set(std::vector<int>(100000, 7), {1, 64}, true);
    EXPECT_EQ(equal[1].of, BoundsOf::these_values);
    EXPECT_EQ(equal[1].worst_insertion_shifts, 0);  // Equal values never shift.
}

// c lg n fits a k that grows as lg n (R² 1 for k = 3 lg n exactly), not
// one that stays flat or falls, and the text says which, per series.
TEST(Sizes, TheLgNReferenceIsFittedWhereItFitsAndTheTextSaysHowWell) {
    const auto points_of = [](const std::function<int(long long)>& k) {
        std::vector<SizePoint> points;
        for (const long long n : {100LL, 1000LL, 10000LL, 100000LL}) {
            SizePoint p;
            p.n = n;
            p.kernel = Kernel::plain;
            p.least_work_k = n == 1000 ? 5 : 4;
            p.fastest_k = k(n);
            p.band_to = k(n) + 10;
            p.break_even_k = 10 * k(n);
            p.break_even_beyond = n == 100000;
            points.push_back(p);
        }
        return points;
    };
    const std::vector<SizePoint> growing =
        points_of([](long long n) { return static_cast<int>(std::lround(3 * std::log2(static_cast<double>(n)))); });
    const LgNFit exact = fit_lg_n(growing, Kernel::plain, SizeSeries::fastest);
    EXPECT_NEAR(exact.c, 3, 0.02);  // The ks are 3 lg n rounded.
    EXPECT_GT(exact.r_squared, 0.99);
    EXPECT_TRUE(exact.fits());
    EXPECT_FALSE(fit_lg_n(growing, Kernel::plain, SizeSeries::least_work).fits());
    const std::vector<SizePoint> falling = points_of([](long long n) { return n == 100 ? 60 : n == 1000 ? 40 : 30; });
    EXPECT_LT(fit_lg_n(falling, Kernel::plain, SizeSeries::fastest).r_squared, 0);
    const std::string text = sizes_text(growing);
    EXPECT_NE(text.find("least work: k between 4 and 5 from n = 100 to 100000; c lg n does not fit it (R\u00b2 "),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("fastest (plain): k between 20 and 50 from n = 100 to 100000; c lg n fits it with R\u00b2 1.00 "
                        "(c = 3)"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("largest k as fast as the fastest within noise (plain): k between 30 and 60"), std::string::npos)
        << text;
    EXPECT_NE(text.find("largest k no slower than merge sort alone (k = 1) within noise (plain), the exercise's (c) "
                        "measured: k between 200 and 500 from n = 100 to 100000; c lg n fits it with R\u00b2 1.00 "
                        "(c = 30); at n = 100000 it may lie beyond the ks timed; the theory's answer"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("the theory's answer: \u0398(lg n)"), std::string::npos);
    EXPECT_TRUE(std::isnan(fit_lg_n({growing.front()}, Kernel::plain, SizeSeries::fastest).r_squared));
}

// The steps of the sort, replayed, are the sort: on a table of small sets
// of every shape and every k, the writes replayed give the sorted values,
// the last step's counts are the reference sort's, there is a shift event
// per shift and a compare event per merge comparison, the running counts
// never fall, each merge's copy places what its comparisons left, and each
// insertion sort leaves its range sorted.
TEST(Steps, ReplayedAreTheSortWithItsCounts) {
    ShapeParams params;
    params.distinct = 3;
    params.run_length = 5;
    for (const Shape shape : all_shapes) {
        for (const long long n : {0LL, 1LL, 2LL, 7LL, 16LL, 64LL}) {
            const std::vector<int> values = make_values(shape, n, 11, params);
            for (int k = 1; k <= n + 1; k += n > 16 ? 7 : 1) {
                const SortSteps traced = sort_steps(values, k);
                const ReferenceResult r = reference_sort(values, k);
                std::vector<int> a = values;
                std::int64_t shifts = 0, compares = 0, stops = 0, last_m = 0, last_i = 0;
                for (std::size_t at = 0; at < traced.steps.size(); ++at) {
                    const SortStep& step = traced.steps[at];
                    for (const auto& [index, value] : step.writes) a[static_cast<std::size_t>(index)] = value;
                    shifts += step.kind == SortStep::Kind::shift;
                    compares += step.kind == SortStep::Kind::compare;
                    stops += step.kind == SortStep::Kind::stop;
                    ASSERT_GE(step.merge_comparisons, last_m);
                    ASSERT_GE(step.insertion_shifts, last_i);
                    last_m = step.merge_comparisons;
                    last_i = step.insertion_shifts;
                    const bool range_done = at + 1 == traced.steps.size() ||
                                            traced.steps[at + 1].kind == SortStep::Kind::leaf ||
                                            traced.steps[at + 1].kind == SortStep::Kind::split ||
                                            traced.steps[at + 1].kind == SortStep::Kind::merge;
                    if (range_done && step.kind != SortStep::Kind::split) {
                        EXPECT_TRUE(std::is_sorted(a.begin() + step.p, a.begin() + step.r + 1))
                            << shape_name(shape) << " n " << n << " k " << k << " step " << at + 1;
                    }
                }
                const std::string where = std::string(shape_name(shape)) + " n " + std::to_string(n) + " k " +
                                          std::to_string(k);
                EXPECT_EQ(a, r.sorted) << where;
                EXPECT_EQ(traced.sorted, r.sorted) << where;
                EXPECT_EQ(shifts, r.i_cmp) << where;
                EXPECT_EQ(compares, r.m_cmp) << where;
                EXPECT_EQ(shifts + stops, r.insertion_comparisons) << where;
                if (!traced.steps.empty()) {
                    EXPECT_EQ(traced.steps.back().merge_comparisons, r.m_cmp) << where;
                    EXPECT_EQ(traced.steps.back().insertion_shifts, r.i_cmp) << where;
                    EXPECT_EQ(traced.steps.back().insertion_comparisons, r.insertion_comparisons) << where;
                }
            }
        }
    }
}

}  // namespace

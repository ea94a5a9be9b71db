#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <numeric>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Chart.h"
#include "Duration.h"
#include "Shapes.h"
#include "Func.h"
#include "KSweep.h"
#include "Levels.h"
#include "Options.h"
#include "OutputFile.h"
#include "ReferenceSort.h"
#include "Sweep.h"
#include "TestSupport.h"

using namespace setsort;

namespace {

using test_support::read_file;
using test_support::run_in;
using test_support::TempDir;
using test_support::write_file;

struct RangeCase {
    const char* text;
    std::optional<KRange> range;
};

void PrintTo(const RangeCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class KRanges : public ::testing::TestWithParam<RangeCase> {};

TEST_P(KRanges, ParseAsExpected) { EXPECT_EQ(parse_k_range(GetParam().text), GetParam().range); }

INSTANTIATE_TEST_SUITE_P(Table, KRanges,
                         ::testing::Values(RangeCase{"1:10", KRange{1, 10, 1}},
                                           RangeCase{"2:20:3", KRange{2, 20, 3}},
                                           RangeCase{"5:5", KRange{5, 5, 1}},
                                           RangeCase{"1:2147483647:1000000", KRange{1, 2147483647, 1000000}},
                                           RangeCase{"", std::nullopt}, RangeCase{"7", KRange{7, 7, 1}}, RangeCase{"0", std::nullopt},
                                           RangeCase{"0:5", std::nullopt}, RangeCase{"-1:5", std::nullopt},
                                           RangeCase{"5:1", std::nullopt}, RangeCase{"1:5:0", std::nullopt},
                                           RangeCase{"1:5:", std::nullopt}, RangeCase{"a:b", std::nullopt},
                                           RangeCase{"1:5:2:3", std::nullopt},
                                           RangeCase{"1:99999999999", std::nullopt},
                                           RangeCase{" 1:5", std::nullopt}));

struct CommandCase {
    const char* name;
    std::vector<std::string> args;
    ParsedCommandLine::Action action;
    std::string error;  // The usage error's message, for usage_error.
};

void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

class CommandLines : public ::testing::TestWithParam<CommandCase> {};

TEST_P(CommandLines, GiveTheActionAndMessage) {
    const ParsedCommandLine parsed = parse_command_line(GetParam().args);
    EXPECT_EQ(parsed.action, GetParam().action) << parsed.error;
    EXPECT_EQ(parsed.error, GetParam().error);
}

using Action = ParsedCommandLine::Action;
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLines,
    ::testing::Values(
        CommandCase{"Nothing", {}, Action::run, ""},
        CommandCase{"FileAndOptions", {"--csv", "sets.txt", "--k", "1:8", "--repeat", "3"}, Action::run, ""},
        CommandCase{"Generated", {"--random", "100", "--seed", "9", "--svg", "out.svg"}, Action::run, ""},
        CommandCase{"EqualsForm", {"--k=1:5", "--random=10"}, Action::run, ""},
        CommandCase{"DashDashFile", {"--", "--odd-name"}, Action::run, ""},
        CommandCase{"Help", {"--csv", "--help"}, Action::help, ""},
        CommandCase{"ShortHelp", {"-h"}, Action::help, ""},
        CommandCase{"Version", {"--version"}, Action::version, ""},
        CommandCase{"UnknownOption", {"--fast"}, Action::usage_error, "unknown option '--fast'"},
        CommandCase{"UnknownWithValue", {"--fast=1"}, Action::usage_error, "unknown option '--fast'"},
        CommandCase{"ShortUnknown", {"-x"}, Action::usage_error, "unknown option '-x'"},
        CommandCase{"AmbiguousPrefix", {"--s", "x"}, Action::usage_error, "option '--s' is ambiguous"},
        CommandCase{"ValueForFlag", {"--csv=yes"}, Action::usage_error, "option '--csv' takes no value"},
        CommandCase{"MalformedRange", {"--k", "9:1"}, Action::usage_error,
                    "--k takes values k >= 1 and ranges FROM:TO[:STEP] with 1 <= FROM <= TO and STEP >= 1, "
                    "separated by commas, or 'own', not '9:1'"},
        CommandCase{"KList", {"--k", "1:16,32,64:128:16"}, Action::run, ""},
        CommandCase{"KSingleValues", {"--k", "5,32"}, Action::run, ""},
        CommandCase{"KListWithABadPiece", {"--k", "5,,32"}, Action::usage_error,
                    "--k takes values k >= 1 and ranges FROM:TO[:STEP] with 1 <= FROM <= TO and STEP >= 1, "
                    "separated by commas, or 'own', not '5,,32'"},
        CommandCase{"KOwn", {"--k", "own", "sets.txt"}, Action::run, ""},
        CommandCase{"KOwnWithGeneratedData", {"--k", "own", "--random", "10"}, Action::usage_error,
                    "--k own takes each set's k from FILE, so it goes without --random"},
        CommandCase{"KernelList", {"--kernel", "plain,literal"}, Action::run, ""},
        CommandCase{"KernelAll", {"--kernel", "all"}, Action::run, ""},
        CommandCase{"KernelUnknown", {"--kernel", "plain,turbo"}, Action::usage_error,
                    "--kernel takes " + sort_kernel::supported_names() +
                        " (the kernels this CPU runs), separated by commas, or all; not 'plain,turbo'"},
        CommandCase{"DistinctWithoutFewDistinct", {"--random", "10", "--distinct", "4"}, Action::usage_error,
                    "--distinct goes with --few-distinct (or --shape few-distinct)"},
        CommandCase{"DistinctWithItsShape", {"--sizes", "4:8", "--shape", "few-distinct", "--distinct", "4"},
                    Action::run, ""},
        CommandCase{"SwappedWithoutNearlySorted", {"--sizes", "4:8", "--swapped", "3"}, Action::usage_error,
                    "--swapped goes with --nearly-sorted (or --shape nearly-sorted)"},
        CommandCase{"RunLengthWithoutSawtooth", {"sets.txt", "--run-length", "3"}, Action::usage_error,
                    "--run-length goes with --sawtooth (or --shape sawtooth)"},
        CommandCase{"SeedWithAFile", {"--seed", "3", "sets.txt"}, Action::usage_error,
                    "--seed goes with --random, --few-distinct or --nearly-sorted (or their --shape)"},
        CommandCase{"SeedWithSizes", {"--sizes", "4:8", "--seed", "3"}, Action::run, ""},
        CommandCase{"SetWithGeneratedData", {"--set", "2", "--ascending", "10"}, Action::usage_error,
                    "--set N picks a set of FILE, so it goes without --ascending"},
        CommandCase{"SvgToStandardOutput", {"--svg", "-", "sets.txt"}, Action::run, ""},
        CommandCase{"LevelsAtOneK", {"--levels", "--k", "5", "sets.txt"}, Action::run, ""},
        CommandCase{"LevelsOverARange", {"--levels", "--k", "1:5"}, Action::usage_error,
                    "--levels takes one k: --k K, or --k own"},
        CommandCase{"LevelsWithoutK", {"--levels"}, Action::usage_error, "--levels takes one k: --k K, or --k own"},
        CommandCase{"TreeWithSizes", {"--tree", "t.svg", "--k", "4", "--sizes", "8:16"}, Action::usage_error,
                    "--tree looks at one set, so it goes without --sizes"},
        CommandCase{"SvgToStandardOutputWithCsv", {"--svg", "-", "--csv"}, Action::usage_error,
                    "--svg - and --csv both write to standard output"},
        CommandCase{"RangeMissing", {"--k"}, Action::usage_error, "option '--k' needs a value"},
        CommandCase{"TooManyK", {"--k", "1:200000"}, Action::usage_error,
                    "--k visits 200000 values of k; at most 100000 are allowed"},
        CommandCase{"NZero", {"--random", "0"}, Action::usage_error,
                    "--random takes N from 1 to 50000000, not '0'"},
        CommandCase{"NTooLarge", {"--ascending", "50000001"}, Action::usage_error,
                    "--ascending takes N from 1 to 50000000, not '50000001'"},
        CommandCase{"NNotANumber", {"--descending", "ten"}, Action::usage_error,
                    "--descending takes N from 1 to 50000000, not 'ten'"},
        CommandCase{"TwoGenerators", {"--random", "5", "--ascending", "5"}, Action::usage_error,
                    "only one generated set at a time"},
        CommandCase{"FileWithGenerator", {"--random", "5", "sets.txt"}, Action::usage_error,
                    "FILE cannot be given with generated data"},
        CommandCase{"TwoFiles", {"a.txt", "b.txt"}, Action::usage_error, "unexpected operand 'b.txt'"},
        CommandCase{"BadSeed", {"--seed", "-1"}, Action::usage_error,
                    "--seed takes a number from 0 to 4294967295, not '-1'"},
        CommandCase{"BadRepeat", {"--repeat", "0"}, Action::usage_error,
                    "--repeat takes a number from 1 to 1000, not '0'"},
        CommandCase{"BadThreads", {"--threads", "0"}, Action::usage_error,
                    "--threads takes a number from 1 to 1024, not '0'"},
        CommandCase{"SvgWithoutFile", {"--svg"}, Action::usage_error, "option '--svg' needs a value"},
        CommandCase{"SvgEmpty", {"--svg="}, Action::usage_error, "--svg needs a FILE"},
        CommandCase{"ShapeWithoutSizes", {"--shape", "random"}, Action::usage_error, "--shape goes with --sizes"},
        CommandCase{"UnknownShape", {"--sizes", "16:64", "--shape", "zigzag"}, Action::usage_error,
                    "--shape takes random, ascending, descending, few-distinct, nearly-sorted, organ-pipe or "
                    "sawtooth, not 'zigzag'"},
        CommandCase{"SizesWithGenerator", {"--sizes", "16:64", "--random", "5"}, Action::usage_error,
                    "--sizes takes its data from --shape, not from a generated set"},
        CommandCase{"BadSizes", {"--sizes", "64:16"}, Action::usage_error,
                    "--sizes takes FROM:TO[:D] with 1 <= FROM <= TO <= 50000000 and 1 <= D <= 100, not '64:16'"},
        CommandCase{"BadSwapped", {"--nearly-sorted", "10", "--swapped", "101"}, Action::usage_error,
                    "--swapped takes a percentage from 0 to 100, not '101'"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CommandLine, ReadsTheValues) {
    const ParsedCommandLine parsed = parse_command_line(
        {"--k", "2:10:4", "--random", "77", "--seed", "5", "--csv", "--repeat", "2", "--threads=2"});
    ASSERT_EQ(parsed.action, Action::run) << parsed.error;
    EXPECT_EQ(parsed.sweep.k_pieces, (std::vector<KRange>{{2, 10, 4}}));
    EXPECT_EQ(parsed.sweep.kernels, (std::vector<sort_kernel::Path>{sort_kernel::active_kernel().path}));
    EXPECT_EQ(parsed.sweep.shape, Shape::random);
    EXPECT_EQ(parsed.sweep.generated_n, 77);
    EXPECT_EQ(parsed.sweep.seed, 5u);
    EXPECT_TRUE(parsed.sweep.csv);
    EXPECT_EQ(parsed.sweep.repeat, 2);
    EXPECT_EQ(parsed.sweep.threads, 2);
}

TEST(CommandLine, SizesDefaultToRandomData) {
    const ParsedCommandLine parsed = parse_command_line({"--sizes", "16:1024"});
    ASSERT_EQ(parsed.action, Action::run) << parsed.error;
    EXPECT_EQ(parsed.sweep.sizes, (SizeRange{16, 1024, 0}));
    EXPECT_EQ(parsed.sweep.shape, Shape::random);
}

TEST(Sweep, DefaultRangeStopsAtNOr128) {
    EXPECT_EQ(default_k_range(5), (KRange{1, 5, 1}));
    EXPECT_EQ(default_k_range(1000), (KRange{1, 128, 1}));
    EXPECT_EQ(default_k_range(1), (KRange{1, 1, 1}));
}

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

// A random set lies within 4 sd of the expectation at every k; an ascending
// one is far from random; repeated values make no claim.
TEST(Spread, TellsARandomSetFromOthers) {
    const auto line = [](std::vector<std::string> args) {
        std::ostringstream out;
        std::ostringstream err;
        args.insert(args.end(), {"--repeat", "1"});
        EXPECT_EQ(run_ksweep(args, out, err, false), 0);
        const std::string text = out.str();
        const std::size_t at = text.find("against random distinct values: ");
        return at == std::string::npos ? std::string() : text.substr(at, text.find('\n', at) - at);
    };
    const std::string random = line({"--random", "10000", "--seed", "1", "--k", "1:128"});
    EXPECT_NE(random.find("within 4 sd at every k"), std::string::npos) << random;
    EXPECT_NE(line({"--ascending", "10000", "--k", "1:16"}).find("(this set is far from random)"), std::string::npos);
    EXPECT_EQ(line({"--few-distinct", "1000", "--k", "1:4"}),
              "against random distinct values: this set holds repeated values, so the expectation for distinct "
              "values does not apply");
}

std::size_t count(const std::string& text, const std::string& needle);
bool well_formed(const TempDir& dir, const std::string& name);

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
    ASSERT_TRUE(fit.fitted);
    EXPECT_NEAR(fit.ns_per_comparison, 2.5, 0.025);
    EXPECT_NEAR(fit.ns_per_shift, 0.7, 0.007);
    EXPECT_NEAR(fit.ns_per_leaf, 30.0, 0.3);
    EXPECT_GT(fit.r_squared, 0.9999);
    EXPECT_EQ(points[fit.predicted_fastest].group, points[cheapest].group);
    EXPECT_GE(fit.groups, min_fit_groups);
}

TEST(CostFit, TooFewGroupsAreNotFitted) {
    const std::vector<int> values = make_values(Shape::random, 1000, 4);
    const std::vector<SweepPoint> points = counted_points(values, {32, 40, 50, 60});  // One group: leaves of 31 and 32.
    ASSERT_EQ(points.front().group, points.back().group);
    const CostFit fit = fit_costs(points, std::vector<TimeStats>(points.size(), TimeStats{5, 5, 5, 5}));
    EXPECT_FALSE(fit.fitted);
    EXPECT_EQ(fit.groups, 1u);
    std::ostringstream out;
    std::ostringstream err;
    ASSERT_EQ(run_ksweep({"--random", "1000", "--k", "32:60", "--repeat", "1"}, out, err, false), 0);
    EXPECT_NE(out.str().find("too few groups of k (1) to fit three costs"), std::string::npos);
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
    const std::vector<LevelCounts> four = count_levels({5, 2, 9, 1}, 1);
    ASSERT_EQ(four.size(), 3u);
    EXPECT_EQ(four[0].ranges, 1);
    EXPECT_EQ(four[1].ranges, 2);
    EXPECT_EQ(four[2].ranges, 4);
    EXPECT_EQ(four[2].max_length, 1);
    EXPECT_EQ(four[0].merge_comparisons, 3);
}

TEST(Levels, CsvRowsOfTheExample) {
    TempDir dir;
    write_file(dir / "sets.txt", "3\n5 2 9 1\n\n2\n4 8 1\n");
    std::ostringstream out;
    std::ostringstream err;
    ASSERT_EQ(run_ksweep({"--levels", "--k", "own", "--csv", (dir / "sets.txt").string()}, out, err, false), 0);
    EXPECT_EQ(out.str(),
              "set,k,depth,ranges,min_length,max_length,leaves,merge_comparisons,insertion_shifts\n"
              "1,3,0,1,4,4,0,3,0\n1,3,1,2,2,2,2,0,2\n2,2,0,1,3,3,0,1,0\n2,2,1,2,1,2,2,0,0\n");
}

// The tree of the example's first set at k 3: two leaves of one shift
// each, a merge of 3 comparisons, totals 3 and 2.
TEST(Tree, OfTheExamplesFirstSet) {
    TempDir dir;
    write_file(dir / "sets.txt", "3\n5 2 9 1\n\n2\n4 8 1\n");
    std::ostringstream out;
    std::ostringstream err;
    const std::string tree = (dir / "tree.svg").string();
    ASSERT_EQ(run_ksweep({"--tree", tree, "--k", "3", (dir / "sets.txt").string()}, out, err, false), 0) << err.str();
    const std::string svg = read_file(tree);
    EXPECT_EQ(count(svg, "data-kind=\"leaf\""), 2u);
    EXPECT_EQ(count(svg, "data-kind=\"merge\""), 1u);
    EXPECT_EQ(count(svg, "data-count=\"1\""), 2u);
    EXPECT_EQ(count(svg, "data-count=\"3\""), 1u);
    EXPECT_NE(svg.find("data-totals=\"3 2\""), std::string::npos);
    EXPECT_NE(svg.find(">1 2 5 9</text>"), std::string::npos);
    EXPECT_TRUE(well_formed(dir, "tree.svg"));
    std::ostringstream big;
    std::ostringstream why;
    EXPECT_EQ(run_ksweep({"--tree", tree, "--k", "3", "--random", "65"}, big, why, false), 1);
    EXPECT_EQ(why.str(), "ksweep: --tree draws a set of at most 64 values; set 1 holds 65\n");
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

TEST(DurationText, ThreeSignificantDigitsInTheUnitThatSuits) {
    EXPECT_EQ(format_duration(812), "812 ns");
    EXPECT_EQ(format_duration(12.34), "12.3 ns");
    EXPECT_EQ(format_duration(999.4), "999 ns");
    EXPECT_EQ(format_duration(999.6), "1.00 \u00b5s");
    EXPECT_EQ(format_duration(41234), "41.2 \u00b5s");
    EXPECT_EQ(format_duration(999600), "1.00 ms");
    EXPECT_EQ(format_duration(3e6), "3.00 ms");
    EXPECT_EQ(format_duration(1.234e9), "1.23 s");
    EXPECT_EQ(format_duration(0), "0.00 ns");
}

// Splits CSV text into rows of fields, header first.
std::vector<std::vector<std::string>> csv_rows(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::istringstream cells(line);
        std::string cell;
        while (std::getline(cells, cell, ',')) fields.push_back(cell);
        rows.push_back(fields);
    }
    return rows;
}

const std::vector<std::string> csv_columns = {
    "set", "n", "k", "merge_comparisons", "insertion_shifts", "total", "ns", "ns_min", "ns_q1", "ns_q3",
    "as_fast", "expected_merge_comparisons", "expected_insertion_shifts", "kernel", "sd_merge_comparisons",
    "sd_insertion_shifts", "sd_total", "z_total"};

TEST(KSweep, CsvRowsEqualTheSortsCounters) {
    TempDir dir;
    const std::vector<std::vector<int>> sets = {{5, 2, 9, 1}, {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, -1}};
    write_file(dir / "sets.txt", "99\n5 2 9 1\n\n-4\n9 8 7 6 5 4 3 2 1 0 -1\n");
    std::ostringstream out;
    std::ostringstream err;
    const int status = run_ksweep({"--csv", "--k", "1:12:2", "--repeat", "3", (dir / "sets.txt").string()},
                                  out, err, false);
    EXPECT_EQ(status, 0) << err.str();
    const auto rows = csv_rows(out.str());
    // The range stops at n: 1, 3 and 4 for the set of 4 values, with one note.
    ASSERT_EQ(rows.size(), 1u + 3 + 6);
    EXPECT_EQ(rows[3][2], "4");
    EXPECT_EQ(err.str(), "ksweep: k past n sorts as k = n (one insertion sort), so ranges stop at n\n");
    EXPECT_EQ(rows[0], csv_columns);
    std::vector<int> in_band(sets.size(), 0);  // Per set.
    for (std::size_t r = 1; r < rows.size(); ++r) {
        ASSERT_EQ(rows[r].size(), csv_columns.size());
        const std::size_t set = static_cast<std::size_t>(std::stoi(rows[r][0])) - 1;
        const int k = std::stoi(rows[r][2]);
        const ReferenceResult literal = reference_sort(sets[set], k);
        const std::int64_t m = literal.m_cmp;
        const std::int64_t i = literal.i_cmp;
        EXPECT_EQ(rows[r][13], sort_kernel::path_name(sort_kernel::active_kernel().path));
        EXPECT_EQ(std::stoul(rows[r][1]), sets[set].size());
        EXPECT_EQ(std::stoll(rows[r][3]), m) << "row " << r;
        EXPECT_EQ(std::stoll(rows[r][4]), i) << "row " << r;
        EXPECT_EQ(std::stoll(rows[r][5]), m + i) << "row " << r;
        EXPECT_LE(std::stoll(rows[r][7]), std::stoll(rows[r][8]));  // min <= q1 <= median <= q3
        EXPECT_LE(std::stoll(rows[r][8]), std::stoll(rows[r][6]));
        EXPECT_LE(std::stoll(rows[r][6]), std::stoll(rows[r][9]));
        EXPECT_TRUE(rows[r][10] == "0" || rows[r][10] == "1") << rows[r][10];
        in_band[set] += rows[r][10] == "1";
        const ExpectedCounts<double> e = expected_counts<double>(static_cast<long long>(sets[set].size()), k);
        EXPECT_NEAR(std::stod(rows[r][11]), e.merge_comparisons, 1e-6 * (1 + e.merge_comparisons));
        EXPECT_NEAR(std::stod(rows[r][12]), e.insertion_shifts, 1e-6 * (1 + e.insertion_shifts));
    }
    // Each set has its own fastest k, in its own band.
    for (std::size_t set = 0; set < sets.size(); ++set) EXPECT_GE(in_band[set], 1) << "set " << set + 1;
    // Worked by hand: 5 2 9 1 at k 1 makes 5 comparisons and no shift; at k 3,
    // 3 comparisons and 2 shifts.
    EXPECT_EQ(std::vector<std::string>(rows[1].begin(), rows[1].begin() + 6),
              (std::vector<std::string>{"1", "4", "1", "5", "0", "5"}));
    EXPECT_EQ(std::vector<std::string>(rows[2].begin(), rows[2].begin() + 6),
              (std::vector<std::string>{"1", "4", "3", "3", "2", "5"}));
}

// Every kernel this CPU runs, timed side by side: one row per set, k and
// kernel, in the order --kernel all gives, with the same counters on each.
TEST(KSweep, EveryKernelHasItsRowsWithTheSameCounters) {
    TempDir dir;
    write_file(dir / "sets.txt", "3\n5 2 9 1\n\n2\n9 8 7 6 5 4 3 2 1 0 -1\n");
    std::ostringstream out;
    std::ostringstream err;
    ASSERT_EQ(run_ksweep({"--kernel", "all", "--csv", "--k", "1:4", "--repeat", "2", (dir / "sets.txt").string()},
                         out, err, false),
              0)
        << err.str();
    std::vector<std::string> kernels;
    for (const sort_kernel::Path path : sort_kernel::all_paths) {
        if (sort_kernel::supported(path)) kernels.push_back(sort_kernel::path_name(path));
    }
    const auto rows = csv_rows(out.str());
    ASSERT_EQ(rows.size(), 1 + 2 * 4 * kernels.size());
    for (std::size_t r = 1; r < rows.size(); ++r) {
        const std::size_t row = r - 1;
        EXPECT_EQ(rows[r][13], kernels[row % kernels.size()]) << "row " << r;
        const std::size_t first = r - row % kernels.size();  // The same set and k on the first kernel.
        EXPECT_EQ(std::vector<std::string>(rows[r].begin(), rows[r].begin() + 6),
                  std::vector<std::string>(rows[first].begin(), rows[first].begin() + 6));
    }
}

// --k own sorts each set at its own k: one row per set, the counts
// setsorter's records give.
TEST(KSweep, OwnKGivesOneRowPerSetWithTheRecordsCounts) {
    TempDir dir;
    write_file(dir / "sets.txt", "3\n5 2 9 1\n\n2\n4 8 1\n");
    std::ostringstream out;
    std::ostringstream err;
    ASSERT_EQ(run_ksweep({"--k", "own", "--csv", "--repeat", "1", (dir / "sets.txt").string()}, out, err, false), 0);
    const auto rows = csv_rows(out.str());
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(rows[1].begin(), rows[1].begin() + 6),
              (std::vector<std::string>{"1", "4", "3", "3", "2", "5"}));
    EXPECT_EQ(std::vector<std::string>(rows[2].begin(), rows[2].begin() + 6),
              (std::vector<std::string>{"2", "3", "2", "1", "0", "1"}));
}

// --set N sweeps set N alone; a file with fewer sets says so.
TEST(KSweep, OnlyTheSetAskedForIsSwept) {
    TempDir dir;
    write_file(dir / "sets.txt", "3\n5 2 9 1\n\n2\n4 8 1\n");
    std::ostringstream out;
    std::ostringstream err;
    ASSERT_EQ(run_ksweep({"--set", "2", "--csv", "--repeat", "1", (dir / "sets.txt").string()}, out, err, false), 0);
    const auto rows = csv_rows(out.str());
    ASSERT_EQ(rows.size(), 4u);  // k 1 to 3 of the set of 3 values.
    for (std::size_t r = 1; r < rows.size(); ++r) EXPECT_EQ(rows[r][0], "2");
    std::ostringstream none;
    std::ostringstream why;
    EXPECT_EQ(run_ksweep({"--set", "3", "--repeat", "1", (dir / "sets.txt").string()}, none, why, false), 1);
    EXPECT_EQ(why.str(), "ksweep: " + (dir / "sets.txt").string() + " holds 2 sets, so there is no set 3\n");
}

// --svg - puts the chart, and only the chart, on standard output.
TEST(KSweep, TheChartCanGoToStandardOutput) {
    std::ostringstream out;
    std::ostringstream err;
    ASSERT_EQ(run_ksweep({"--svg", "-", "--random", "50", "--k", "1:4", "--repeat", "1"}, out, err, false), 0);
    EXPECT_EQ(out.str().substr(0, 5), "<?xml");
    EXPECT_EQ(out.str().find("Set 1: n = 50 (random, seed 1); 1 round;"), out.str().find("Set 1:"));
    EXPECT_EQ(out.str().substr(out.str().size() - 7), "</svg>\n");
}

// The text names the data, the rounds and the kernels, and each kernel's
// fastest k.
TEST(KSweep, TheTableNamesWhatWasMeasured) {
    std::ostringstream out;
    std::ostringstream err;
    ASSERT_EQ(run_ksweep({"--kernel", "plain,literal", "--ascending", "40", "--k", "1:8", "--repeat", "2"}, out, err,
                         false),
              0);
    const std::string text = out.str();
    EXPECT_EQ(text.substr(0, text.find('\n')), "Set 1: n = 40 (ascending); 2 rounds; kernels plain, literal");
    EXPECT_NE(text.find("  plain median  as fast  literal median  as fast"), std::string::npos);
    EXPECT_NE(text.find("\nfastest (plain): k = "), std::string::npos);
    EXPECT_NE(text.find("\nfastest (literal): k = "), std::string::npos);
}

TEST(KSweep, GeneratedDescendingSetCountsAllInversionsAtLargeK) {
    std::ostringstream out;
    std::ostringstream err;
    ASSERT_EQ(run_ksweep({"--descending", "100", "--k", "100:100", "--csv", "--repeat", "1"}, out, err, false), 0);
    EXPECT_EQ(csv_rows(out.str()).at(1).at(4), "4950");  // 100 * 99 / 2 shifts.
}

// The size sweep's least-work k, for small n, is the k a brute-force
// search over every k finds.
TEST(KSweep, SizeSweepFindsTheLeastWorkK) {
    std::ostringstream out;
    std::ostringstream err;
    ASSERT_EQ(run_ksweep({"--sizes", "2:300:5", "--csv", "--repeat", "1", "--seed", "3"}, out, err, false), 0) << err.str();
    const auto rows = csv_rows(out.str());
    ASSERT_EQ(rows[0], (std::vector<std::string>{"n", "least_work_k", "least_work_total", "fastest_k", "fastest_ns",
                                                 "as_fast_from", "as_fast_to", "as_fast", "kernel"}));
    ASSERT_EQ(rows.size(), 1 + sweep_sizes({2, 300, 5}).size());
    for (std::size_t r = 1; r < rows.size(); ++r) {
        const long long n = std::stoll(rows[r][0]);
        const std::vector<int> values = make_values(Shape::random, n, 3);
        int best_k = 0;
        std::int64_t best_total = -1;
        for (int k = 1; k <= std::min<long long>(n, 128); ++k) {
            std::vector<int> a = values;
            std::int64_t m = 0;
            std::int64_t i = 0;
            insertion_sort(a.data(), 0, static_cast<int>(n) - 1, k, m, i);
            if (best_total < 0 || m + i < best_total) {
                best_total = m + i;
                best_k = k;
            }
        }
        EXPECT_EQ(std::stoi(rows[r][1]), best_k) << "n " << n;
        EXPECT_EQ(std::stoll(rows[r][2]), best_total) << "n " << n;
        EXPECT_LE(std::stoi(rows[r][5]), std::stoi(rows[r][3]));
        EXPECT_GE(std::stoi(rows[r][6]), std::stoi(rows[r][3]));
    }
}

struct FailureCase {
    const char* name;
    std::vector<std::string> args;  // "@" stands for the test's folder.
    std::string err;                // The same.
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class OutputFailures : public ::testing::TestWithParam<FailureCase> {};

// Each fails with status 1 and its message, before any sweep: nothing
// reaches standard output.
TEST_P(OutputFailures, FailBeforeTheWork) {
    TempDir dir;
    std::filesystem::create_directory(dir / "d");
    write_file(dir / "empty.txt", "");
    write_file(dir / "blank.txt", " \n\n\t\n");
    write_file(dir / "bad.txt", "abc\n");
    auto place = [&](std::string s) {
        for (std::size_t at = s.find('@'); at != std::string::npos; at = s.find('@')) s.replace(at, 1, dir.path().string());
        return s;
    };
    std::vector<std::string> args;
    for (const std::string& a : GetParam().args) args.push_back(place(a));
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(run_ksweep(args, out, err, false), 1);
    EXPECT_EQ(err.str(), place(GetParam().err));
    EXPECT_EQ(out.str(), "");
    EXPECT_FALSE(std::filesystem::exists(dir / "c.svg"));
}

INSTANTIATE_TEST_SUITE_P(
    Table, OutputFailures,
    ::testing::Values(
        FailureCase{"SvgOntoADirectory", {"--random", "10", "--svg", "@/d"}, "ksweep: cannot write @/d: Is a directory\n"},
        FailureCase{"SvgIntoAMissingFolder", {"--random", "10", "--svg", "@/no/c.svg"},
                    "ksweep: cannot write @/no/c.svg: No such file or directory\n"},
        FailureCase{"MissingFile", {"--svg", "@/c.svg", "@/missing.txt"},
                    "ksweep: cannot open @/missing.txt: No such file or directory\n"},
        FailureCase{"DirectoryAsFile", {"--svg", "@/c.svg", "@/d"}, "ksweep: cannot open @/d: Is a directory\n"},
        FailureCase{"EmptyFile", {"--svg", "@/c.svg", "@/empty.txt"}, "ksweep: @/empty.txt holds no set\n"},
        FailureCase{"BlankFile", {"--svg", "@/c.svg", "@/blank.txt"}, "ksweep: @/blank.txt holds no set\n"},
        FailureCase{"MalformedK", {"--svg", "@/c.svg", "@/bad.txt"},
                    "ksweep: @/bad.txt:1: error: expected the set's k (an integer), found \"abc\"\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A run that fails after some sets were swept leaves an earlier chart at
// the path as it was, and no other file.
TEST(KSweep, AFailedRunLeavesTheEarlierChart) {
    TempDir dir;
    write_file(dir / "chart.svg", "the earlier chart");
    write_file(dir / "sets.txt", "1\n3 2 1\n\nabc\n");
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(run_ksweep({"--repeat", "1", "--svg", (dir / "chart.svg").string(), (dir / "sets.txt").string()}, out,
                         err, false),
              1);
    EXPECT_EQ(read_file(dir / "chart.svg"), "the earlier chart");
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 2u);
}

// Killed in the middle of a sweep, ksweep leaves the earlier chart and no
// half-written or temporary file.
TEST(KSweep, AKilledRunLeavesTheEarlierChart) {
    TempDir dir;
    write_file(dir / "chart.svg", "the earlier chart");
    const auto r = run_in(dir.path(), std::string("'") + KSWEEP_BIN +
                                          "' --random 300000 --k 1:128 --svg chart.svg >/dev/null 2>&1 & pid=$!; "
                                          "sleep 0.5; kill -9 $pid; wait $pid; echo killed");
    EXPECT_EQ(r.out, "killed\n");
    EXPECT_EQ(read_file(dir / "chart.svg"), "the earlier chart");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"chart.svg"});
}

// The names in dir, sorted.
std::vector<std::string> names_in(const TempDir& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// A symlink stays a symlink and its target gets the chart; a dangling one
// creates its target.
TEST(OutputFile, WritesThroughSymlinks) {
    TempDir dir;
    write_file(dir / "real.svg", "old");
    std::filesystem::create_symlink("real.svg", dir / "link.svg");
    std::filesystem::create_symlink("later.svg", dir / "dangling.svg");
    for (const char* name : {"link.svg", "dangling.svg"}) {
        const auto out = OutputFile::open((dir / name).string()).file;
        ASSERT_TRUE(out) << name;
        ASSERT_EQ(out->commit(std::string("new ") + name), 0);
        EXPECT_TRUE(std::filesystem::is_symlink(dir / name)) << name;
    }
    EXPECT_EQ(read_file(dir / "real.svg"), "new link.svg");
    EXPECT_EQ(read_file(dir / "later.svg"), "new dangling.svg");
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"dangling.svg", "later.svg", "link.svg", "real.svg"}));
}

// A replaced chart keeps its mode; a hard-linked one is replaced, so its
// other name keeps the old chart, as the README says.
TEST(OutputFile, KeepsTheModeAndReplacesAHardLinkedFile) {
    TempDir dir;
    write_file(dir / "chart.svg", "old");
    std::filesystem::permissions(dir / "chart.svg", std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    std::filesystem::create_hard_link(dir / "chart.svg", dir / "other.svg");
    const auto out = OutputFile::open((dir / "chart.svg").string()).file;
    ASSERT_TRUE(out);
    ASSERT_EQ(out->commit("new"), 0);
    struct stat info {};
    ASSERT_EQ(::stat((dir / "chart.svg").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(read_file(dir / "chart.svg"), "new");
    EXPECT_EQ(read_file(dir / "other.svg"), "old");
}

// A FIFO and a device are written directly and stay what they are.
TEST(OutputFile, WritesAFifoAndADeviceDirectly) {
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "ff").c_str(), 0600), 0);
    std::string read_back;
    std::thread reader([&] { read_back = read_file(dir / "ff"); });
    {
        const auto out = OutputFile::open((dir / "ff").string()).file;
        ASSERT_TRUE(out);
        ASSERT_EQ(out->commit("through the pipe"), 0);
    }
    reader.join();
    EXPECT_EQ(read_back, "through the pipe");
    struct stat info {};
    ASSERT_EQ(::stat((dir / "ff").c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    // A copy of /dev/null made with mknod, which only root may make.
    if (::mknod((dir / "null").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0) GTEST_SKIP() << "cannot mknod here";
    const auto device = OutputFile::open((dir / "null").string()).file;
    ASSERT_TRUE(device);
    ASSERT_EQ(device->commit("gone"), 0);
    ASSERT_EQ(::stat((dir / "null").c_str(), &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
}

// Where there are no unnamed files, nothing exists beside the target until
// the chart is complete, so a run killed during its sweep leaves nothing of
// its own.
TEST(OutputFile, AKillAfterOpeningLeavesNoTemporary) {
    TempDir dir;
    write_file(dir / "chart.svg", "old");
    const pid_t child = ::fork();
    if (child == 0) {
        const auto out = OutputFile::open((dir / "chart.svg").string(), OutputFile::Temporary::always_named).file;
        if (!out) ::_exit(1);
        ::pause();  // The sweep.
        ::_exit(0);
    }
    ::usleep(100'000);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"chart.svg"});
    EXPECT_EQ(read_file(dir / "chart.svg"), "old");
    const auto out = OutputFile::open((dir / "chart.svg").string(), OutputFile::Temporary::always_named).file;
    ASSERT_TRUE(out);
    ASSERT_EQ(out->commit("new"), 0);
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"chart.svg"});
    EXPECT_EQ(read_file(dir / "chart.svg"), "new");
}

// Counts the non-overlapping occurrences of needle in text.
std::size_t count(const std::string& text, const std::string& needle) {
    std::size_t found = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++found;
    return found;
}

bool well_formed(const TempDir& dir, const std::string& name) {
    if (std::system("command -v xmllint >/dev/null 2>&1") != 0) return true;  // Checked where xmllint is.
    return run_in(dir.path(), "xmllint --noout '" + name + "'").status == 0;
}

TEST(Chart, IsWellFormedWithItsSeriesAndOneBandPerTimePanel) {
    TempDir dir;
    write_file(dir / "sets.txt", "1\n5 2 9 1 7 3\n\n1\n4 3 2 1 0 -1 -2 -3 -4\n");
    std::ostringstream out;
    std::ostringstream err;
    const std::string svg_path = (dir / "chart.svg").string();
    ASSERT_EQ(run_ksweep({"--svg", svg_path, "--repeat", "3", (dir / "sets.txt").string()}, out, err, false), 0);
    const std::string svg = read_file(svg_path);
    const std::string ns = std::string("ns_") + sort_kernel::path_name(sort_kernel::active_kernel().path);
    for (const std::string& id : {std::string("merge_comparisons"), std::string("insertion_shifts"), std::string("total"),
                                  ns, std::string("expected_merge_comparisons"),
                                  std::string("expected_insertion_shifts"), std::string("expected_total")}) {
        EXPECT_EQ(count(svg, "data-series=\"" + id + "\""), 2u) << id;
    }
    EXPECT_EQ(count(svg, "data-band=\"as_fast\""), 2u);
    EXPECT_EQ(count(svg, "data-band=\"interquartile\""), 2u);
    for (const char* band : {"sd_merge_comparisons", "sd_insertion_shifts", "sd_total"}) {
        EXPECT_EQ(count(svg, std::string("data-band=\"") + band + "\""), 2u) << band;
    }
    EXPECT_EQ(count(svg, "least work: k = "), 2u);
    EXPECT_EQ(count(svg, "fastest ("), 2u);
    EXPECT_NE(svg.find("<title>ksweep: merge comparisons, insertion shifts and time against k; Set 1: n = 6 (set 1 of "),
              std::string::npos);
    EXPECT_EQ(svg.find("nan"), std::string::npos);
    EXPECT_EQ(svg.find("inf"), std::string::npos);
    EXPECT_TRUE(well_formed(dir, "chart.svg"));
}

TEST(Chart, SinglePointSweepStillDraws) {
    SweepPoint point;
    point.k = 4;
    point.insertion_shifts = 2;
    KernelTimes times;
    times.kernel = sort_kernel::Path::plain;
    times.ns = {{1000, 990, 995, 1010}};
    times.as_fast = {true};
    times.fastest_ns = 1000;
    SetSweep sweep;
    sweep.set = 1;
    sweep.n = 3;
    sweep.points = {point};
    sweep.kernels = {times};
    const std::string svg = render_svg({sweep});
    EXPECT_NE(svg.find("least work: k = 4 (2)"), std::string::npos);
    EXPECT_NE(svg.find("fastest (plain): k = 4 (1.00 \u00b5s)"), std::string::npos);
    EXPECT_EQ(svg.find("nan"), std::string::npos);
    EXPECT_EQ(svg.find("inf"), std::string::npos);
}

TEST(Chart, SizeSweepChartIsWellFormed) {
    TempDir dir;
    std::ostringstream out;
    std::ostringstream err;
    const std::string svg_path = (dir / "sizes.svg").string();
    ASSERT_EQ(run_ksweep({"--sizes", "4:256", "--repeat", "1", "--svg", svg_path}, out, err, false), 0) << err.str();
    const std::string svg = read_file(svg_path);
    EXPECT_EQ(count(svg, "data-series=\"least_work_k\""), 1u);
    EXPECT_EQ(count(svg, "data-series=\"fastest_k\""), 1u);
    EXPECT_EQ(count(svg, "data-band=\"as_fast\""), 1u);
    EXPECT_EQ(svg.find("nan"), std::string::npos);
    EXPECT_TRUE(well_formed(dir, "sizes.svg"));
}

// With several kernels, each time panel has one median curve, one
// interquartile band and one fastest band per kernel, and the size chart
// a fastest-k series and a band per kernel, even for a single size.
TEST(Chart, OneCurveAndBandPerKernel) {
    TempDir dir;
    std::ostringstream out;
    std::ostringstream err;
    const std::string sweep_path = (dir / "sweep.svg").string();
    const std::string sizes_path = (dir / "sizes.svg").string();
    ASSERT_EQ(run_ksweep({"--kernel", "plain,literal", "--random", "300", "--k", "1:40:3", "--repeat", "2", "--svg",
                          sweep_path},
                         out, err, false),
              0);
    ASSERT_EQ(run_ksweep({"--kernel", "plain,literal", "--sizes", "64:64", "--repeat", "2", "--svg", sizes_path}, out,
                         err, false),
              0);
    const std::string svg = read_file(sweep_path);
    for (const char* kernel : {"plain", "literal"}) {
        EXPECT_EQ(count(svg, std::string("data-series=\"ns_") + kernel + "\""), 1u) << kernel;
        EXPECT_EQ(count(svg, std::string("data-band=\"as_fast\" data-kernel=\"") + kernel + "\""), 1u) << kernel;
    }
    EXPECT_EQ(count(svg, "data-band=\"interquartile\""), 2u);
    EXPECT_NE(svg.find("kernels plain, literal"), std::string::npos);
    const std::string sizes = read_file(sizes_path);
    EXPECT_EQ(count(sizes, "data-series=\"fastest_k_plain\""), 1u);
    EXPECT_EQ(count(sizes, "data-series=\"fastest_k_literal\""), 1u);
    EXPECT_EQ(count(sizes, "data-band=\"as_fast\""), 2u);
    EXPECT_NE(sizes.find("<rect x="), std::string::npos);
    EXPECT_EQ(sizes.find("nan"), std::string::npos);
    EXPECT_TRUE(well_formed(dir, "sweep.svg"));
    EXPECT_TRUE(well_formed(dir, "sizes.svg"));
}

// Tick labels of counts never use a "k" suffix on a chart whose subject is k.
TEST(Chart, CountsAreWrittenWithoutAKSuffix) {
    std::ostringstream out;
    std::ostringstream err;
    ASSERT_EQ(run_ksweep({"--svg", "-", "--random", "3000", "--k", "1:8", "--repeat", "1"}, out, err, false), 0);
    const std::string svg = out.str();
    for (char digit = '0'; digit <= '9'; ++digit) {
        EXPECT_EQ(svg.find(std::string(1, digit) + "k</text>"), std::string::npos) << digit;
    }
    EXPECT_NE(svg.find(">10000</text>"), std::string::npos);
}

}  // namespace

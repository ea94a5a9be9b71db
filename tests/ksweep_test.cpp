#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <numeric>
#include <random>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "setsort/charts/Charts.h"
#include "setsort/analysis/Columns.h"
#include "setsort/analysis/Comparisons.h"
#include "setsort/analysis/Counts.h"
#include "setsort/analysis/Duration.h"
#include "ksweep/KSweep.h"
#include "ksweep/Options.h"
#include "setsort/analysis/Levels.h"
#include "setsort/runs/Comparison.h"
#include "setsort/runs/SavedRun.h"
#include "setsort/runs/StepsJson.h"
#include "setsort/analysis/Shapes.h"
#include "setsort/analysis/Steps.h"
#include "setsort/analysis/Sweep.h"
#include "setsort/io/OutputFile.h"
#include "setsort/sort/Func.h"
#include "setsort/testing/ReferenceSort.h"
#include "setsort/testing/TestSupport.h"

using namespace setsort;

namespace {

using test_support::ReferenceResult;
using test_support::reference_sort;
using test_support::read_file;
using test_support::run_in;
using test_support::TempDir;
using test_support::write_file;

// One text handed to parse_k_range and what it must give. The parser reports a bad text by an
// empty optional, not by an exception or a message, so refusals and ranges fit in one table.
struct RangeCase {
    const char* text;
    // The fields are from, to, step and, for a geometric range, the factor. A text without a step
    // must give step 1, and a text with a factor keeps step 1 beside it, as "1:4096:x2" does.
    std::optional<KRange> range;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter. Without it a
// failing case would be shown as the raw bytes of the struct, pointer included.
void PrintTo(const RangeCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

// Carries a RangeCase into the TEST_P below. The instantiated suite is registered as
// Table/KRanges, which leaves the plain name KRanges free for the ordinary TEST further down.
class KRanges : public ::testing::TestWithParam<RangeCase> {};

// Comparing the optionals checks both things at once: an empty one equals only another empty one,
// and two filled ones are compared by the fields of their ranges.
TEST_P(KRanges, ParseAsExpected) { EXPECT_EQ(parse_k_range(GetParam().text), GetParam().range); }

// The rows sit at the edges of the grammar. 2147483647 is the largest int and is taken as TO,
// while 99999999999 overflows and is refused. A single number k stands for k:k, a leading blank
// and an empty step are errors, FROM must be at least 1 and at most TO, and a factor of exactly 1
// is refused because it would not grow.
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
                                           RangeCase{" 1:5", std::nullopt},
                                           RangeCase{"1:4096:x2", KRange{1, 4096, 1, 2.0}},
                                           RangeCase{"10:100:x1.5", KRange{10, 100, 1, 1.5}},
                                           RangeCase{"1:9:x1", std::nullopt}, RangeCase{"1:9:x", std::nullopt},
                                           RangeCase{"1:9:x0.5", std::nullopt}));

// Geometric ranges of k: each k the last times the factor, rounded, at
// least one more, cut at n as a linear range is.
TEST(KRanges, GeometricStepsGrowByTheFactorAndStopAtN) {
    // Traced: 10 * 1.5 = 15, 22.5 rounds to 23, 34.5 to 35, 52.5 to 53 and 79.5 to 80, so halves
    // go up and each step starts from the rounded k. The next would be 120, past TO, so the range
    // ends at 80; TO itself is not added.
    EXPECT_EQ(ks_of_ranges({KRange{10, 100, 1, 1.5}}, 1000).ks, (std::vector<int>{10, 15, 23, 35, 53, 80}));
    EXPECT_EQ(ks_of_ranges({KRange{1, 4096, 1, 2}}, 100000).ks,
              (std::vector<int>{1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096}));
    // A factor this small shows the rule of at least one more: 1 * 1.1 rounds back to 1, which
    // would stand still for ever, so the next k is 2. The same happens at 2, 3 and 4, and the
    // range degenerates to steps of one.
    EXPECT_EQ(ks_of_ranges({KRange{1, 10, 1, 1.1}}, 1000).ks, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    // After 64 comes 128, past n = 100 while the range still has ks to go. The cut puts n itself
    // in as the last k, unlike the end of a range at its own TO.
    const RangeKs cut = ks_of_ranges({KRange{1, 4096, 1, 2}}, 100);
    EXPECT_EQ(cut.ks, (std::vector<int>{1, 2, 4, 8, 16, 32, 64, 100}));
    // The flag tells the caller that the range was shortened, which is how a run can know to say
    // that ranges stop at n.
    EXPECT_TRUE(cut.capped);
}

// One command line, without the program's name, and the outcome of parsing it.
struct CommandCase {
    // Also the suffix of the test's name, so it must be unique in the table and hold only
    // characters GoogleTest accepts there: letters, digits and underscores.
    const char* name;
    std::vector<std::string> args;
    ParsedCommandLine::Action action;
    std::string error;  // The usage error's message, for usage_error.
};

// Prints the case's name alone; the arguments and the message would swamp a failure report.
void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

class CommandLines : public ::testing::TestWithParam<CommandCase> {};

TEST_P(CommandLines, GiveTheActionAndMessage) {
    // Only the parser runs here, so no case in the table sorts anything or writes a chart.
    const ParsedCommandLine parsed = parse_command_line(GetParam().args);
    // An accepted command line has no refusal, and the empty string then stands for it. That lets
    // the last check also prove that run, help and version cases carry no message.
    const std::string why = parsed.refusal ? parsed.refusal->why : "";
    // The message is streamed in so that a case refused by surprise shows the reason and not just
    // two enum values.
    EXPECT_EQ(parsed.action, GetParam().action) << why;
    EXPECT_EQ(why, GetParam().error);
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
                    "or FROM:TO:xF with a factor F above 1 and at most 1000, separated by commas, or 'own', not '9:1'"},
        CommandCase{"KList", {"--k", "1:16,32,64:128:16"}, Action::run, ""},
        CommandCase{"KSingleValues", {"--k", "5,32"}, Action::run, ""},
        CommandCase{"KListWithABadPiece", {"--k", "5,,32"}, Action::usage_error,
                    "--k takes values k >= 1 and ranges FROM:TO[:STEP] with 1 <= FROM <= TO and STEP >= 1, "
                    "or FROM:TO:xF with a factor F above 1 and at most 1000, separated by commas, or 'own', not '5,,32'"},
        CommandCase{"KOwn", {"--k", "own", "sets.txt"}, Action::run, ""},
        CommandCase{"KOwnWithGeneratedData", {"--k", "own", "--random", "10"}, Action::usage_error,
                    "--k own takes each set's k from FILE, so it goes without --random"},
        CommandCase{"KernelList", {"--kernel", "plain,literal"}, Action::run, ""},
        CommandCase{"KernelAll", {"--kernel", "all"}, Action::run, ""},
        CommandCase{"KernelUnknown", {"--kernel", "plain,turbo"}, Action::usage_error,
                    "--kernel takes " + supported_kernel_names() +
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
        CommandCase{"CountsOverARange", {"--counts", "--k", "1:5,9", "sets.txt"}, Action::run, ""},
        CommandCase{"CountsWithSizes", {"--counts", "--sizes", "8:16"}, Action::usage_error,
                    "--counts counts the sets given, so it goes without --sizes"},
        CommandCase{"CountsWithLevels", {"--counts", "--levels", "--k", "3"}, Action::usage_error,
                    "--counts goes without --levels, --tree and --steps"},
        CommandCase{"CountsWithAChart", {"--counts", "--svg", "c.svg"}, Action::usage_error,
                    "--counts times nothing, so it goes without --svg, --json and --compare"},
        CommandCase{"CountsWithRepeat", {"--counts", "--repeat", "3"}, Action::usage_error,
                    "--repeat goes with a timed sweep, not with --counts"},
        CommandCase{"CountsWithKernel", {"--counts", "--kernel", "plain"}, Action::usage_error,
                    "--kernel goes with a timed sweep, not with --counts"},
        CommandCase{"StepsAtOneK", {"--steps", "--k", "3", "--json", "s.json", "--html", "s.html", "sets.txt"},
                    Action::run, ""},
        CommandCase{"StepsOverARange", {"--steps", "--k", "1:3"}, Action::usage_error,
                    "--steps takes one k: --k K, or --k own"},
        CommandCase{"StepsWithCsv", {"--steps", "--k", "3", "--csv"}, Action::usage_error,
                    "--steps prints its lines, or writes them with --json, so it goes without --csv"},
        CommandCase{"StepsWithCompare", {"--steps", "--k", "3", "--compare", "old.json"}, Action::usage_error,
                    "--steps times nothing, so it goes without --json and --compare"},
        CommandCase{"HtmlWithoutSteps", {"--html", "s.html"}, Action::usage_error, "--html goes with --steps"},
        CommandCase{"FailAboveWithoutCompare", {"--fail-above", "10"}, Action::usage_error,
                    "--fail-above goes with --compare"},
        CommandCase{"FailAboveNotAPercentage", {"--fail-above", "-1", "--compare", "old.json"}, Action::usage_error,
                    "--fail-above takes a percentage from 0 to 1000000, not '-1'"},
        CommandCase{"ReferenceOfZero", {"--reference", "0"}, Action::usage_error,
                    "--reference takes a number from 1 to 2147483647, not '0'"},
        CommandCase{"ReferenceWithSizes", {"--reference", "16", "--sizes", "8:16"}, Action::usage_error,
                    "--reference compares the fastest k of a timed sweep of k with it, so it goes without --sizes, "
                    "--counts, --levels, --tree, --steps and --k own"},
        CommandCase{"ReferenceWithCounts", {"--reference", "16", "--counts"}, Action::usage_error,
                    "--reference compares the fastest k of a timed sweep of k with it, so it goes without --sizes, "
                    "--counts, --levels, --tree, --steps and --k own"},
        CommandCase{"StableWithTree", {"--stable", "--tree", "t.svg", "--k", "2"}, Action::usage_error,
                    "--stable goes with a sweep, --counts, --levels and --steps, so it goes without --tree and --sizes"},
        CommandCase{"FailAbovePastItsCap", {"--fail-above", "1e308", "--compare", "old.json"}, Action::usage_error,
                    "--fail-above takes a percentage from 0 to 1000000, not '1e308'"},
        CommandCase{"KFactorPastItsCap", {"--k", "1:10:x1e308"}, Action::usage_error,
                    "--k takes values k >= 1 and ranges FROM:TO[:STEP] with 1 <= FROM <= TO and STEP >= 1, "
                    "or FROM:TO:xF with a factor F above 1 and at most 1000, separated by commas, or 'own', not "
                    "'1:10:x1e308'"},
        CommandCase{"BothDocumentsToStandardOutput", {"--steps", "--k", "3", "--json", "-", "--html", "-"},
                    Action::usage_error, "--html - and --json - both write to standard output"},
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
        CommandCase{"ShapeBesideAGeneratedSet", {"--random", "100", "--shape", "descending"}, Action::usage_error,
                    "--shape goes with --sizes"},
        CommandCase{"Values", {"--values", "col.txt", "--k", "4"}, Action::run, ""},
        CommandCase{"ValuesFromStandardInput", {"--values", "-"}, Action::run, ""},
        CommandCase{"ValuesWithAFile", {"--values", "col.txt", "sets.txt"}, Action::usage_error,
                    "--values reads the set from its own file, so it goes without FILE"},
        CommandCase{"ValuesWithGeneratedData", {"--values", "col.txt", "--random", "5"}, Action::usage_error,
                    "--values cannot be given with generated data"},
        CommandCase{"KOwnWithValues", {"--values", "col.txt", "--k", "own"}, Action::usage_error,
                    "--k own takes each set's k from FILE, so it goes without --values"},
        CommandCase{"StatisticMin", {"--statistic", "min"}, Action::run, ""},
        CommandCase{"UnknownStatistic", {"--statistic", "mean"}, Action::usage_error,
                    "--statistic takes median or min, not 'mean'"},
        CommandCase{"NoShuffles", {"--shuffles", "0"}, Action::run, ""},
        CommandCase{"NegativeShuffles", {"--shuffles", "-1"}, Action::usage_error,
                    "--shuffles takes a number from 0 to 100000, not '-1'"},
        CommandCase{"ShufflesWithSizes", {"--sizes", "8:16", "--shuffles", "5"}, Action::usage_error,
                    "--shuffles goes with the sweep of a set, so it goes without --sizes"},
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
    ASSERT_EQ(parsed.action, Action::run) << parsed.refusal.value_or(Refusal("")).why;
    EXPECT_EQ(parsed.command_options.request.ks.ranges, (std::vector<KRange>{{2, 10, 4}}));
    EXPECT_TRUE(parsed.command_options.request.kernels.empty());  // The environment's kernel, chosen by the run.
    EXPECT_EQ(parsed.command_options.shape, Shape::random);
    EXPECT_EQ(parsed.command_options.generated_n, 77);
    EXPECT_EQ(parsed.command_options.request.seed, 5u);
    EXPECT_TRUE(parsed.command_options.csv);
    EXPECT_EQ(parsed.command_options.request.repeat, 2);
    EXPECT_EQ(parsed.command_options.request.threads, 2);
}

TEST(CommandLine, SizesDefaultToRandomData) {
    const ParsedCommandLine parsed = parse_command_line({"--sizes", "16:1024"});
    ASSERT_EQ(parsed.action, Action::run) << parsed.refusal.value_or(Refusal("")).why;
    EXPECT_EQ(parsed.command_options.sizes, (SizeRange{16, 1024, 0}));
    EXPECT_EQ(parsed.command_options.shape, Shape::random);
}

// A random set lies within 4 sd of the expectation at every k; an ascending
// one is far from random; repeated values are judged against shuffles of
// themselves; a set whose every order sorts alike has nothing to compare.
TEST(Spread, TellsARandomSetFromOthers) {
    const auto line = [](std::vector<std::string> args) {
        std::ostringstream out;
        std::ostringstream err;
        args.insert(args.end(), {"--repeat", "1"});
        EXPECT_EQ(run_ksweep(args, out, err, false), 0);
        const std::string text = out.str();
        const std::size_t at = text.find("against a random order of these values");
        return at == std::string::npos ? std::string() : text.substr(at, text.find('\n', at) - at);
    };
    const std::string random = line({"--random", "10000", "--seed", "1", "--k", "1:128"});
    EXPECT_NE(random.find("(exact for distinct values): z = "), std::string::npos) << random;
    EXPECT_NE(random.find("within 4 sd at every k"), std::string::npos) << random;
    EXPECT_NE(line({"--ascending", "10000", "--k", "1:16"}).find("; this set is far from random"), std::string::npos);
    // Repeated values get their null from shuffles of themselves.
    const std::string repeated = line({"--few-distinct", "1000", "--k", "1:4"});
    // A set plainly like its shuffles stops them early, after the fewest.
    EXPECT_EQ(repeated.find("against a random order of these values (from 20 shuffles of this set's values): z = "),
              0u)
        << repeated;
    EXPECT_NE(repeated.find("(p resolves 1/21) (the shuffles stopped once 5 were as far out: Besag and Clifford's "
                            "sequential p)"),
              std::string::npos)
        << repeated;
    EXPECT_EQ(line({"--few-distinct", "1000", "--distinct", "1", "--k", "1:4"}),
              "against a random order of these values: every order of these values sorts alike (there is one value, "
              "or all are equal), so there is nothing to compare");
}

std::vector<std::map<std::string, std::string>> csv_records(const std::string& text);
std::vector<std::string> non_finite_numbers(const std::string& svg);
std::size_t count(const std::string& text, const std::string& needle);

// Repeated values with no shuffles, or too few to tell a spread, are not
// judged: two shuffles would put a z of 4 beside a p of 1.
TEST(Spread, TooFewShufflesJudgeNothing) {
    struct Row {
        const char* shuffles;
        const char* verdict;
    };
    for (const Row& row : {
             Row{"0", "against a random order of these values: not judged, as no shuffles were asked for"},
             Row{"1", "against a random order of these values: not judged, as 1 shuffles of this set's values are too "
                      "few to tell their spread (it takes at least 20)"},
             Row{"19", "against a random order of these values: not judged, as 19 shuffles of this set's values are "
                       "too few to tell their spread (it takes at least 20)"},
         }) {
        std::ostringstream out;
        std::ostringstream err;
        ASSERT_EQ(run_ksweep({"--few-distinct", "1000", "--distinct", "10", "--k", "1:40", "--repeat", "1", "--shuffles",
                              row.shuffles, "--csv"},
                             out, err, false),
                  0)
            << err.str();
        const std::vector<std::map<std::string, std::string>> rows = csv_records(out.str());
        ASSERT_EQ(rows.size(), 40u);
        for (const auto& r : rows) {
            EXPECT_EQ(r.at("z_total"), "") << row.shuffles;
            EXPECT_EQ(r.at("p_total"), "") << row.shuffles;
            EXPECT_EQ(r.at("shuffles"), row.shuffles);
        }
        std::ostringstream text;
        ASSERT_EQ(run_ksweep({"--few-distinct", "1000", "--distinct", "10", "--k", "1:40", "--repeat", "1", "--shuffles",
                              row.shuffles},
                             text, err, false),
                  0);
        EXPECT_NE(text.str().find(std::string(row.verdict) + "\n"), std::string::npos) << text.str();
    }
}

// No null: the expected counts are empty cells, a dash in the table, and
// the chart draws no expectation (no "nan" in it) nor says it has one.
TEST(Spread, NoShufflesLeaveTheExpectationsEmpty) {
    const std::vector<std::string> args{"--few-distinct", "1000", "--distinct", "10", "--k", "1:8", "--repeat", "1",
                                        "--shuffles", "0"};
    std::ostringstream out;
    std::ostringstream err;
    auto with = [&](std::vector<std::string> more) {
        more.insert(more.begin(), args.begin(), args.end());
        out.str("");
        EXPECT_EQ(run_ksweep(more, out, err, false), 0) << err.str();
        return out.str();
    };
    for (const auto& r : csv_records(with({"--csv"}))) {
        for (const char* column : {"expected_merge_comparisons", "expected_insertion_shifts", "sd_total",
                                   "expected_key_comparisons"}) {
            EXPECT_EQ(r.at(column), "") << column;
        }
    }
    const std::string table = with({});
    EXPECT_NE(table.find("\n         1         1"), std::string::npos) << table;
    EXPECT_EQ(table.find("nan"), std::string::npos) << table;
    const std::string svg = with({"--svg", "-"});
    EXPECT_EQ(non_finite_numbers(svg), std::vector<std::string>{});
    EXPECT_EQ(count(svg, "data-series=\"expected_total\""), 0u);
    EXPECT_EQ(count(svg, "expected for a random order"), 0u);
    EXPECT_EQ(count(svg, "data-series=\"total\""), 1u);
}

// Declared here and defined further down beside the chart tests, because the tree test already
// needs both.
std::size_t count(const std::string& text, const std::string& needle);
bool well_formed(const TempDir& dir, const std::string& name);

// Too few groups of k for a cost fit: the text says so.
TEST(CostFit, TooFewGroupsAreSaidSo) {
    std::ostringstream out;
    std::ostringstream err;
    // 1000 values halve to 500, 250, 125, then 62 or 63, and then 31 or 32. For each k from 32 to
    // 60 the ranges of 62 and 63 are still split and those of 31 and 32 are not, so the 29 ks give
    // one and the same split tree. That is a single group, where the fit has three costs to find.
    ASSERT_EQ(run_ksweep({"--random", "1000", "--k", "32:60", "--repeat", "1"}, out, err, false), 0);
    EXPECT_NE(out.str().find("too few groups of k (1) to fit three costs"), std::string::npos);
}

// The rows can be followed by hand. Set 1 at k 3 splits 5 2 9 1 once: the range of 4 is merged
// with 3 comparisons, and its two leaves of 2 take one shift and one comparison each. Set 2 at k 2
// splits 4 8 1 into 4 8 and 1: one comparison in the longer leaf, no shift, and one comparison in
// the merge, after which 4 8 is copied.
TEST(Levels, CsvRowsOfTheExample) {
    TempDir dir;
    // A set file gives a set's own k on one line and its values on the next, with a blank line
    // between sets. The two sets here recur through the tests, so their counts can be compared
    // from one output form to another.
    write_file(dir / "sets.txt", "3\n5 2 9 1\n\n2\n4 8 1\n");
    std::ostringstream out;
    std::ostringstream err;
    // With --k own the k column differs between the sets, 3 and then 2, which shows that each set
    // was split by the number above it.
    ASSERT_EQ(run_ksweep({"--levels", "--k", "own", "--csv", (dir / "sets.txt").string()}, out, err, false), 0);
    EXPECT_EQ(out.str(),
              "set,k,depth,ranges,min_length,max_length,leaves,merge_comparisons,insertion_shifts,insertion_comparisons\n"
              "1,3,0,1,4,4,0,3,0,0\n1,3,1,2,2,2,2,0,2,2\n2,2,0,1,3,3,0,1,0,0\n2,2,1,2,1,2,2,0,0,1\n");
}

// The tree of the example's first set at k 3: two leaves of one shift
// each, a merge of 3 comparisons, totals 3 and 2.
TEST(Tree, OfTheExamplesFirstSet) {
    TempDir dir;
    write_file(dir / "sets.txt", "3\n5 2 9 1\n\n2\n4 8 1\n");
    std::ostringstream out;
    std::ostringstream err;
    const std::string tree = (dir / "tree.svg").string();
    // Here the k comes from the option. The first set of the file is the one drawn, though the
    // file holds two.
    ASSERT_EQ(run_ksweep({"--tree", tree, "--k", "3", (dir / "sets.txt").string()}, out, err, false), 0) << err.str();
    const std::string svg = read_file(tree);
    // The counts tie the drawing to the sort: two leaves, each labelled with its 1 shift, and one
    // merge labelled with its 3 comparisons. Since 1 and 3 appear on different kinds of node, a
    // swapped label would show.
    EXPECT_EQ(count(svg, "data-kind=\"leaf\""), 2u);
    EXPECT_EQ(count(svg, "data-kind=\"merge\""), 1u);
    EXPECT_EQ(count(svg, "data-count=\"1\""), 2u);
    EXPECT_EQ(count(svg, "data-count=\"3\""), 1u);
    // Merge comparisons come first and insertion shifts second, the order the other outputs use
    // too.
    EXPECT_NE(svg.find("data-totals=\"3 2\""), std::string::npos);
    EXPECT_NE(svg.find(">1 2 5 9</text>"), std::string::npos);
    // Each range shows its input beside its sorted values, and says both on hover.
    EXPECT_NE(svg.find("font-style=\"italic\">5 2 9 1</text>"), std::string::npos);
    EXPECT_NE(svg.find("font-style=\"italic\">5 2</text>"), std::string::npos);
    EXPECT_NE(svg.find("<title>[0..1]: in 5 2; sorted 2 5; 1 shift</title>"), std::string::npos);
    EXPECT_NE(svg.find("<title>[0..3]: in 5 2 9 1; sorted 1 2 5 9; 3 comparisons</title>"), std::string::npos);
    // The searches above would pass on a document with a tag left open; the XML parser is what
    // catches that.
    EXPECT_TRUE(well_formed(dir, "tree.svg"));
    std::ostringstream big;
    std::ostringstream why;
    // 65 is one past the largest set that is drawn. The failure is status 1, a run that could not
    // be done, and not status 2, which a malformed command line gives.
    EXPECT_EQ(run_ksweep({"--tree", tree, "--k", "3", "--random", "65"}, big, why, false), 1);
    EXPECT_EQ(why.str(), "ksweep: --tree draws a set of at most 64 values; set 1 holds 65\n");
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
    // A vector of rows, so that tests can index a field as rows[r][column] with row 0 the header
    // and the data from row 1.
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        // Splits at each comma and knows nothing of quotes, so a quoted field that holds commas
        // comes apart into several cells. An empty last field is dropped, because getline finds
        // nothing after the final comma. Callers that meet quoted fields must count columns from
        // the end of the row.
        std::istringstream cells(line);
        std::string cell;
        while (std::getline(cells, cell, ',')) fields.push_back(cell);
        rows.push_back(fields);
    }
    return rows;
}

// The records of CSV text without quotes, each field by its header's name
// (empty fields kept).
std::vector<std::map<std::string, std::string>> csv_records(const std::string& text) {
    const auto fields = [](const std::string& line) {
        std::vector<std::string> out(1);
        for (const char c : line) {
            if (c == ',') {
                out.emplace_back();
            } else {
                out.back() += c;
            }
        }
        return out;
    };
    std::istringstream lines(text);
    std::string line;
    std::getline(lines, line);
    const std::vector<std::string> header = fields(line);
    std::vector<std::map<std::string, std::string>> records;
    while (std::getline(lines, line)) {
        const std::vector<std::string> cells = fields(line);
        std::map<std::string, std::string>& record = records.emplace_back();
        for (std::size_t at = 0; at < header.size() && at < cells.size(); ++at) record[header[at]] = cells[at];
    }
    return records;
}

const std::vector<std::string> csv_columns = {
    "set", "n", "k", "merge_comparisons", "insertion_shifts", "total", "ns", "ns_min", "ns_q1", "ns_q3",
    "as_fast", "expected_merge_comparisons", "expected_insertion_shifts", "kernel", "sd_merge_comparisons",
    "sd_insertion_shifts", "sd_total", "z_total", "p_total", "null", "shuffles", "statistic", "fastest_share",
    "unsteady", "insertion_comparisons", "key_comparisons", "expected_insertion_comparisons",
    "expected_key_comparisons", "sd_insertion_comparisons", "sd_key_comparisons", "trials", "trials_fastest",
    "fastest_edge", "band_edge", "fit_status", "least_work_k", "least_work_k_every", "fewest_comparisons_k",
    "fewest_comparisons_k_every", "best_merge_comparisons", "worst_merge_comparisons", "best_insertion_shifts",
    "worst_insertion_shifts", "group", "group_last_k", "bounds_for"};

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
    // The note, once; any other line is a warning of unsteady timings, which
    // depends on the machine.
    std::istringstream lines(err.str());
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line, "ksweep: k past n sorts as k = n (one insertion sort), so ranges stop at n");
    while (std::getline(lines, line)) EXPECT_EQ(line.rfind("ksweep: warning: set ", 0), 0u) << line;
    EXPECT_EQ(rows[0], csv_columns);
    std::vector<int> in_band(sets.size(), 0);  // Per set.
    for (std::size_t r = 1; r < rows.size(); ++r) {
        ASSERT_EQ(rows[r].size(), csv_columns.size());
        const std::size_t set = static_cast<std::size_t>(std::stoi(rows[r][0])) - 1;
        const int k = std::stoi(rows[r][2]);
        const ReferenceResult literal = reference_sort(sets[set], k);
        const std::int64_t m = literal.m_cmp;
        const std::int64_t i = literal.i_cmp;
        EXPECT_EQ(rows[r][13], kernel_name(fastest_kernel()));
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
        // Insertion sort's comparisons, against the literal sort's count of them.
        const std::int64_t compared = literal.insertion_comparisons;
        EXPECT_EQ(std::stoll(rows[r][24]), compared) << "row " << r;
        EXPECT_EQ(std::stoll(rows[r][25]), m + compared) << "row " << r;
        const ExpectedCounts<double> ec = expected_comparisons<double>(static_cast<long long>(sets[set].size()), k);
        EXPECT_NEAR(std::stod(rows[r][26]), ec.insertion_shifts, 1e-6 * (1 + ec.insertion_shifts));
        EXPECT_NEAR(std::stod(rows[r][27]), ec.merge_comparisons + ec.insertion_shifts, 1e-6 * (1 + ec.insertion_shifts));
        EXPECT_EQ(rows[r][30], "3");  // The default trials, as many as the 3 rounds.
        const CountBounds b = count_bounds(static_cast<long long>(sets[set].size()), k);
        EXPECT_EQ(std::vector<std::string>(rows[r].end() - 7, rows[r].end() - 3),
                  (std::vector<std::string>{std::to_string(b.best_merge_comparisons),
                                            std::to_string(b.worst_merge_comparisons),
                                            std::to_string(b.best_insertion_shifts),
                                            std::to_string(b.worst_insertion_shifts)}));
        // The group's bounds: its ks run from its key to its last k, and
        // every k between sorts as k does.
        const long long group = std::stoll(rows[r].end()[-3]);
        const long long last = std::stoll(rows[r].end()[-2]);
        EXPECT_EQ(rows[r].back(), "distinct values");  // Random ints: distinct.
        EXPECT_LE(group, k);
        EXPECT_LE(k, last);
        const ReferenceResult at_last = reference_sort(sets[set], static_cast<int>(last));
        EXPECT_EQ(at_last.m_cmp, m) << "row " << r;
        EXPECT_EQ(at_last.i_cmp, i) << "row " << r;
        const long long n = std::stoll(rows[r][1]);
        if (last < n) {
            EXPECT_NE(split_groups(n, {static_cast<int>(last) + 1}).front(), group) << "row " << r;
        }
        EXPECT_EQ(split_groups(n, {static_cast<int>(group)}).front(), group) << "row " << r;
        EXPECT_LE(b.best_total(), m + i);
        EXPECT_LE(m + i, b.worst_total());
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
    // Built from the same list that --kernel all stands for, so the test holds on any CPU,
    // whatever number of kernels it runs.
    std::vector<std::string> kernels;
    for (const Kernel kernel : supported_kernels()) kernels.push_back(kernel_name(kernel));
    const auto rows = csv_rows(out.str());
    // A header, then 2 sets times 4 ks times the kernels. Both sets have at least 4 values, so the
    // range 1:4 is not cut.
    ASSERT_EQ(rows.size(), 1 + 2 * 4 * kernels.size());
    for (std::size_t r = 1; r < rows.size(); ++r) {
        const std::size_t row = r - 1;
        // The kernel changes fastest from row to row, then k, then the set, so the remainder of
        // the row number picks the kernel.
        EXPECT_EQ(rows[r][13], kernels[row % kernels.size()]) << "row " << r;
        // With 3 kernels, row 5 has row % 3 = 1, so its group began at row 4.
        const std::size_t first = r - row % kernels.size();  // The same set and k on the first kernel.
        // The first six columns run from the set to the total. Kernels may differ in time but not
        // in these, since they are counts of one and the same sort.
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
    // A single round: the test looks at counts, which do not depend on how often the sort is
    // timed.
    ASSERT_EQ(run_ksweep({"--k", "own", "--csv", "--repeat", "1", (dir / "sets.txt").string()}, out, err, false), 0);
    const auto rows = csv_rows(out.str());
    ASSERT_EQ(rows.size(), 3u);
    // Set, n, k, merge comparisons, shifts and total. The k of 3 is the one in the file, and the
    // figures are those worked out for this set at k 3 above.
    EXPECT_EQ(std::vector<std::string>(rows[1].begin(), rows[1].begin() + 6),
              (std::vector<std::string>{"1", "4", "3", "3", "2", "5"}));
    // The second set at its own k of 2: 4 8 is in order already, so there is no shift, and the
    // merge ends after one comparison when 1 has been placed.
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
    // The set keeps its number from the file and is not renumbered to 1 because it is swept alone.
    for (std::size_t r = 1; r < rows.size(); ++r) EXPECT_EQ(rows[r][0], "2");
    std::ostringstream none;
    std::ostringstream why;
    // The number is well formed, so this is not a usage error. That the set is missing can be
    // known only from the file, and the run ends with status 1.
    EXPECT_EQ(run_ksweep({"--set", "3", "--repeat", "1", (dir / "sets.txt").string()}, none, why, false), 1);
    EXPECT_EQ(why.str(), "ksweep: " + (dir / "sets.txt").string() + " holds 2 sets, so there is no set 3\n");
}

// --svg - puts the chart, and only the chart, on standard output.
TEST(KSweep, TheChartCanGoToStandardOutput) {
    std::ostringstream out;
    std::ostringstream err;
    ASSERT_EQ(run_ksweep({"--svg", "-", "--random", "50", "--k", "1:4", "--repeat", "1"}, out, err, false), 0);
    // Nothing may come before the XML declaration, or the stream would not be a valid document.
    EXPECT_EQ(out.str().substr(0, 5), "<?xml");
    EXPECT_EQ(out.str().find("Set 1: n = 50 (random, seed 1); 1 round;"), out.str().find("Set 1:"));
    // Nor may anything follow the root element: a table printed after the chart would be seen
    // here.
    EXPECT_EQ(out.str().substr(out.str().size() - 7), "</svg>\n");
}

// The text names the data, the rounds and the kernels, and each kernel's
// fastest k.
TEST(KSweep, TheTableNamesWhatWasMeasured) {
    // Two kernels are asked for so that the heading, the columns and the closing lines must each
    // tell them apart by name.
    std::ostringstream out;
    std::ostringstream err;
    ASSERT_EQ(run_ksweep({"--kernel", "plain,literal", "--ascending", "40", "--k", "1:8", "--repeat", "2"}, out, err,
                         false),
              0);
    const std::string text = out.str();
    // Only the first line is compared in full. The heading holds no measured figure, while the
    // table below it does, so the later checks look for fragments.
    EXPECT_EQ(text.substr(0, text.find('\n')), "Set 1: n = 40 (ascending); 2 rounds; kernels plain, literal");
    EXPECT_NE(text.find("  plain median  as fast  literal median  as fast"), std::string::npos);
    EXPECT_NE(text.find("\nfastest (plain, by the median): k = "), std::string::npos);
    EXPECT_NE(text.find("\nfastest (literal, by the median): k = "), std::string::npos);
}

// At k = n the sort is one insertion sort over the whole set, whose shifts equal the number of
// inversions. In a descending set each pair is inverted, which gives the largest count 100 values
// can have. Using at() makes a missing row or column throw instead of reading outside the vector.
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
                                                 "as_fast_from", "as_fast_to", "as_fast", "kernel", "fastest_edge",
                                                 "least_work_k_every", "fewest_comparisons_k", "break_even_k",
                                                 "break_even_beyond"}));
    ASSERT_EQ(rows.size(), 1 + sweep_sizes({2, 300, 5}).size());
    for (std::size_t r = 1; r < rows.size(); ++r) {
        const long long n = std::stoll(rows[r][0]);
        const std::vector<int> values = make_values(Shape::random, n, 3);
        int best_k = 0;
        std::int64_t best_total = -1;
        int every_k = 0;  // Over every k from 1 to n.
        std::int64_t every_total = -1;
        for (int k = 1; k <= n; ++k) {
            std::vector<int> a = values;
            std::int64_t m = 0;
            std::int64_t i = 0;
            insertion_sort(a.data(), 0, static_cast<int>(n) - 1, k, m, i);
            if (k <= 128 && (best_total < 0 || m + i < best_total)) {
                best_total = m + i;
                best_k = k;
            }
            if (every_total < 0 || m + i < every_total) {
                every_total = m + i;
                every_k = k;
            }
        }
        EXPECT_EQ(std::stoi(rows[r][1]), best_k) << "n " << n;
        EXPECT_EQ(std::stoll(rows[r][2]), best_total) << "n " << n;
        // From the end: the quoted band before it may hold commas.
        EXPECT_EQ(std::stoi(rows[r][rows[r].size() - 4]), every_k) << "n " << n;
        EXPECT_GE(std::stoi(rows[r][rows[r].size() - 2]), 1) << "n " << n;  // k = 1 is as fast as itself.
        EXPECT_LE(std::stoi(rows[r][5]), std::stoi(rows[r][3]));
        EXPECT_GE(std::stoi(rows[r][6]), std::stoi(rows[r][3]));
    }
}

// A command line that parses but cannot be carried out, with the exact message it must end in.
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
    // Each case gets a fresh folder with the same contents, so a file left behind by one case
    // cannot hide the failure of another.
    TempDir dir;
    // Serves twice, as an output path that cannot be written and as an input path that cannot be
    // read as a file.
    std::filesystem::create_directory(dir / "d");
    write_file(dir / "empty.txt", "");
    // Blanks, tabs and newlines but no token, which must be treated like the empty file and not as
    // a set without values.
    write_file(dir / "blank.txt", " \n\n\t\n");
    write_file(dir / "bad.txt", "abc\n");
    // Puts the test's folder in place of each "@" in an argument or a message. The search starts
    // again from the front after each replacement, so it counts on a folder path that has no "@"
    // in it.
    auto place = [&](std::string s) {
        for (std::size_t at = s.find('@'); at != std::string::npos; at = s.find('@')) s.replace(at, 1, dir.path().string());
        return s;
    };
    std::vector<std::string> args;
    for (const std::string& a : GetParam().args) args.push_back(place(a));
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(run_ksweep(args, out, err, false), 1);
    // The message goes through the same replacement as the arguments, because it quotes the paths
    // as they were given.
    EXPECT_EQ(err.str(), place(GetParam().err));
    EXPECT_EQ(out.str(), "");
    // Several cases name this path as their chart, in a folder that can be written. It must not
    // exist afterwards, not even empty, when it was the input that failed.
    EXPECT_FALSE(std::filesystem::exists(dir / "c.svg"));
}

// The first two rows fail on the output and the others on the input. The operating system's own
// reason is quoted after the path, while a malformed set file is reported with its line number and
// the text found.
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

// An output that names the input, by any name or link, is refused before
// the sweep with status 2, and the data stay as they were.
TEST(KSweep, AnOutputOntoTheInputIsRefused) {
    TempDir dir;
    // Kept in a variable because the test's main question, asked after each refusal, is whether
    // the file still holds exactly these bytes.
    const std::string data = "3\n5 2 9 1 7\n\n";
    write_file(dir / "v.txt", data);
    // The target is relative, so it is resolved from the folder the link lies in. The chart's name
    // and the input's name differ as text here.
    std::filesystem::create_symlink("v.txt", dir / "link.svg");
    // A hard link is a second name for the same file with nothing to follow, so comparing resolved
    // paths would not reveal it; only the identity of the file does.
    std::filesystem::create_hard_link(dir / "v.txt", dir / "hard.svg");
    const std::string v = (dir / "v.txt").string();
    const std::string refused = ", the file being read: the chart would replace the data\n";
    // Pairs of arguments and message. The message names the output as it was given and then the
    // input, so the two link cases show both names while the others repeat one.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
        {{"--repeat", "1", "--svg", v, v}, "ksweep: --svg " + v + " names " + v + refused},
        {{"--tree", v, "--k", "3", v}, "ksweep: --tree " + v + " names " + v + refused},
        {{"--repeat", "1", "--values", v, "--svg", v}, "ksweep: --svg " + v + " names " + v + refused},
        {{"--repeat", "1", "--svg", (dir / "link.svg").string(), v},
         "ksweep: --svg " + (dir / "link.svg").string() + " names " + v + refused},
        {{"--repeat", "1", "--svg", (dir / "hard.svg").string(), v},
         "ksweep: --svg " + (dir / "hard.svg").string() + " names " + v + refused},
    };
    for (const auto& [args, message] : cases) {
        std::ostringstream out;
        std::ostringstream err;
        // Status 2, as for a usage error: the command asks for something that must not be done,
        // whatever the data hold.
        EXPECT_EQ(run_ksweep(args, out, err, false), 2) << message;
        EXPECT_EQ(err.str(), message);
        EXPECT_EQ(out.str(), "");
        EXPECT_EQ(read_file(dir / "v.txt"), data);
        // Writing by way of a temporary file and a rename would replace the link itself, so it
        // must still be a link, besides the data being unchanged.
        EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.svg"));
    }
    // Standard output appended to the input, and the input read from
    // standard input with the chart put in its place.
    const std::string ksweep = std::string("'") + KSWEEP_BIN + "'";
    // This needs a real process, since the shell opens v.txt for appending as its standard output
    // before ksweep starts. The echo is outside the redirection, so the exit status reaches the
    // captured output and not the file.
    const auto appended = run_in(dir.path(), ksweep + " --csv --repeat 1 --k 1:2 v.txt >>v.txt; echo $?");
    EXPECT_EQ(appended.out, "2\n");
    EXPECT_EQ(appended.err, "ksweep: standard output is v.txt, the file being read: the output would be read as data\n");
    // Here the input has no name on the command line, being standard input, yet it is the file
    // that --svg would replace. The message therefore says standard input.
    const auto from_stdin = run_in(dir.path(), ksweep + " --repeat 1 --values - --svg v.txt <v.txt >/dev/null; echo $?");
    EXPECT_EQ(from_stdin.out, "2\n");
    EXPECT_EQ(from_stdin.err, "ksweep: --svg v.txt names standard input, the file being read: the chart would replace the data\n");
    EXPECT_EQ(read_file(dir / "v.txt"), data);
}

// A run that fails after some sets were swept leaves an earlier chart at
// the path as it was, and no other file.
TEST(KSweep, AFailedRunLeavesTheEarlierChart) {
    TempDir dir;
    write_file(dir / "chart.svg", "the earlier chart");
    // The first set is sound and the second has abc where its k should be, so the failure comes
    // after work has been done and with a chart already under way.
    write_file(dir / "sets.txt", "1\n3 2 1\n\nabc\n");
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(run_ksweep({"--repeat", "1", "--svg", (dir / "chart.svg").string(), (dir / "sets.txt").string()}, out,
                         err, false),
              1);
    // The path must hold either the old chart or a finished new one; a run that fails must not
    // have emptied or half-filled it.
    EXPECT_EQ(read_file(dir / "chart.svg"), "the earlier chart");
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) files += entry.is_regular_file() ? 1 : 0;
    // The chart and the set file. A temporary file forgotten on the way out would make it three.
    EXPECT_EQ(files, 2u);
}

// Killed in the middle of a sweep, ksweep leaves the earlier chart and no
// half-written or temporary file.
TEST(KSweep, AKilledRunLeavesTheEarlierChart) {
    TempDir dir;
    write_file(dir / "chart.svg", "the earlier chart");
    const auto r = run_in(dir.path(), std::string("'") + KSWEEP_BIN +
                                          "' --random 300000 --k 1:128 --repeat 1000 --svg chart.svg >/dev/null 2>&1 & pid=$!; "
                                          "sleep 0.5; kill -9 $pid; wait $pid; echo killed");
    EXPECT_EQ(r.out, "killed\n");
    EXPECT_EQ(read_file(dir / "chart.svg"), "the earlier chart");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"chart.svg"});
}

// Counts the non-overlapping occurrences of needle in text.
std::size_t count(const std::string& text, const std::string& needle) {
    std::size_t found = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++found;
    return found;
}

// Lets xmllint parse the file in the test's folder; --noout keeps it from printing the document,
// and its exit status is 0 when the document is well formed. The name is put between single quotes
// for the shell, so it must not contain one.
bool well_formed(const TempDir& dir, const std::string& name) {
    return run_in(dir.path(), std::string("'") + XMLLINT_BIN + "' --noout '" + name + "'").status == 0;
}

// A file name with control bytes and bytes that are not UTF-8 still gives
// well-formed charts: each such byte is shown as U+FFFD.
TEST(Chart, NamesThatAreNotTextStayWellFormed) {
    TempDir dir;
    // The bytes cover different ways of not being text: a control character that XML 1.0 forbids
    // even when escaped, two bytes that occur nowhere in UTF-8, and a surrogate half encoded in
    // three bytes, which looks like UTF-8 but is not valid.
    const std::string name = "bad\x01\xff\xfe\xed\xa0\x80.txt";
    write_file(dir / name, "3\n5 2 9 1 7\n\n");
    std::ostringstream out;
    std::ostringstream err;
    ASSERT_EQ(run_ksweep({"--repeat", "1", "--k", "1:3", "--svg", (dir / "c.svg").string(), (dir / name).string()}, out,
                         err, false),
              0)
        << err.str();
    // The tree is drawn by another option from the same file, so its title must go through the
    // same cleaning.
    ASSERT_EQ(run_ksweep({"--tree", (dir / "t.svg").string(), "--k", "3", (dir / name).string()}, out, err, false), 0)
        << err.str();
    for (const char* chart : {"c.svg", "t.svg"}) {
        EXPECT_TRUE(well_formed(dir, chart)) << chart;
        // EF BF BD is U+FFFD in UTF-8. Three in a row after "bad" show that the first three bytes
        // were replaced one for one, neither dropped nor merged into one mark.
        EXPECT_NE(read_file(dir / chart).find("bad\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"), std::string::npos) << chart;
    }
}

// The value of attribute name in the start tag tag, or fallback.
std::string attribute(const std::string& tag, const std::string& name, const std::string& fallback = "") {
    // The blank before the name keeps a short name from matching the end of a longer one: x must
    // not be found in cx.
    const std::size_t at = tag.find(" " + name + "=\"");
    if (at == std::string::npos) return fallback;
    // Skips the blank, the name, the equals sign and the opening quote. For x that is 1 + 3 = 4
    // characters.
    const std::size_t from = at + name.size() + 3;
    return tag.substr(from, tag.find('"', from) - from);
}

// The attributes of an SVG document that hold a number and hold no finite
// one ("nan", "inf"): only numbers' attributes are read, so that a title or
// label naming a file (a temporary folder may be called anything) cannot
// make the check fail.
std::vector<std::string> non_finite_numbers(const std::string& svg) {
    static const std::set<std::string> words{"id", "xmlns", "version", "encoding", "fill", "stroke",
                                             "font-family", "font-weight", "text-anchor", "clip-path"};
    std::vector<std::string> found;
    // Each attribute: a name of letters and '-' after a space, then ="...".
    for (std::size_t eq = svg.find("=\""); eq != std::string::npos; eq = svg.find("=\"", eq + 2)) {
        std::size_t start = eq;
        while (start > 0 && (std::isalpha(static_cast<unsigned char>(svg[start - 1])) || svg[start - 1] == '-')) --start;
        if (start == eq || start == 0 || svg[start - 1] != ' ') continue;
        const std::string name = svg.substr(start, eq - start);
        const std::size_t close = svg.find('"', eq + 2);
        if (close == std::string::npos) break;
        std::string value = svg.substr(eq + 2, close - eq - 2);
        if (words.contains(name) || name.starts_with("data-")) continue;
        std::transform(value.begin(), value.end(), value.begin(), [](unsigned char c) { return std::tolower(c); });
        if (value.find("nan") != std::string::npos || value.find("inf") != std::string::npos) {
            found.push_back(name + "=\"" + value + "\"");
        }
    }
    return found;
}

// The characters of UTF-8 text once its entities are read: every byte but
// those that continue a character, an entity counting one.
double characters(const std::string& text) {
    double count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Jumps to the semicolon that closes the entity, which is then counted as its one
        // character: "a&lt;b" counts 3. Text in a well-formed document has that semicolon, because
        // a bare ampersand is not allowed in it.
        if (text[i] == '&') i = text.find(';', i);
        // Bytes of the form 10xxxxxx continue a character and are not counted, so the two bytes of
        // a micro sign count once.
        count += (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    }
    return count;
}

// The labels of an SVG document whose box does not lie inside its viewBox,
// each box worked out from the text's position, anchor, size and turn,
// with 0.6 of the font size as the width of a character and the font size
// as its height (above the baseline, and a fifth of it below).
std::vector<std::string> labels_outside(const std::string& svg) {
    // The root's start tag without its closing bracket. The attributes are looked up in this piece
    // alone, so that none of a later element is taken for the root's.
    const std::string root = svg.substr(svg.find("<svg"), svg.find('>', svg.find("<svg")) - svg.find("<svg"));
    std::istringstream box(attribute(root, "viewBox"));
    double left = 0, top = 0, width = 0, height = 0;
    box >> left >> top >> width >> height;
    // Labels without a font size of their own inherit this one; 16 is the fallback when the root
    // gives none either.
    const double base_size = std::stod(attribute(root, "font-size", "16"));
    std::vector<std::string> outside;
    // Returns an entry that is no label, so that a chart without a usable viewBox fails the
    // caller's comparison with an empty list instead of passing unchecked.
    if (!(width > 0 && height > 0)) return {"no viewBox"};
    for (std::size_t at = svg.find("<text"); at != std::string::npos; at = svg.find("<text", at + 1)) {
        const std::size_t close = svg.find('>', at);
        const std::string tag = svg.substr(at, close - at);
        const std::string text = svg.substr(close + 1, svg.find("</text>", close) - close - 1);
        // The label's own size comes first and the root's second. Sizes set on a group in between
        // are not looked at.
        const double size = std::stod(attribute(tag, "font-size", std::to_string(base_size)));
        // Without a fallback a missing x or y is an empty string, and stod throws on that, so a
        // label without a position stops the test.
        const double x = std::stod(attribute(tag, "x"));
        const double y = std::stod(attribute(tag, "y"));
        const double w = 0.6 * size * characters(text);
        const std::string anchor = attribute(tag, "text-anchor", "start");
        // The anchor says which point of the text x is: its middle, its end or, by default, its
        // start. A label 60 wide at x = 100 starts at 70, 40 or 100.
        const double x0 = anchor == "middle" ? x - w / 2 : anchor == "end" ? x - w : x;
        // Corners across, then turned about the rotation's centre (a quarter
        // turn back, the only turn the charts use).
        std::vector<std::pair<double, double>> corners{{x0, y - size}, {x0 + w, y - size}, {x0, y + size / 5}, {x0 + w, y + size / 5}};
        const std::string turn = attribute(tag, "transform");
        if (!turn.empty()) {
            double angle = 0, cx = 0, cy = 0;
            std::sscanf(turn.c_str(), "rotate(%lf %lf %lf)", &angle, &cx, &cy);
            // The turn below is written for a quarter turn back only, so any other angle must be
            // reported rather than measured wrongly.
            EXPECT_EQ(angle, -90) << tag;
            for (auto& [px, py] : corners) {
                // Both differences are taken before px and py are overwritten, since each new
                // coordinate comes from the other old one. With y growing downwards, a corner 10
                // to the right of the centre (dx = 10, dy = 0) lands 10 above it.
                const double dx = px - cx;
                const double dy = py - cy;
                px = cx + dy;
                py = cy - dx;
            }
        }
        for (const auto& [px, py] : corners) {
            // Half a unit of leeway takes up the rounding of printed coordinates. One corner
            // outside is enough, and the break then keeps the label from being listed again for
            // its other corners.
            if (px < left - 0.5 || px > left + width + 0.5 || py < top - 0.5 || py > top + height + 0.5) {
                outside.push_back(tag + ">" + text);
                break;
            }
        }
    }
    return outside;
}

TEST(Chart, IsWellFormedWithItsSeriesAndOneBandPerTimePanel) {
    TempDir dir;
    write_file(dir / "sets.txt", "1\n5 2 9 1 7 3\n\n1\n4 3 2 1 0 -1 -2 -3 -4\n");
    std::ostringstream out;
    std::ostringstream err;
    const std::string svg_path = (dir / "chart.svg").string();
    ASSERT_EQ(run_ksweep({"--svg", svg_path, "--repeat", "3", (dir / "sets.txt").string()}, out, err, false), 0);
    const std::string svg = read_file(svg_path);
    const std::string ns = std::string("ns_") + kernel_name(fastest_kernel());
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
    EXPECT_EQ(non_finite_numbers(svg), std::vector<std::string>{});
    EXPECT_TRUE(well_formed(dir, "chart.svg"));
}

TEST(Chart, SinglePointSweepStillDraws) {
    SweepPoint point;
    point.k = 4;
    point.insertion_shifts = 2;
    KernelTimes times;
    times.kernel = Kernel::plain;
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
    EXPECT_NE(svg.find("fastest (plain, by the median): k = 4 (1.00 \u00b5s)"), std::string::npos);
    EXPECT_EQ(non_finite_numbers(svg), std::vector<std::string>{});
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
    EXPECT_EQ(non_finite_numbers(svg), std::vector<std::string>{});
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
    EXPECT_EQ(non_finite_numbers(sizes), std::vector<std::string>{});
    EXPECT_TRUE(well_formed(dir, "sweep.svg"));
    EXPECT_TRUE(well_formed(dir, "sizes.svg"));
}

// A sweep's chart has a panel of z against k (when the null has a spread),
// one time panel for every kernel, and every point's values on hover; a spread
// too thin to see is said in the legend.
TEST(Chart, PanelsOfZAndOfEachKernelWithEveryPointOnHover) {
    std::ostringstream out;
    std::ostringstream err;
    ASSERT_EQ(run_ksweep({"--svg", "-", "--kernel", "plain,literal", "--random", "3000", "--k", "1:40", "--repeat", "2"},
                         out, err, false),
              0);
    const std::string svg = out.str();
    EXPECT_EQ(count(svg, "data-series=\"z_total\""), 1u);
    EXPECT_NE(svg.find("z of the total against a random order of these values"), std::string::npos);
    EXPECT_EQ(count(svg, "<clipPath id=\"time-frame-"), 1u);  // One time panel holds every kernel.
    EXPECT_EQ(count(svg, "<title>k = 17: "), 2u);              // The work panel's point and the z panel's.
    EXPECT_EQ(count(svg, "<title>plain, k = 17: median "), 1u);
    EXPECT_EQ(count(svg, "<title>literal, k = 17: median "), 1u);
    // Counts in the millions beside a spread of some thousands: too thin to draw.
    std::ostringstream big;
    // At ks this small, 50000 values cost far more merge comparisons than they vary by, so the
    // band around the expectation would be thinner than the lines that bound it.
    ASSERT_EQ(run_ksweep({"--svg", "-", "--random", "50000", "--k", "1:3", "--repeat", "1"}, big, err, false), 0);
    EXPECT_NE(big.str().find("\u00b12 sd (thinner than the lines here: see z below)"), std::string::npos);
    // Values that sort alike in every order have no z to draw.
    std::ostringstream flat;
    // One distinct value leaves the null without spread, as in the test of the spread's text;
    // there the line says so, and here the panel must be left out.
    ASSERT_EQ(run_ksweep({"--svg", "-", "--few-distinct", "50", "--distinct", "1", "--k", "1:4", "--repeat", "1"}, flat,
                         err, false),
              0);
    EXPECT_EQ(count(flat.str(), "data-series=\"z_total\""), 0u);
}

// The size chart draws each k as a step across the stretch of its n, with
// a reference c lg n only beside a series it fits (here the fastest k,
// 3 lg n exactly, and not the flat k of least work), and says each point's
// values on hover.
TEST(Chart, SizesAreStepsBesideAReferenceOfLgNWhereItFits) {
    std::vector<SizePoint> made;
    for (const long long n : {16LL, 64LL, 256LL, 1024LL}) {
        SizePoint p;
        p.n = n;
        p.kernel = Kernel::plain;
        p.least_work_k = n == 64 ? 5 : 4;
        p.fastest_k = static_cast<int>(3 * std::log2(static_cast<double>(n)));
        p.band_from = p.fastest_k;
        p.band_to = p.fastest_k + 2;
        p.band = std::to_string(p.band_from) + "-" + std::to_string(p.band_to);
        made.push_back(p);
    }
    const std::string fitted = render_size_svg(made, "made up");
    EXPECT_EQ(count(fitted, "data-series=\"lg_n_fastest_plain\""), 1u);
    EXPECT_EQ(count(fitted, "data-series=\"lg_n_least_work\""), 0u);
    EXPECT_NE(fitted.find(">3 lg n, fitted to the fastest k, plain (R\u00b2 1.00)</text>"), std::string::npos);
    for (SizePoint& p : made) p.fastest_k = 40 + static_cast<int>(p.n % 7);
    const std::string none = render_size_svg(made, "made up");
    EXPECT_EQ(count(none, "data-series=\"lg_n_"), 0u);
    EXPECT_NE(none.find(">no c lg n fits these ks (see the text)</text>"), std::string::npos);
    std::ostringstream out;
    std::ostringstream err;
    ASSERT_EQ(run_ksweep({"--svg", "-", "--sizes", "16:256", "--repeat", "1", "--kernel", "plain"}, out, err, false), 0);
    const std::string svg = out.str();
    const std::size_t at = svg.find("data-series=\"fastest_k\"");
    ASSERT_NE(at, std::string::npos);
    const std::string points = attribute(svg.substr(svg.rfind("<polyline", at)), "points");
    EXPECT_EQ(std::count(points.begin(), points.end(), ','), 2 * 5);  // Two corners for each of 16, 32, ..., 256.
    EXPECT_EQ(count(svg, "<title>n = 64, plain: least work at k = "), 3u);  // Its least-work, fastest and break-even points.
    EXPECT_EQ(count(svg, "data-series=\"break_even_k_plain\""), 1u);
}

// Tick labels of counts never use a "k" suffix on a chart whose subject is k.
TEST(Chart, CountsAreWrittenWithoutAKSuffix) {
    std::ostringstream out;
    std::ostringstream err;
    ASSERT_EQ(run_ksweep({"--svg", "-", "--random", "3000", "--k", "1:8", "--repeat", "1"}, out, err, false), 0);
    const std::string svg = out.str();
    // Looks for a digit followed by k at the end of a label, such as 10k, with each digit in turn.
    // A label of k itself has no digit before it and is not caught.
    for (char digit = '0'; digit <= '9'; ++digit) {
        EXPECT_EQ(svg.find(std::string(1, digit) + "k</text>"), std::string::npos) << digit;
    }
    // The positive half of the test: a large tick is there and written out in full, so the loop
    // above did not pass for want of labels.
    EXPECT_NE(svg.find(">10000</text>"), std::string::npos);
}

// --counts gives the exact counts untimed: of the example's sets at k 3 as
// setsorter's records give them, with the best over every k; by default at
// every group of k, each row the reference sort's; and as CSV.
TEST(KSweep, CountsAreExactAndUntimed) {
    TempDir dir;
    write_file(dir / "sets.txt", "3\n5 2 9 1\n\n2\n4 8 1\n");
    std::ostringstream out;
    std::ostringstream err;
    ASSERT_EQ(run_ksweep({"--counts", "--k", "3", (dir / "sets.txt").string()}, out, err, false), 0) << err.str();
    const std::string file = (dir / "sets.txt").string();
    // Nothing here is timed, so the whole text can be compared. In set 1, k 3 cuts 4 values just
    // as k 2 does, hence group 2. Its bounds follow from two leaves of 2: at best no shift and a
    // merge of 2 comparisons, total 2; at worst one shift each and 3 comparisons, total 5. The
    // least work at k 4 is the 4 inversions of 5 2 9 1 in one insertion sort.
    EXPECT_EQ(out.str(),
              "Set 1: n = 4 (set 1 of " + file + "); exact counts, untimed\n"
              "         k       group  merge comparisons   insertion shifts              total  insertion comparisons"
              "    key comparisons         best total        worst total\n"
              "         3           2                  3                  2                  5                      2"
              "                  5                  2                  5\n"
              "(best and worst total: the fewest and the most merge comparisons and shifts any order of 4 values gives "
              "at k: each leaf in order or reversed, each merge's shorter run all below the other or the two "
              "interleaved to the end)\n"
              "least work over every k: k = 4 (4)\nfewest key comparisons over every k: k = 1 (5)\n\n"
              "Set 2: n = 3 (set 2 of " + file + "); exact counts, untimed\n"
              "         k       group  merge comparisons   insertion shifts              total  insertion comparisons"
              "    key comparisons         best total        worst total\n"
              "         3           3                  0                  2                  2                      3"
              "                  3                  0                  3\n"
              "(best and worst total: the fewest and the most merge comparisons and shifts any order of 3 values gives "
              "at k: each leaf in order or reversed, each merge's shorter run all below the other or the two "
              "interleaved to the end)\n"
              "least work over every k: k = 2 (1)\nfewest key comparisons over every k: k = 1 (2)\n\n");
    EXPECT_EQ(err.str(), "");
    std::ostringstream csv;
    // Without --k the ks are one for each group, that is for each different split tree of 3000
    // values.
    ASSERT_EQ(run_ksweep({"--counts", "--csv", "--nearly-sorted", "3000", "--seed", "4"}, csv, err, false), 0);
    const auto rows = csv_rows(csv.str());
    ASSERT_EQ(rows.front(), (std::vector<std::string>(columns::counts.begin(), columns::counts.end())));
    // Shape, size and seed are those of the command line, so the reference sort below works on the
    // same values as the run.
    const std::vector<int> values = make_values(Shape::nearly_sorted, 3000, 4);
    const std::vector<int> ks = every_group_k(3000);
    // Compared with an ASSERT because the loop indexes rows by the positions of ks; a short table
    // would be read past its end.
    ASSERT_EQ(rows.size(), ks.size() + 1);
    for (std::size_t at = 0; at < ks.size(); ++at) {
        const ReferenceResult r = reference_sort(values, ks[at]);
        const std::vector<std::string>& row = rows[at + 1];
        // The columns of this CSV are those of columns::counts, so k is at 2, the two counts at 4
        // and 5 and insertion comparisons at 7, other places than in the timed sweep's CSV.
        EXPECT_EQ(row[2], std::to_string(ks[at]));
        EXPECT_EQ(row[4], std::to_string(r.m_cmp)) << ks[at];
        EXPECT_EQ(row[5], std::to_string(r.i_cmp)) << ks[at];
        EXPECT_EQ(row[7], std::to_string(r.insertion_comparisons)) << ks[at];
    }
}

// --steps prints every step of the sort of the first set (or --set N),
// numbered, with its running counts, ending at the record's totals; --json
// writes the same steps as data (to standard output with -), --html a page;
// a set past the limit is refused.
TEST(KSweep, StepsOfTheWorkedExampleEndAtTheRecordsTotals) {
    TempDir dir;
    write_file(dir / "sets.txt", "3\n5 2 9 1\n\n2\n4 8 1\n");
    const std::string file = (dir / "sets.txt").string();
    std::ostringstream out;
    std::ostringstream err;
    ASSERT_EQ(run_ksweep({"--steps", "--k", "3", "--json", (dir / "steps.json").string(), "--html",
                          (dir / "steps.html").string(), file},
                         out, err, false),
              0)
        << err.str();
    const std::string title = "Set 1: n = 4 (set 1 of " + file + "); k = 3, step by step";
    EXPECT_EQ(out.str(), title + "\n"
                         "values: 5 2 9 1\n"
                         "    1  split [0..3] after 1: [0..1] and [2..3]\n"
                         "    2  insertion sort of [0..1]\n"
                         "    3  shift: key 2 moves past 5 (insertion shifts 1)\n"
                         "    4  key 2 goes at 0, the front of [0..1], uncompared\n"
                         "    5  insertion sort of [2..3]\n"
                         "    6  shift: key 1 moves past 9 (insertion shifts 2)\n"
                         "    7  key 1 goes at 2, the front of [2..3], uncompared\n"
                         "    8  merge [0..1] with [2..3]\n"
                         "    9  compare 2 with 1: 1 from the right run placed at 0 (merge comparisons 1)\n"
                         "   10  compare 2 with 9: 2 from the left run placed at 1 (merge comparisons 2)\n"
                         "   11  compare 5 with 9: 5 from the left run placed at 2 (merge comparisons 3)\n"
                         "   12  copy 9, the rest of the right run, to 3, uncompared\n"
                         "totals: merge comparisons 3, insertion shifts 2 (the record's \"Merge sort comparisons\" "
                         "and \"Insertion sort comparisons\"); insertion sort's key comparisons 2\n"
                         "sorted: 1 2 5 9\n");
    const std::string json = steps_json(sort_steps(std::vector<int>{5, 2, 9, 1}, 3), 1, title);
    EXPECT_EQ(read_file(dir / "steps.json"), json);
    EXPECT_NE(read_file(dir / "steps.html").find("<title>Set 1: n = 4"), std::string::npos);
    std::ostringstream data;
    ASSERT_EQ(run_ksweep({"--steps", "--k", "3", "--json", "-", file}, data, err, false), 0);
    EXPECT_EQ(data.str(), json);
    // Set 2 at its own k: a stop that keeps a key where it stands, and a
    // comparison that ends the inner loop.
    std::ostringstream second;
    ASSERT_EQ(run_ksweep({"--steps", "--k", "own", "--set", "2", file}, second, err, false), 0);
    EXPECT_NE(second.str().find("compare key 8 with 4: 4 is not above 8, so 8 goes at 1 (insertion comparisons 1)"),
              std::string::npos)
        << second.str();
    EXPECT_NE(second.str().find("totals: merge comparisons 1, insertion shifts 0"), std::string::npos);
    std::ostringstream big;
    std::ostringstream big_err;
    EXPECT_EQ(run_ksweep({"--steps", "--k", "4", "--random", "65"}, big, big_err, false), 1);
    EXPECT_EQ(big_err.str(), "ksweep: --steps traces a set of at most 64 values; set 1 holds 65\n");
}

// A plain column of numbers from a pipe is one set of all of them; a set
// file from a pipe is read as any set file.
TEST(KSweep, ValuesAndSetsFromStandardInput) {
    TempDir dir;
    const std::string ksweep = std::string("'") + KSWEEP_BIN + "'";
    // seq counts down from 100 to 1, one number on a line with no k and no blank lines, which
    // --values takes as a single set.
    const auto values = run_in(dir.path(), "seq 100 -1 1 | " + ksweep + " --values - --k 4 --csv --repeat 1");
    ASSERT_EQ(values.status, 0) << values.err;
    std::vector<int> descending(100);
    // Filling from the back with 1, 2, 3 and so on leaves 100 at the front, the same order that
    // seq prints.
    std::iota(descending.rbegin(), descending.rend(), 1);
    const ReferenceResult r = reference_sort(descending, 4);
    const auto rows = csv_rows(values.out);
    // The header and one row: one set at one k. Had the lines been read as several sets, there
    // would be more.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(rows[1].begin(), rows[1].begin() + 5),
              (std::vector<std::string>{"1", "100", "4", std::to_string(r.m_cmp), std::to_string(r.i_cmp)}));
    // The backslashes are doubled so that printf in the shell, and not the C++ compiler, turns
    // them into newlines. The operand - names standard input as the set file.
    const auto sets = run_in(dir.path(), "printf '3\\n5 2 9 1\\n\\n2\\n4 8 1\\n' | " + ksweep + " - --k own --csv --repeat 1");
    ASSERT_EQ(sets.status, 0) << sets.err;
    const auto set_rows = csv_rows(sets.out);
    ASSERT_EQ(set_rows.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(set_rows[1].begin(), set_rows[1].begin() + 6),
              (std::vector<std::string>{"1", "4", "3", "3", "2", "5"}));
    const auto nothing = run_in(dir.path(), "printf ' \\n\\n' | " + ksweep + " --values - --k 4");
    // Input without a value fails with status 1, while a token that cannot be read, below, gives
    // status 2.
    EXPECT_EQ(nothing.status, 1);
    EXPECT_EQ(nothing.err, "ksweep: standard input holds no value\n");
    // A token that is no number is refused, or read as the set files read it with --lenient.
    const auto refused = run_in(dir.path(), "printf '9 x3\\n' | " + ksweep + " --values - --k 2 --repeat 1");
    EXPECT_EQ(refused.status, 2);
    // The refusal comes before the sweep, so not even the heading of the table has been printed.
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err,
              "ksweep: standard input line 1, column 3: 'x3' is not a number\n"
              "ksweep: standard input holds 1 token that is no int32 number; --lenient reads them as far as they go\n");
    const auto text = run_in(dir.path(), "printf '9 x3\\n' | " + ksweep + " --values - --lenient --k 2 --repeat 1");
    EXPECT_EQ(text.status, 0);
    // n is 2: the token x3 is kept as a value, 0, and not skipped, so the set keeps its length and
    // the warning tells how many such values it holds.
    EXPECT_NE(text.out.find("n = 2 (the values of standard input)"), std::string::npos) << text.out;
    EXPECT_NE(text.err.find("ksweep: warning: standard input: 1 token not numbers, read as 0\n"), std::string::npos)
        << text.err;
}

// The values files of a researcher, end to end: what each reads as (its
// type, its counts, the sort that was timed) or why it is refused, with
// the exit status.
TEST(KSweep, ValuesFilesSweepAsTheirTypeOrAreRefused) {
    TempDir dir;
    write_file(dir.path() / "ts_ms.txt", "1700000000005\n1700000000001\n1700000000009\n1700000000003\n");
    write_file(dir.path() / "comma.txt", "1,2,3\n4,5,6\n");
    write_file(dir.path() / "sensors.csv", "sensor,ts,temp\n5,1735689600163,NaN\n5,1735689600164,\n6,1735689600165,21.5\n");
    write_file(dir.path() / "wide.txt", "1 2147483648\n");
    write_file(dir.path() / "m.csv", "time,value\n1,2.5\n2,nan\n3,-inf\n4,-0.0\n");
    const std::string ksweep = std::string("'") + KSWEEP_BIN + "'";
    struct Row {
        const char* args;
        int status;
        const char* out;  // Found in standard output ("" for none).
        const char* err;  // Found in standard error.
    };
    for (const Row& row : {
             Row{"--values ts_ms.txt --k 1:4 --repeat 1", 0, "; 1 round; generic (int64)\n",
                 "ksweep: ts_ms.txt read as int64, the narrowest of int32, int64 and float64 that holds every value"},
             Row{"--values ts_ms.txt --type int32 --k 2 --repeat 1", 2, "",
                 "ksweep: ts_ms.txt line 1, column 1: '1700000000005' lies outside the int32 range\n"},
             Row{"--values ts_ms.txt --kernel plain --k 2 --repeat 1", 2, "",
                 "ksweep: --kernel times int32 values; ts_ms.txt holds int64 values, which the generic sort sorts\n"},
             Row{"--values comma.txt --k 2 --repeat 1", 2, "",
                 "ksweep: comma.txt has 3 columns (1 to 3): pick one with --column\n"},
             // A CSV without --column is refused with the way to it, under --lenient too: no line's first
             // field is read as a value.
             Row{"--values sensors.csv --lenient --k 2 --repeat 1", 2, "",
                 "ksweep: sensors.csv has 3 columns (sensor, ts, temp): pick one with --column\n"},
             Row{"--values sensors.csv --column temp --k 2 --repeat 1", 2, "",
                 "ksweep: sensors.csv line 3, column 3 (temp): '' is empty\n"},
             Row{"--values sensors.csv --column temp --lenient --counts", 0, "(column temp of sensors.csv)",
                 "ksweep: sensors.csv: 1 NaN kept\nksweep: sensors.csv: 1 empty cell skipped\n"},
             Row{"--values sensors.csv --column temp --skip-nan --counts", 0, "n = 1 (column temp of sensors.csv)",
                 "ksweep: sensors.csv: 1 NaN skipped\nksweep: sensors.csv: 1 empty cell skipped\n"},
             Row{"--values wide.txt --type int32 --lenient --k 2 --repeat 1 --csv", 0, "\n1,2,2,",
                 "ksweep: warning: wide.txt: 1 token outside the int32 range, read as its nearest end\n"},
             Row{"--values m.csv --column value --k 1:4 --counts", 0, "\n         4           4                  0                  4",
                 "ksweep: m.csv read as float64"},
             Row{"--values m.csv --column value --steps --k 2", 1, "", "ksweep: --steps shows int32 values; these are float64\n"},
             Row{"--values m.csv --column nope --k 2", 2, "", "ksweep: m.csv: no column is named 'nope' (the first row holds: time, value)\n"},
             Row{"--type int64 --random 10", 2, "", "ksweep: --type reads --values's file, so it goes with --values\n"},
             Row{"--values m.csv --delimiter tab", 2, "", "ksweep: --delimiter splits the columns of --column's file, so it goes with --column\n"},
         }) {
        const auto run = run_in(dir.path(), ksweep + " " + row.args);
        EXPECT_EQ(run.status, row.status) << row.args << "\n" << run.err;
        EXPECT_NE(run.out.find(row.out), std::string::npos) << row.args << "\n" << run.out;
        EXPECT_NE(run.err.find(row.err), std::string::npos) << row.args << "\n" << run.err;
    }
}

// A generated set with --shape is a usage error, as with a file.
TEST(KSweep, AShapeBesideAGeneratedSetIsAUsageError) {
    std::ostringstream out;
    std::ostringstream err;
    // The table of command lines covers the parser's answer; this follows it through the program
    // to status 2.
    EXPECT_EQ(run_ksweep({"--random", "100", "--shape", "descending"}, out, err, false), 2);
    // The parser's message gets the program's name in front and the pointer to --help after it,
    // which failures of a run, such as a missing file, do not get.
    EXPECT_EQ(err.str(), "ksweep: --shape goes with --sizes\nTry 'ksweep --help' for more information.\n");
    EXPECT_EQ(out.str(), "");
}

// The text and the CSV give one answer against the null: for a set with
// ties from shuffles, for a distinct one exact; the text's largest |z| and
// its p are the CSV's at that k.
TEST(KSweep, TextAndCsvAgreeOnTheNull) {
    for (const std::vector<std::string>& data : {std::vector<std::string>{"--few-distinct", "600"},
                                                  std::vector<std::string>{"--random", "600"}}) {
        std::vector<std::string> args = data;
        args.insert(args.end(), {"--k", "1:6", "--repeat", "1", "--shuffles", "50"});
        std::ostringstream text;
        std::ostringstream csv;
        std::ostringstream err;
        ASSERT_EQ(run_ksweep(args, text, err, false), 0);
        args.push_back("--csv");
        ASSERT_EQ(run_ksweep(args, csv, err, false), 0);
        const auto rows = csv_rows(csv.str());
        const bool ties = data[0] == "--few-distinct";
        std::size_t far = 1;
        std::vector<int> ks;
        double p_min = 1;
        for (std::size_t r = 1; r < rows.size(); ++r) {
            EXPECT_EQ(rows[r][19], ties ? "shuffles" : "exact");
            // Shuffles stop early once the set is plainly like them.
            EXPECT_EQ(rows[r][20], rows[1][20]);
            if (ties) {
                EXPECT_TRUE(std::stoi(rows[r][20]) >= min_null_shuffles && std::stoi(rows[r][20]) <= 50) << rows[r][20];
            } else {
                EXPECT_EQ(rows[r][20], "0");
            }
            if (std::abs(std::stod(rows[r][17])) > std::abs(std::stod(rows[far][17]))) far = r;
            ks.push_back(std::stoi(rows[r][2]));
            p_min = std::min(p_min, std::stod(rows[r][18]));
        }
        const std::vector<long long> by_k = setsort::split_groups(std::stoll(rows[1][1]), ks);
        const std::set<long long> groups(by_k.begin(), by_k.end());
        char z[32];
        std::snprintf(z, sizeof z, "%.1f", std::stod(rows[far][17]));
        char p[32];
        std::snprintf(p, sizeof p, "%.2g", std::stod(rows[far][18]));
        // The sweep's p: a Sidak bound over the groups swept, from the smallest p of any k.
        char sweep_p[32];
        std::snprintf(sweep_p, sizeof sweep_p, "%.2g",
                      std::min(1.0, -std::expm1(static_cast<double>(groups.size()) * std::log1p(-p_min))));
        ASSERT_GT(groups.size(), 1u);
        // Shuffles give the sweep's p themselves: the share of them as far out at some group.
        const std::string sweep_p_text =
            ties ? "" : std::string(", p = ") + sweep_p + " for the largest of " + std::to_string(groups.size()) +
                            " groups (a Šidák bound; " + p + " at that k alone)";
        const std::string expected = std::string(ties ? "(from " + rows[1][20] + " shuffles of this set's values)"
                                                      : "(exact for distinct values)") +
                                     ": z = " + z + " at k = " + rows[far][2] + sweep_p_text;
        if (ties) {
            EXPECT_NE(text.str().find(" for the largest of " + std::to_string(groups.size()) + " groups (the share of " +
                                      rows[1][20] + " shuffles as far out at some group; " + p + " at that k alone)"),
                      std::string::npos)
                << text.str();
        }
        EXPECT_NE(text.str().find(expected), std::string::npos) << expected << "\n" << text.str();
    }
}

// Every label of every kind of chart lies inside the chart's viewBox: the
// sweep of one kernel and of several, with long file names in the title,
// the size chart, and split trees of 4 and of 64 values of any width.
TEST(Chart, EveryLabelLiesInsideTheViewBox) {
    TempDir dir;
    // 124 characters, far wider than a chart if written out, so the title must be shortened or
    // wrapped to pass.
    const std::string long_name = std::string(120, 'n') + ".txt";
    write_file(dir / long_name, "3\n5 2 9 1 7 3 8 6 4\n\n2\n4 8 1\n");
    const std::string file = (dir / long_name).string();
    // Returns the chart of a sweep from standard output. The arguments are taken by value, since
    // the common ones are added to the copy.
    const auto svg_of = [&](std::vector<std::string> args) {
        std::ostringstream out;
        std::ostringstream err;
        args.insert(args.end(), {"--repeat", "2", "--svg", "-"});
        EXPECT_EQ(run_ksweep(args, out, err, false), 0) << err.str();
        return out.str();
    };
    // Returns the drawing of a split tree. Each call writes over the same path and reads it back
    // at once, so the charts gathered below are separate strings.
    const auto tree_of = [&](std::vector<std::string> args) {
        std::ostringstream out;
        std::ostringstream err;
        const std::string path = (dir / "tree.svg").string();
        args.insert(args.end(), {"--tree", path});
        EXPECT_EQ(run_ksweep(args, out, err, false), 0) << err.str();
        return read_file(path);
    };
    // The cases stretch the labels in different directions: long titles, many kernels in the
    // legend, a tree at its deepest with 64 leaves of one value, and trees whose leaves hold
    // several values to write side by side.
    const std::vector<std::pair<std::string, std::string>> charts = {
        {"one kernel", svg_of({file})},
        {"two kernels", svg_of({"--kernel", "plain,literal", "--random", "3000", "--k", "1:40"})},
        {"every kernel by the minimum", svg_of({"--kernel", "all", "--statistic", "min", "--few-distinct", "2000"})},
        {"sizes", svg_of({"--kernel", "all", "--sizes", "16:256"})},
        {"tree of the example", tree_of({"--k", "3", file})},
        {"tree of 64 values at k 1", tree_of({"--k", "1", "--random", "64"})},
        {"tree of 64 values at k 4", tree_of({"--k", "4", "--random", "64"})},
        {"tree of 64 small values at k 2", tree_of({"--k", "2", "--ascending", "64"})}};
    for (const auto& [name, svg] : charts) {
        // Guards the next check, which would pass on a chart that has no labels at all.
        EXPECT_NE(svg.find("<text"), std::string::npos) << name;
        EXPECT_EQ(labels_outside(svg), std::vector<std::string>{}) << name;
        // The chart shows at its natural size, and a tree of 64 values stays within a screen's width or so.
        const std::string root = svg.substr(svg.find("<svg"));
        std::istringstream box(attribute(root, "viewBox"));
        double x = 0, y = 0, width = 0, height = 0;
        box >> x >> y >> width >> height;
        // When width and height equal those of the viewBox, one unit is one pixel, so the font
        // sizes are what the reader sees and the limit on width below is in pixels too.
        EXPECT_EQ(std::stod(attribute(root, "width")), width) << name;
        EXPECT_EQ(std::stod(attribute(root, "height")), height) << name;
        EXPECT_LE(width, 1500) << name;
    }
}

// The spans of k of the first array named key in a saved run's text, as a
// band's text gives them: "49-96, 100".
std::string saved_spans(const std::string& json, const std::string& key) {
    const std::size_t from = json.find("\"" + key + "\": [");
    if (from == std::string::npos) return "(no " + key + ")";
    std::vector<long long> numbers;
    int depth = 0;
    for (std::size_t at = json.find('[', from); at < json.size(); ++at) {
        if (json[at] == '[') ++depth;
        if (json[at] == ']' && --depth == 0) break;
        if (std::isdigit(static_cast<unsigned char>(json[at])) && !std::isdigit(static_cast<unsigned char>(json[at - 1]))) {
            numbers.push_back(std::stoll(json.substr(at)));
        }
    }
    std::string text;
    for (std::size_t i = 0; i + 1 < numbers.size(); i += 2) {
        if (!text.empty()) text.append(", ");
        text.append(std::to_string(numbers[i]));
        if (numbers[i + 1] > numbers[i]) text.append("-").append(std::to_string(numbers[i + 1]));
    }
    return text;
}

// --stable takes a merge's ties from the left run, as CLRS's L[i] <= R[j]:
// 1 1 2 1 at k 2 makes 2 merge comparisons where the default makes 3, in a
// sweep of ints and of floats, the counts, the levels and the steps.
TEST(Stable, TiesFromTheLeftRunEverywhere) {
    TempDir dir;
    write_file(dir / "ints.txt", "1 1 2 1\n");
    write_file(dir / "floats.txt", "1.5 1.5 2 1.5\n");
    const auto merges_at_2 = [&](std::vector<std::string> args) {
        std::ostringstream out;
        std::ostringstream err;
        args.insert(args.end(), {"--k", "2", "--csv"});
        if (std::find(args.begin(), args.end(), "--counts") == args.end()) args.insert(args.end(), {"--repeat", "1"});
        EXPECT_EQ(run_ksweep(args, out, err, false), 0) << err.str();
        const auto rows = csv_records(out.str());
        return rows.empty() ? std::string() : rows.front().at("merge_comparisons");
    };
    for (const char* file : {"ints.txt", "floats.txt"}) {
        const std::string path = (dir / file).string();
        EXPECT_EQ(merges_at_2({"--values", path}), "3") << file;
        EXPECT_EQ(merges_at_2({"--values", path, "--stable"}), "2") << file;
        EXPECT_EQ(merges_at_2({"--values", path, "--stable", "--counts"}), "2") << file;
    }
    std::ostringstream steps;
    std::ostringstream err;
    ASSERT_EQ(run_ksweep({"--values", (dir / "ints.txt").string(), "--steps", "--k", "2", "--stable"}, steps, err, false),
              0)
        << err.str();
    EXPECT_NE(steps.str().find("compare 1 with 1: 1 from the left run placed at 0 (merge comparisons 1)"),
              std::string::npos)
        << steps.str();
    std::ostringstream levels;
    ASSERT_EQ(run_ksweep({"--values", (dir / "ints.txt").string(), "--levels", "--k", "2", "--stable", "--csv"}, levels,
                         err, false),
              0);
    EXPECT_EQ(csv_records(levels.str()).front().at("merge_comparisons"), "2") << levels.str();
}

// --reference K is timed however slow: a walk that turns long before it
// goes on to its group, which keeps its samples in every trial, and the
// text says how many times as fast the fastest ran; a k outside --k is
// swept besides.
TEST(KMatters, TheReferenceIsTimedAndCompared) {
    std::ostringstream out;
    std::ostringstream err;
    ASSERT_EQ(run_ksweep({"--random", "3000", "--repeat", "3", "--kernel", "plain", "--reference", "1000", "--csv"}, out,
                         err, false),
              0)
        << err.str();
    bool timed = false;
    for (const auto& r : csv_records(out.str())) timed = timed || r.at("k") == "750";  // The group of 1000: 750-1499.
    EXPECT_TRUE(timed) << out.str();
    std::ostringstream text;
    ASSERT_EQ(run_ksweep({"--random", "3000", "--repeat", "3", "--kernel", "plain", "--reference", "1000"}, text, err,
                         false),
              0);
    EXPECT_NE(text.str().find(" times as fast as k = 1000 (the reference)"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find(" times as fast as merge sort alone (k = 1)"), std::string::npos) << text.str();
    std::ostringstream ranged;
    ASSERT_EQ(run_ksweep({"--random", "3000", "--repeat", "3", "--kernel", "plain", "--k", "1:40", "--reference", "100",
                          "--csv"},
                         ranged, err, false),
              0);
    const auto rows = csv_records(ranged.str());
    EXPECT_EQ(rows.back().at("k"), "100");
    EXPECT_EQ(rows.size(), 41u);
}

// A walk times one k per group; its band is every k of the groups in it,
// and the text and the saved run say the same band, the run also the ks
// timed. At n = 1000, k 32-61 sort alike, and so do k 63-124.
TEST(Band, TheTextAndTheSavedRunNameItsWholeGroups) {
    SweepSettings settings;
    settings.ks = {1, 2, 4, 8, 16, 32, 62, 63, 125, 250};
    settings.kernels = {Kernel::plain};
    settings.with_null = false;
    const std::vector<double> fast{1000.0, 1001.0, 999.0};
    const std::vector<double> slow{2000.0, 2001.0, 1999.0};
    KernelSamples samples(3, std::vector<std::vector<double>>(settings.ks.size(), slow));
    for (auto& trial : samples) trial[5] = trial[7] = fast;  // k 32 and 63.
    SavedRun run;
    run.provenance.kernels = {"plain"};
    run.sweeps.push_back(sweep_of_samples(1, make_values(Shape::random, 1000, 1), settings, {samples}));
    const std::string text = answers_text(run.sweeps[0], {});
    EXPECT_NE(text.find("as fast within noise in any trial: k 32, 63 (every k of their groups, which sort alike: "
                        "32-61, 63-124); left out, outside every trial's band: k 62 (100.0% slower)\n"),
              std::string::npos)
        << text;
    const std::string json = run_json(run, {});
    EXPECT_EQ(saved_spans(json, "band"), "32-61, 63-124");
    EXPECT_EQ(saved_spans(json, "band_timed"), "32, 63");
}

// A saved run keeps every answer its text gives: the walk and where it
// turned, and the sweep's p over its groups for an exact null too.
TEST(SavedRuns, KeepTheWalkAndTheSweepsP) {
    TempDir dir;
    std::ostringstream out;
    std::ostringstream err;
    ASSERT_EQ(run_ksweep({"--random", "2000", "--repeat", "3", "--kernel", "plain", "--json", (dir / "run.json").string()},
                         out, err, false),
              0)
        << err.str();
    const std::string json = read_file(dir / "run.json");
    const SavedRun run = run_from_json(json);
    const SetSweep& sweep = run.sweeps.at(0);
    ASSERT_TRUE(sweep.walk.walked);
    EXPECT_NE(out.str().find(walk_text(sweep) + "\n"), std::string::npos) << out.str();
    EXPECT_NE(json.find("\"past_merge_sort\": false"), std::string::npos);
    const NullVerdict verdict = null_verdict(sweep);
    ASSERT_TRUE(verdict.defined);
    EXPECT_NE(json.find("\"from\": \"sidak\""), std::string::npos);
    EXPECT_NE(json.find("\"groups\": " + std::to_string(verdict.groups)), std::string::npos);
}

// A sweep of a set file saved as JSON: its provenance names the command and
// the file by its bytes' SHA-256, and read back it gives the counts and the
// answers it states.
TEST(SavedRuns, AFileSweepReadsBackAsItWasSaved) {
    TempDir dir;
    const std::string sets = "99\n5 2 9 1\n\n-4\n9 8 7 6 5 4 3 2 1 0 -1\n";
    write_file(dir / "sets.txt", sets);
    const std::vector<std::string> args{"--k", "1:6", "--repeat", "4", "--trials", "2", "--kernel", "plain",
                                        "--json", (dir / "run.json").string(), (dir / "sets.txt").string()};
    std::ostringstream out;
    std::ostringstream err;
    ASSERT_EQ(run_ksweep(args, out, err, false), 0) << err.str();
    const SavedRun run = run_from_json(read_file(dir / "run.json"));
    std::vector<std::string> command{"ksweep"};
    command.insert(command.end(), args.begin(), args.end());
    EXPECT_EQ(run.provenance.command, command);
    EXPECT_EQ(run.provenance.program, "ksweep");
    EXPECT_EQ(run.provenance.data.kind, DataSource::Kind::file);
    EXPECT_TRUE(run.provenance.data.sets);
    EXPECT_EQ(run.provenance.data.sha256, sha256_hex(sets));
    EXPECT_EQ(run.provenance.data.file_bytes, static_cast<std::int64_t>(sets.size()));
    EXPECT_EQ(run.provenance.kernels, std::vector<std::string>{"plain"});
    EXPECT_FALSE(run.provenance.cpu.empty());
    EXPECT_EQ(run.provenance.date.size(), std::string("2026-12-17T18:40:00Z").size());
    EXPECT_EQ(run.trials, 2);
    ASSERT_EQ(run.sweeps.size(), 2u);
    const std::vector<std::vector<int>> values{{5, 2, 9, 1}, {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, -1}};
    for (std::size_t s = 0; s < 2; ++s) {
        const SetSweep& sweep = run.sweeps[s];
        for (const SweepPoint& p : sweep.points) {
            const ReferenceResult literal = reference_sort(values[s], p.k);
            EXPECT_EQ(p.merge_comparisons, literal.m_cmp);
            EXPECT_EQ(p.insertion_shifts, literal.i_cmp);
            EXPECT_EQ(p.insertion_comparisons, literal.insertion_comparisons);
        }
        ASSERT_EQ(sweep.kernels.size(), 1u);
        const KernelTimes& kt = sweep.kernels[0];
        ASSERT_EQ(kt.samples.size(), 2u);  // Two trials of two rounds each.
        for (std::size_t trial = 0; trial < 2; ++trial) {
            ASSERT_EQ(kt.samples[trial].size(), sweep.points.size());
            // The first k of each group is timed, in every trial until it leaves the race.
            for (std::size_t at = 0; at < sweep.points.size(); ++at) {
                const bool head = at == 0 || sweep.points[at].group != sweep.points[at - 1].group;
                const std::size_t taken = kt.samples[trial][at].size();
                EXPECT_TRUE(head ? (taken == 2 || (trial == 1 && taken == 0 && kt.raced[at])) : taken == 0)
                    << "trial " << trial << ", k " << sweep.points[at].k << ": " << taken;
            }
        }
    }
    // Saved again, the run is the same document but for nothing.
    EXPECT_EQ(run_json(run, {"widen --k", "rank by --statistic min", "take more samples (--repeat)",
                             "pin to a core (taskset -c 1)"}),
              read_file(dir / "run.json"));
}

// Generated data name their generator, and a size sweep keeps its rows and
// the sweep of every size.
TEST(SavedRuns, GeneratedSetsAndSizeSweepsNameTheirGenerator) {
    TempDir dir;
    std::ostringstream out;
    std::ostringstream err;
    // Five options that shape the data, each other than its default or needed for the shape, so
    // that a value lost on the way into the document cannot be covered by a default.
    ASSERT_EQ(run_ksweep({"--few-distinct", "300", "--distinct", "5", "--seed", "7", "--k", "1:8", "--repeat", "2",
                          "--json", (dir / "set.json").string()},
                         out, err, false),
              0)
        << err.str();
    const SavedRun set = run_from_json(read_file(dir / "set.json"));
    EXPECT_EQ(set.provenance.data.kind, DataSource::Kind::generated);
    EXPECT_EQ(set.provenance.data.shape, Shape::few_distinct);
    EXPECT_EQ(set.provenance.data.n, 300);
    EXPECT_EQ(set.provenance.data.seed, 7u);
    EXPECT_EQ(set.provenance.data.params.distinct, 5);
    ASSERT_EQ(set.sweeps.size(), 1u);
    EXPECT_FALSE(set.sweeps[0].distinct);  // Five values repeat: the null is shuffled.
    ASSERT_EQ(run_ksweep({"--sizes", "16:64", "--repeat", "1", "--json", (dir / "sizes.json").string()}, out, err, false),
              0)
        << err.str();
    const SavedRun sizes = run_from_json(read_file(dir / "sizes.json"));
    // Without :D the sizes double from 16 to 64.
    ASSERT_EQ(sizes.sizes.size(), 3u);  // 16, 32, 64.
    ASSERT_EQ(sizes.sweeps.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(sizes.sweeps[i].n, sizes.sizes[i].n);
        // least_work is a position in points, not a k. Looking the k up through it must give the k
        // in the size's row, which ties the two lists in the document together.
        EXPECT_EQ(sizes.sweeps[i].points[sizes.sweeps[i].least_work].k, sizes.sizes[i].least_work_k);
    }
    // --json - writes the document instead of the table.
    std::ostringstream document;
    ASSERT_EQ(run_ksweep({"--ascending", "40", "--k", "1:3", "--repeat", "1", "--json", "-"}, document, err, false), 0);
    // Parsing the whole stream proves that nothing but the document was printed, as a table around
    // it would not be JSON.
    EXPECT_EQ(run_from_json(document.str()).sweeps.at(0).n, 40);
}

// What is not a saved run of this schema and version is refused, saying why.
TEST(SavedRuns, WhatIsNoSavedRunIsRefused) {
    // Each text gets one check further than the one before: it is JSON, then of the right schema,
    // then of the right version, and then it lacks a member. The reasons differ, so the order of
    // the checks is tested too.
    const std::pair<std::string, std::string> rows[] = {
        {"not json", "not JSON"},
        {"{\"schema\": \"other\"}", "not a saved run"},
        {"{\"schema\": \"setsort-sweep\", \"version\": 2}", "schema version 2"},
        {"{\"schema\": \"setsort-sweep\", \"version\": 1}", "lacks \"provenance\""},
    };
    for (const auto& [text, why] : rows) {
        try {
            run_from_json(text);
            // Reached only when the text was accepted. An exception of another type is not caught
            // below and fails the test by itself.
            ADD_FAILURE() << text;
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(why), std::string::npos) << e.what();
        }
    }
}

// A run of made-up samples of values, as if saved, on one kernel.
SavedRun made_run(const std::vector<int>& values, const std::vector<int>& ks, Kernel kernel,
                  const std::function<double(int k)>& ns, double spread,
                  const std::vector<double>& trial_factors = {1, 1, 1}) {
    SweepSettings settings;
    settings.ks = ks;
    settings.kernels = {kernel};
    KernelSamples samples;
    for (const double factor : trial_factors) {
        auto& trial = samples.emplace_back();
        for (const int k : ks) {
            const double at = factor * ns(k);
            trial.push_back({at * (1 - spread), at, at * (1 + spread)});
        }
    }
    SavedRun run;
    run.provenance.data.kind = DataSource::Kind::values;
    run.provenance.data.sha256 = "same";
    run.provenance.kernels = {kernel_name(kernel)};
    run.sweeps.push_back(sweep_of_samples(1, values, settings, {samples}));
    return run;
}

// Runs that moved beyond the noise of both say so; runs within it do not;
// runs of other data, kernels or sets are refused unless told.
TEST(Compare, SaysWhatMovedBeyondTheNoiseOfBoth) {
    const std::vector<int> values = make_values(Shape::random, 2000, 3);
    std::vector<int> ks(64);
    std::iota(ks.begin(), ks.end(), 1);
    const auto valley = [](int at) { return [at](int k) { return 1e6 + 1e5 * std::abs(std::log2(double(k) / at)); }; };
    const SavedRun old = made_run(values, ks, Kernel::plain, valley(20), 0.001);
    struct Row {
        const char* what;
        SavedRun now;
        bool k_moved;
        bool time_moved;
    };
    const auto times = [&](double factor) { return [=](int k) { return factor * valley(20)(k); }; };
    // Trials 4% apart: the noise between trials, where a run's own samples
    // spread 0.1%.
    const std::vector<double> apart{0.98, 1.0, 1.02};
    const Row rows[] = {
        {"the same", made_run(values, ks, Kernel::plain, valley(20), 0.001), false, false},
        {"a little slower", made_run(values, ks, Kernel::plain, times(1.0005), 0.001), false, false},
        {"20% slower", made_run(values, ks, Kernel::plain, times(1.2), 0.001), false, true},
        {"fastest elsewhere", made_run(values, ks, Kernel::plain, valley(4), 0.001), true, false},
        {"3% slower, the trials apart", made_run(values, ks, Kernel::plain, times(1.03), 0.001, apart), false, false},
        {"10% slower, the trials apart", made_run(values, ks, Kernel::plain, times(1.1), 0.001, apart), false, true},
    };
    for (const Row& row : rows) {
        const RunComparison c = compare_runs(old, row.now, false);
        ASSERT_FALSE(c.refusal) << c.refusal->why << row.what;
        ASSERT_EQ(c.changes.size(), 1u) << row.what;
        EXPECT_EQ(c.changes[0].k_moved, row.k_moved) << row.what << ": " << c.changes[0].text;
        EXPECT_EQ(c.changes[0].time_moved, row.time_moved) << row.what << ": " << c.changes[0].text;
        EXPECT_EQ(c.moved(), row.k_moved || row.time_moved) << row.what;
        EXPECT_EQ(c.changes[0].text.rfind("plain: fastest k ", 0), 0u) << c.changes[0].text;
    }
    // The ratio with its uncertainty, from the trials of both runs (of
    // both: the old run's trials agree, the new one's do not).
    const struct {
        std::size_t row;
        const char* says;
    } texts[] = {
        {2, "+20% (1.20 \u00b1 0.00 times slower), beyond the noise"},
        {5, "+10% (1.10 \u00b1 0.04 times slower), beyond the noise"},
        {4, "+3% (1.03 \u00b1 0.03 times slower), within the noise"},
    };
    for (const auto& [row, says] : texts) {
        const std::string text = compare_runs(old, rows[row].now, false).changes[0].text;
        EXPECT_NE(text.find(says), std::string::npos) << text;
    }
    // Runs of one trial each have no spread between trials: their samples' notches stand in.
    const KernelChange one_trial = compare_runs(made_run(values, ks, Kernel::plain, valley(20), 0.001, {1.0}),
                                                made_run(values, ks, Kernel::plain, times(1.03), 0.001, {1.0}), false)
                                       .changes[0];
    EXPECT_TRUE(one_trial.time_moved);
    EXPECT_FALSE(one_trial.trial_noise);
    EXPECT_NE(one_trial.text.find("+3% (1.03 \u00b1 0.01 times slower, by the spread within a trial: one trial between "
                                  "them), beyond the noise"),
              std::string::npos)
        << one_trial.text;
    EXPECT_NE(compare_runs(rows[2].now, old, false).changes[0].text.find("-17% (1.20 \u00b1 0.00 times faster)"),
              std::string::npos);
    // --fail-above: 20% beyond the noise passes 10 and not 30; within the
    // noise never fails, and neither does a time that fell.
    EXPECT_TRUE(compare_runs(old, rows[2].now, false).changes[0].grew_more_than(10));
    EXPECT_FALSE(compare_runs(old, rows[2].now, false).changes[0].grew_more_than(30));
    EXPECT_FALSE(compare_runs(old, rows[1].now, false).changes[0].grew_more_than(0));
    EXPECT_FALSE(compare_runs(rows[2].now, old, false).changes[0].grew_more_than(0));
    // Runs that swept other ks: a fastest k outside the other run's range is
    // in no band of it, even when that run's fastest lies on its last k, and
    // the text names both ranges.
    // (2,000 values: k 32-61 make one tree, k 125-249 another.)
    std::vector<int> narrow(40);
    std::iota(narrow.begin(), narrow.end(), 1);
    std::vector<int> wide(71);
    std::iota(wide.begin(), wide.end(), 130);
    const SavedRun at_the_edge = made_run(values, narrow, Kernel::plain, valley(40), 0.001);
    const SavedRun beyond = made_run(values, wide, Kernel::plain, valley(160), 0.001);
    const KernelChange moved = compare_runs(at_the_edge, beyond, false).changes[0];
    EXPECT_TRUE(moved.k_moved) << moved.text;
    EXPECT_TRUE(moved.other_ks);
    EXPECT_NE(moved.text.find(", each outside the other's band;"), std::string::npos) << moved.text;
    EXPECT_NE(moved.text.find("; the runs swept other ks (k 1-40 and k 130-200), no group of k in both"),
              std::string::npos)
        << moved.text;
    EXPECT_FALSE(compare_runs(old, rows[0].now, false).changes[0].other_ks);
    // Runs that swept other ks, some in common, are compared over the
    // groups both timed: the wide run's fastest (k 160) lies past the
    // narrow run's ks, and among the groups both timed it is as fast at
    // k 40 as the narrow one.
    std::vector<int> widest = narrow;
    for (int k = 100; k <= 200; ++k) widest.push_back(k);
    const auto two_valleys = [&](int k) { return std::min(valley(40)(k), 0.9 * valley(160)(k)); };
    const KernelChange common = compare_runs(at_the_edge, made_run(values, widest, Kernel::plain, two_valleys, 0.001),
                                             false).changes[0];
    EXPECT_FALSE(common.k_moved) << common.text;
    EXPECT_FALSE(common.time_moved) << common.text;
    EXPECT_EQ(common.new_k, 32) << common.text;
    EXPECT_NE(common.text.find("(k 1-40 and k 1-200), compared over the 10 groups of k both timed"), std::string::npos)
        << common.text;

    SavedRun other_data = rows[0].now;
    other_data.provenance.data.sha256 = "other";
    EXPECT_NE(compare_runs(old, other_data, false).refusal.value_or(Refusal("")).why.find("other data"), std::string::npos);
    EXPECT_FALSE(compare_runs(old, other_data, true).refusal);
    SavedRun other_kernel = made_run(values, ks, Kernel::literal, valley(20), 0.001);
    EXPECT_NE(compare_runs(old, other_kernel, false).refusal.value_or(Refusal("")).why.find("other kernels"), std::string::npos);
    EXPECT_NE(compare_runs(old, other_kernel, true).refusal.value_or(Refusal("")).why.find("no kernel in common"), std::string::npos);
    SavedRun more_values = made_run(make_values(Shape::random, 2001, 3), ks, Kernel::plain, valley(20), 0.001);
    EXPECT_NE(compare_runs(old, more_values, false).refusal.value_or(Refusal("")).why.find("2000 values in one run and 2001"), std::string::npos);
    SavedRun sizes = rows[0].now;
    sizes.sizes.push_back({});
    EXPECT_NE(compare_runs(old, sizes, true).refusal.value_or(Refusal("")).why.find("size sweep"), std::string::npos);
}

// Runs of the same sort on the same machine compare within the noise: of
// 200 pairs of runs whose trials each run 2% faster or slower at random
// (a process's and its buffers' luck, which a run's own samples do not
// show), at most one in ten is called beyond it.
TEST(Compare, IdenticalRunsCompareWithinTheNoise) {
    const std::vector<int> values = make_values(Shape::random, 300, 2);
    const std::vector<int> ks{1, 2, 3, 4, 5, 6, 7, 8};
    std::mt19937 random(7);
    std::normal_distribution<double> luck(0, 0.02);
    const auto run = [&] {
        std::vector<double> factors(3);
        for (double& f : factors) f = std::exp(luck(random));
        return made_run(values, ks, Kernel::plain, [](int k) { return 1e5 + 1e4 * std::abs(k - 4); }, 0.001, factors);
    };
    int beyond = 0;
    for (int pair = 0; pair < 200; ++pair) beyond += compare_runs(run(), run(), false).changes[0].time_moved;
    EXPECT_LE(beyond, 20);
    EXPECT_GT(beyond, 0);  // The rule still sees what chance sometimes does.
}

// ksweep --compare: of two saved files, or of a saved file and a new sweep;
// a refusal is an error that says why.
TEST(Compare, FromTheCommandLine) {
    TempDir dir;
    std::ostringstream out;
    std::ostringstream err;
    const std::vector<std::string> sweep{"--random", "500", "--k", "1:8", "--repeat", "2", "--kernel", "plain"};
    std::vector<std::string> first = sweep;
    first.insert(first.end(), {"--json", (dir / "a.json").string()});
    ASSERT_EQ(run_ksweep(first, out, err, false), 0) << err.str();
    std::vector<std::string> second = sweep;
    second.insert(second.end(), {"--json", (dir / "b.json").string(), "--compare", (dir / "a.json").string()});
    std::ostringstream compared;
    ASSERT_EQ(run_ksweep(second, compared, err, false), 0) << err.str();
    EXPECT_NE(compared.str().find("\nplain: fastest k "), std::string::npos) << compared.str();
    std::ostringstream two;
    ASSERT_EQ(run_ksweep({"--compare", (dir / "a.json").string(), (dir / "b.json").string()}, two, err, false), 0);
    EXPECT_EQ(two.str().rfind("Compared with the run of ", 0), 0u) << two.str();
    // Other data is refused, with the hint where --compare-anyway would
    // compare them: not for sets of other n, which it cannot.
    for (const auto& [n, seed, hint] : {std::tuple{"500", "2", true}, std::tuple{"501", "1", false}}) {
        std::ostringstream refused;
        std::ostringstream why;
        EXPECT_EQ(run_ksweep({"--random", n, "--seed", seed, "--k", "1:8", "--repeat", "2", "--kernel", "plain",
                              "--compare", (dir / "a.json").string()},
                             refused, why, false),
                  1);
        EXPECT_NE(why.str().find("ksweep: cannot compare: the runs sorted other data"), std::string::npos) << why.str();
        EXPECT_EQ(why.str().find("--compare-anyway") != std::string::npos, hint) << why.str();
        std::ostringstream anyway;
        EXPECT_EQ(run_ksweep({"--random", n, "--seed", seed, "--k", "1:8", "--repeat", "2", "--kernel", "plain",
                              "--compare", (dir / "a.json").string(), "--compare-anyway"},
                             refused, anyway, false),
                  hint ? 0 : 1)
            << anyway.str();
    }
    std::ostringstream bad;
    EXPECT_EQ(run_ksweep({"--compare", (dir / "none.json").string(), "--random", "10"}, out, bad, false), 1);
    EXPECT_NE(bad.str().find("cannot open"), std::string::npos) << bad.str();
    // --fail-above gates on a time that grew: a run of made-up samples 30%
    // slower fails at 10% and passes at 50%, with the comparison printed.
    const std::vector<int> values = make_values(Shape::random, 300, 2);
    std::vector<int> ks{1, 2, 3, 4, 5, 6, 7, 8};
    const auto at = [](double scale) { return [scale](int k) { return scale * (1e5 + 1e4 * std::abs(k - 4)); }; };
    write_file(dir / "fast.json", run_json(made_run(values, ks, Kernel::plain, at(1.0), 0.001), {}));
    write_file(dir / "slow.json", run_json(made_run(values, ks, Kernel::plain, at(1.3), 0.001), {}));
    for (const auto& [percent, status] : {std::pair{"10", 1}, std::pair{"50", 0}}) {
        std::ostringstream gated;
        std::ostringstream said;
        EXPECT_EQ(run_ksweep({"--compare", (dir / "fast.json").string(), "--fail-above", percent,
                              (dir / "slow.json").string()},
                             gated, said, false),
                  status)
            << percent;
        EXPECT_NE(gated.str().find("plain: fastest k 4 -> 4, within the bands; its time 100 \u00b5s -> 130 \u00b5s, +30%"),
                  std::string::npos)
            << gated.str();
        EXPECT_EQ(said.str(), status == 1 ? "ksweep: plain's fastest time grew 30%, beyond the noise and past --fail-above 10%\n"
                                          : "");
    }
}

}  // namespace

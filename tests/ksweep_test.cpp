#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "Chart.h"
#include "Func.h"
#include "KSweep.h"
#include "Options.h"
#include "Sweep.h"
#include "TestSupport.h"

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
                                           RangeCase{"", std::nullopt}, RangeCase{"7", std::nullopt},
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
                    "--k takes FROM:TO[:STEP] with 1 <= FROM <= TO and STEP >= 1, not '9:1'"},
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
    EXPECT_EQ(parsed.options.k_range, (KRange{2, 10, 4}));
    EXPECT_EQ(parsed.options.shape, Shape::random);
    EXPECT_EQ(parsed.options.generated_n, 77);
    EXPECT_EQ(parsed.options.seed, 5u);
    EXPECT_TRUE(parsed.options.csv);
    EXPECT_EQ(parsed.options.repeat, 2);
    EXPECT_EQ(parsed.options.threads, 2);
}

TEST(CommandLine, SizesDefaultToRandomData) {
    const ParsedCommandLine parsed = parse_command_line({"--sizes", "16:1024"});
    ASSERT_EQ(parsed.action, Action::run) << parsed.error;
    EXPECT_EQ(parsed.options.sizes, (SizeRange{16, 1024, 0}));
    EXPECT_EQ(parsed.options.shape, Shape::random);
}

TEST(Sweep, DefaultRangeStopsAtNOr128) {
    EXPECT_EQ(default_k_range(5), (KRange{1, 5, 1}));
    EXPECT_EQ(default_k_range(1000), (KRange{1, 128, 1}));
    EXPECT_EQ(default_k_range(1), (KRange{1, 1, 1}));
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

TEST(KSweep, CsvRowsEqualTheSortsCounters) {
    TempDir dir;
    const std::vector<std::vector<int>> sets = {{5, 2, 9, 1}, {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, -1}};
    write_file(dir / "sets.txt", "99\n5 2 9 1\n\n-4\n9 8 7 6 5 4 3 2 1 0 -1\n");
    std::ostringstream out;
    std::ostringstream err;
    const int status = run_ksweep({"--csv", "--k", "1:12:2", "--repeat", "1", (dir / "sets.txt").string()},
                                  out, err, false);
    EXPECT_EQ(status, 0) << err.str();
    const auto rows = csv_rows(out.str());
    ASSERT_EQ(rows.size(), 1u + 2 * 6);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"set", "n", "k", "merge_comparisons", "insertion_shifts",
                                                 "total", "ns"}));
    for (std::size_t r = 1; r < rows.size(); ++r) {
        const std::size_t set = static_cast<std::size_t>(std::stoi(rows[r][0])) - 1;
        const int k = std::stoi(rows[r][2]);
        std::vector<int> values = sets[set];
        std::int64_t m = 0;
        std::int64_t i = 0;
        insertion_sort(values.data(), 0, static_cast<int>(values.size()) - 1, k, m, i);
        EXPECT_EQ(std::stoul(rows[r][1]), sets[set].size());
        EXPECT_EQ(std::stoll(rows[r][3]), m) << "row " << r;
        EXPECT_EQ(std::stoll(rows[r][4]), i) << "row " << r;
        EXPECT_EQ(std::stoll(rows[r][5]), m + i) << "row " << r;
        EXPECT_GE(std::stoll(rows[r][6]), 0);
    }
}

TEST(KSweep, GeneratedDescendingSetCountsAllInversionsAtLargeK) {
    std::ostringstream out;
    std::ostringstream err;
    ASSERT_EQ(run_ksweep({"--descending", "100", "--k", "100:100", "--csv", "--repeat", "1"}, out, err, false), 0);
    EXPECT_EQ(csv_rows(out.str()).at(1).at(4), "4950");  // 100 * 99 / 2 shifts.
}

TEST(KSweep, ErrorsAndTheirStatuses) {
    TempDir dir;
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(run_ksweep({(dir / "missing.txt").string()}, out, err, false), 1);
    EXPECT_NE(err.str().find("cannot open"), std::string::npos);
    err.str("");
    EXPECT_EQ(run_ksweep({"--k", "3"}, out, err, false), 2);
    EXPECT_EQ(err.str().rfind("ksweep: --k takes FROM:TO[:STEP]", 0), 0u) << err.str();
    write_file(dir / "bad.txt", "abc\n");
    EXPECT_EQ(run_ksweep({(dir / "bad.txt").string()}, out, err, false), 1);
    EXPECT_EQ(run_ksweep({"--random", "10", "--svg", (dir / "no/such/dir.svg").string()}, out, err, false), 1);
}

// Counts the non-overlapping occurrences of needle in text.
std::size_t count(const std::string& text, const std::string& needle) {
    std::size_t found = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++found;
    return found;
}

TEST(Chart, IsWellFormedWithOneSeriesPerCountPerPanel) {
    TempDir dir;
    write_file(dir / "sets.txt", "1\n5 2 9 1 7 3\n\n1\n4 3 2 1 0 -1 -2 -3 -4\n");
    std::ostringstream out;
    std::ostringstream err;
    const std::string svg_path = (dir / "chart.svg").string();
    ASSERT_EQ(run_ksweep({"--svg", svg_path, "--repeat", "1", (dir / "sets.txt").string()}, out, err, false), 0);
    const std::string svg = read_file(svg_path);
    for (const char* id : {"merge_comparisons", "insertion_shifts", "total", "ns"}) {
        EXPECT_EQ(count(svg, std::string("data-series=\"") + id + "\""), 2u) << id;
    }
    EXPECT_EQ(count(svg, "least work: k = "), 2u);
    EXPECT_EQ(count(svg, "fastest: k = "), 2u);
    if (std::system("command -v xmllint >/dev/null 2>&1") != 0) GTEST_SKIP() << "xmllint not installed";
    EXPECT_EQ(run_in(dir.path(), "xmllint --noout chart.svg").status, 0);
}

TEST(Chart, SinglePointSweepStillDraws) {
    SetSweep sweep{1, 3, {{4, 0, 2, 1000}}};
    const std::string svg = render_svg({sweep});
    EXPECT_NE(svg.find("least work: k = 4 (2)"), std::string::npos);
    EXPECT_EQ(svg.find("nan"), std::string::npos);
    EXPECT_EQ(svg.find("inf"), std::string::npos);
}

}  // namespace

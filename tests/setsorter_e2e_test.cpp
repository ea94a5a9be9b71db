// Runs the built setsorter in a temporary directory and compares its
// console output, error output, report bytes and exit status exactly.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "setsort/testing/RecordText.h"
#include "setsort/testing/ReferenceSort.h"
#include "setsort/testing/Example.h"
#include "setsort/testing/TestSupport.h"

namespace {

using test_support::format_record;
using test_support::read_file;
using test_support::ReferenceResult;
using test_support::reference_sort;
using test_support::run_in;
using test_support::TempDir;
using test_support::write_file;

const std::string& banner = test_support::example::banner;
const std::string names = test_support::example::names();

const std::string example_console = banner + names + test_support::example::notices;
const std::string& example_report = test_support::example::records;

std::string sorter() { return std::string("'") + SETSORTER_BIN + "'"; }

class Sorter : public ::testing::Test {
protected:
    void input(const std::string& text) { write_file(dir / "test_file.txt", text); }
    std::string report() const { return read_file(dir / "output_file.txt"); }
    test_support::RunResult run() const { return run_in(dir.path(), sorter()); }
    TempDir dir;
};

TEST_F(Sorter, ExampleGivesTheDocumentedOutputAndRecords) {
    std::filesystem::copy_file(std::filesystem::path(EXAMPLE_DIR) / "test_file.txt",
                               dir / "test_file.txt");
    const auto r = run();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, example_console);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(report(), example_report);
}

TEST_F(Sorter, SecondRunAppendsAfterTheFirst) {
    input("3\n5 2 9 1\n\n2\n4 8 1\n\n");
    ASSERT_EQ(run().status, 0);
    const auto r = run();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, example_console);
    EXPECT_EQ(report(), example_report + example_report);
}

TEST_F(Sorter, KeepsAnEarlierReport) {
    input("3\n5 2 9 1\n\n2\n4 8 1\n");
    write_file(dir / "output_file.txt", "records of an earlier run\n");
    EXPECT_EQ(run().status, 0);
    EXPECT_EQ(report(), "records of an earlier run\n" + example_report);
}

// A set large enough for every helper a run on two threads starts (the
// list's blocks and the array backed ahead, the merges split, the record
// formatted in two halves) gives the record of the algorithm as written,
// and the same bytes as a run on one thread.
TEST_F(Sorter, TwoThreadsGiveTheRecordsOfOne) {
    constexpr int n = 700'000;
    std::vector<int> values(n);
    std::uint32_t x = 12345;
    std::string text = "32\n";
    for (int i = 0; i < n; ++i) {
        x = x * 1664525u + 1013904223u;
        values[static_cast<std::size_t>(i)] = static_cast<int>(x);
        text += std::to_string(static_cast<int>(x)) + (i % 10 == 9 ? "\n" : " ");
    }
    input(text + "\n3\n5 2 9 1\n");
    const ReferenceResult literal = reference_sort(values, 32);
    const std::string expected = format_record(literal.sorted.data(), n, 32, literal.m_cmp, literal.i_cmp, 1) +
                                 "Set [2]\n  Merge sort comparisons:  3\n  Insertion sort comparisons:  2\n\n"
                                 "  k:  3\n  n:  1 2 5 9 \n\n";
    for (const char* threads : {"2", "1"}) {
        std::filesystem::remove(dir / "output_file.txt");
        const auto r = run_in(dir.path(), sorter() + " --threads " + threads);
        EXPECT_EQ(r.status, 0) << threads;
        EXPECT_EQ(r.out, example_console) << threads;
        EXPECT_EQ(report(), expected) << threads;
    }
}

// A value one past the int's top, on a line about the end of the first
// chunk that the second core parses (the thresholds and the chunk are the
// program's own: a set of two million lines, the parse ahead from the
// middle of what is left after 2^20 values, in chunks of 4 MiB): clamped,
// with its warning, as on one thread, byte for byte.
TEST_F(Sorter, AnIntEdgeWhereTheSecondCoreParsesGivesWhatOneThreadGives) {
    constexpr std::int64_t lines = 2'000'000;
    constexpr std::int64_t line_bytes = 17;  // "1000000007 12345\n".
    constexpr std::int64_t values_before = std::int64_t{1} << 20;
    constexpr std::int64_t chunk = std::int64_t{4} << 20;
    const std::int64_t start = 2;  // After "5\n".
    const std::int64_t size = start + lines * line_bytes;
    const std::int64_t at = start + values_before / 2 * line_bytes;  // Where the reader starts the parse ahead.
    const std::int64_t from = at + (size - at) / 2;
    const std::int64_t begin = start + ((from - start - (line_bytes - 1) + line_bytes - 1) / line_bytes + 1) * line_bytes;
    const std::int64_t cut = (begin + chunk - start) / line_bytes;  // The line the chunk's end falls in.
    std::string body;
    body.reserve(static_cast<std::size_t>(size));
    for (std::int64_t i = 0; i < lines; ++i) body += "1000000007 " + std::to_string(10000 + i % 90000) + "\n";
    for (const std::int64_t line : {cut - 1, cut, cut + 1}) {
        std::string text = "5\n" + body;
        text.replace(static_cast<std::size_t>(start + line * line_bytes), 10, "2147483648");
        input(text);
        std::string first;
        for (const char* threads : {"1", "2"}) {
            std::filesystem::remove(dir / "output_file.txt");
            const auto r = run_in(dir.path(), sorter() + " --threads " + threads);
            EXPECT_EQ(r.status, 0) << threads;
            EXPECT_NE(r.err.find("outside the int range"), std::string::npos) << "line " << line << ", threads " << threads << ": " << r.err;
            const std::string both = r.err + report();
            if (first.empty()) {
                first = both;
            } else {
                EXPECT_TRUE(both == first) << "line " << line << ": two threads differ from one";
            }
        }
    }
}

// A report that cannot be appended to is found before any set is read:
// the reason on standard error, status 1, no set sorted, nothing created.
struct ReportCase {
    const char* name;
    std::function<std::string(const std::filesystem::path& dir)> make;  // Makes the report; returns its path.
    std::string reason;
};

void PrintTo(const ReportCase& c, std::ostream* os) { *os << c.name; }

class UnusableReports : public ::testing::TestWithParam<ReportCase> {};

TEST_P(UnusableReports, AreRefusedBeforeAnySetIsRead) {
    TempDir dir;
    write_file(dir / "sets.txt", "3\n5 2 9 1\n\n");
    const std::string report = GetParam().make(dir.path());
    if (report.empty()) GTEST_SKIP() << "cannot make this report here";
    const auto r = run_in(dir.path(), "timeout 20 " + sorter() + " sets.txt '" + report + "'");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner);
    EXPECT_EQ(r.err, "setsorter: cannot write " + report + ": " + GetParam().reason + "\n");
    EXPECT_EQ(read_file(dir / "sets.txt"), "3\n5 2 9 1\n\n");
}

INSTANTIATE_TEST_SUITE_P(
    Reports, UnusableReports,
    ::testing::Values(
        ReportCase{"Directory",
                   [](const std::filesystem::path& dir) {
                       std::filesystem::create_directory(dir / "out");
                       return (dir / "out").string();
                   },
                   "Is a directory"},
        ReportCase{"MissingFolder", [](const std::filesystem::path& dir) { return (dir / "no/out.txt").string(); },
                   "No such file or directory"},
        // The folder that matters is the one the links end in.
        ReportCase{"SymlinkIntoAMissingFolder",
                   [](const std::filesystem::path& dir) {
                       std::filesystem::create_symlink("no/out.txt", dir / "link.txt");
                       std::filesystem::create_symlink("link.txt", dir / "link2.txt");
                       return (dir / "link2.txt").string();
                   },
                   "No such file or directory"},
        // With no reader, a FIFO would swallow the record or block the run.
        ReportCase{"Fifo",
                   [](const std::filesystem::path& dir) {
                       ::mkfifo((dir / "ff").c_str(), 0600);
                       return (dir / "ff").string();
                   },
                   "not a regular file (a FIFO, socket or device)"},
        // A file that refuses writing, even to root: a read-only sysfs file,
        // or for other users a file of mode 0444.
        ReportCase{"ReadOnly",
                   [](const std::filesystem::path& dir) -> std::string {
                       if (::geteuid() != 0) {
                           write_file(dir / "ro.txt", "");
                           std::filesystem::permissions(dir / "ro.txt", std::filesystem::perms::owner_read);
                           return (dir / "ro.txt").string();
                       }
                       struct stat info {};
                       return ::stat("/sys/kernel/notes", &info) == 0 && S_ISREG(info.st_mode) ? "/sys/kernel/notes" : "";
                   },
                   "Permission denied"}),
    [](const auto& info) { return std::string(info.param.name); });

// The report named as the input, directly, through a symlink or through a
// hard link, would have records appended to the sets being read: status 2,
// and the input is untouched.
TEST_F(Sorter, TheInputAsItsOwnReportIsAUsageErrorThatTouchesNothing) {
    const std::string sets = "3\n5 2 9 1\n\n";
    input(sets);
    std::filesystem::create_symlink("test_file.txt", dir / "link.txt");
    std::filesystem::create_hard_link(dir / "test_file.txt", dir / "hard.txt");
    for (const char* report : {"test_file.txt", "link.txt", "hard.txt"}) {
        const auto r = run_in(dir.path(), sorter() + " test_file.txt " + report);
        EXPECT_EQ(r.status, 2) << report;
        EXPECT_EQ(r.out, banner) << report;
        std::string message = "setsorter: test_file.txt and ";
        message += report;
        message += " are the same file: the records would be appended to the sets being read\n";
        EXPECT_EQ(r.err, message);
        EXPECT_EQ(read_file(dir / "test_file.txt"), sets) << report;
    }
}

// /dev/null stays a report that keeps nothing.
TEST_F(Sorter, TheNullDeviceIsAReport) {
    input("3\n5 2 9 1\n\n");
    const auto r = run_in(dir.path(), sorter() + " test_file.txt /dev/null");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

// A closed pipe on standard output is a write failure with its message and
// status 1, not a death by SIGPIPE; the records are saved all the same.
TEST_F(Sorter, AClosedPipeOnStandardOutputIsReportedAndTheRecordsSaved) {
    std::string many;
    for (int i = 0; i < 20000; ++i) {
        many += "1\n";
        many += std::to_string(i);
        many += "\n\n";
    }
    input(many);
    std::string command = "(";
    command += sorter();
    command += "; echo \"status $?\" >&2) | head -c 10 >/dev/null";
    const auto r = run_in(dir.path(), command);
    EXPECT_EQ(r.err, "setsorter: cannot write to standard output\nstatus 1\n");
    EXPECT_EQ(test_support::split_records(report()).size(), 20000u);
}

TEST_F(Sorter, MalformedKEndsTheRunAfterTheGoodSets) {
    input("3\n5 2 9 1\n\nabc\n4 8 1\n\n2\n1\n");
    const auto r = run();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner + names + " -Saving set [1]\n\n");
    EXPECT_EQ(r.err, "test_file.txt:4: error: expected the set's k (an integer), found \"abc\"\n");
    EXPECT_EQ(report(), example_report.substr(0, example_report.find("Set [2]")));
}

TEST_F(Sorter, InputEndingAfterKIsAnError) {
    input("3\n5 2 9 1\n\n2\n");
    const auto r = run();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner + names + " -Saving set [1]\n\n");
    EXPECT_EQ(r.err, "test_file.txt:4: error: the input ends after k 2, before the set's values\n");
}

TEST_F(Sorter, EmptyInputIsNoErrorButSaysSo) {
    for (const std::string text : {"", " \n\n\t\r\n", "\xef\xbb\xbf\n"}) {
        input(text);
        const auto r = run();
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, banner + names + "\n");
        EXPECT_EQ(r.err, "setsorter: test_file.txt holds no set\n");
        EXPECT_FALSE(std::filesystem::exists(dir / "output_file.txt"));
    }
}

// A file with a byte order mark, partly read tokens and a k with a leading
// zero gives, on standard output and in the report, exactly what the same
// sets written plainly give; only standard error differs.
TEST_F(Sorter, WarningsAndAByteOrderMarkChangeNeitherConsoleNorReport) {
    input("3\n5 2 9 1\n\n2\n4 8 1\n\n");
    const auto plain = run();
    const std::string plain_report = report();
    std::filesystem::remove(dir / "output_file.txt");
    input("\xef\xbb\xbf" "3\n5,7 2 9.5 1\n\n02\n4 8 1x\n\n");
    const auto warned = run();
    EXPECT_EQ(warned.status, plain.status);
    EXPECT_EQ(warned.out, plain.out);
    EXPECT_EQ(report(), plain_report);
    EXPECT_EQ(plain.err, "");
    EXPECT_EQ(warned.err,
              "test_file.txt:2: warning: '5,7' read as 5\n"
              "test_file.txt:2: warning: '9.5' read as 9\n"
              "test_file.txt:4: warning: k '02' has a leading zero and is read as octal: k = 2\n"
              "test_file.txt:5: warning: '1x' read as 1\n");
}

TEST_F(Sorter, OutOfRangeValueWarnsAndClamps) {
    input("1\n5 99999999999\n");
    const auto r = run();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "test_file.txt:2: warning: number outside the int range, read as 2147483647\n");
    EXPECT_EQ(report(),
              "Set [1]\n  Merge sort comparisons:  1\n  Insertion sort comparisons:  0\n\n"
              "  k:  1\n  n:  5 2147483647 \n\n");
}

TEST_F(Sorter, KBelowOneSortsAsMergeSortAndKeepsItsK) {
    input("0\n5 2 9 1\n\n-3\n2 1\n");
    const auto r = run();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(report(),
              "Set [1]\n  Merge sort comparisons:  5\n  Insertion sort comparisons:  0\n\n"
              "  k:  0\n  n:  1 2 5 9 \n\n"
              "Set [2]\n  Merge sort comparisons:  1\n  Insertion sort comparisons:  0\n\n"
              "  k:  -3\n  n:  1 2 \n\n");
}

TEST_F(Sorter, WideInsertionCountReachesTheReport) {
    std::string text = "70000\n";
    for (int v = 70000; v > 0; --v) text += std::to_string(v) + (v % 10 == 1 ? "\n" : " ");
    input(text);
    const auto r = run();
    EXPECT_EQ(r.status, 0);
    const std::string got = report();
    EXPECT_EQ(got.substr(0, got.find("\n  k:")),
              "Set [1]\n  Merge sort comparisons:  0\n  Insertion sort comparisons:  2449965000\n");
}

TEST_F(Sorter, CountersStartAfreshForEverySet) {
    input("1\n4 3 2 1\n\n1\n4 3 2 1\n\n5\n2 1\n");
    ASSERT_EQ(run().status, 0);
    const std::string one =
        "  Merge sort comparisons:  4\n  Insertion sort comparisons:  0\n\n  k:  1\n  n:  1 2 3 4 \n\n";
    EXPECT_EQ(report(), "Set [1]\n" + one + "Set [2]\n" + one +
                            "Set [3]\n  Merge sort comparisons:  0\n  Insertion sort comparisons:  1\n\n"
                            "  k:  5\n  n:  1 2 \n\n");
}

}  // namespace

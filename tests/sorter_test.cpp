// The setsorter run in process: every set read, sorted and saved, and a read
// that fails anywhere reported as such.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>

#include "setsort/cli/CommandLine.h"
#include "setsort/testing/Example.h"
#include "setsort/testing/TestSupport.h"
#include "setsorter/Sorter.h"

using namespace setsort;

namespace {

using test_support::read_file;
using test_support::TempDir;

const std::string& record_one = test_support::example::first_record;
const std::string& record_two = test_support::example::second_record;

struct SortRun {
    int status;
    std::string out;
    std::string err;
    std::string report;
};

SortRun sort_from(ByteSource& source) {
    TempDir dir;
    SorterOptions options;
    options.input = "sets.txt";
    options.report = (dir / "report.txt").string();
    std::ostringstream out;
    std::ostringstream err;
    const int status = sort_sets(source, options, out, err);
    return {status, out.str(), err.str(), read_file(dir / "report.txt")};
}

TEST(SortSets, SortsAndSavesEverySet) {
    MemorySource source("3\n5 2 9 1\n\n2\n4 8 1\n");
    const SortRun r = sort_from(source);
    EXPECT_EQ(r.status, command_line::exit_ok);
    EXPECT_EQ(r.out, " -Saving set [1]\n -Saving set [2]\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.report, record_one + record_two);
}

// A report that fails mid-run (here replaced by a folder once the first
// record is in) is reported set by set, and every set is still tried. The
// sets come a few bytes a read, as from a pipe, so that each record is
// appended before the next read.
TEST(SortSets, AReportThatFailsMidRunFailsSetBySet) {
    TempDir dir;
    const std::filesystem::path report = dir / "report.txt";
    test_support::PacedSource source("3\n5 2 9 1\n\n2\n4 8 1\n\n1\n7\n", 4);
    SorterOptions options;
    options.input = "sets.txt";
    options.report = report.string();
    ReportOptions seams;
    seams.after_write = [&](std::size_t) {
        if (std::filesystem::is_directory(report)) return;
        std::filesystem::rename(report, dir / "kept.txt");
        std::filesystem::create_directory(report);
    };
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(sort_sets(source, options, out, err, seams), command_line::exit_failed);
    EXPECT_EQ(out.str(), " -Saving set [1]\n -Saving set [2]\n -Saving set [3]\n");
    EXPECT_EQ(err.str(), "setsorter: cannot write set 2 to " + report.string() + ": Is a directory\n"
                         "setsorter: cannot write set 3 to " + report.string() + ": Is a directory\n");
    EXPECT_EQ(read_file(dir / "kept.txt"), record_one);
}

// Wherever the read fails, the run ends with the read error and status 1,
// never with a message about the set file's contents; the sets read whole
// before it keep their records.
TEST(SortSets, AReadErrorAnywhereIsReportedAsOne) {
    const std::string text = "3\n5 2 9 1\n\n2\n4 8 1\n";
    for (std::size_t fail_after = 0; fail_after <= text.size(); ++fail_after) {
        test_support::FailingSource source(text, fail_after);
        const SortRun r = sort_from(source);
        SCOPED_TRACE("failing after " + std::to_string(fail_after) + " bytes");
        EXPECT_EQ(r.status, command_line::exit_failed);
        EXPECT_EQ(r.err, "sets.txt: cannot read: Input/output error\n");
        const bool first_whole = fail_after >= text.find("\n\n") + 2;
        EXPECT_EQ(r.report, first_whole ? record_one : "");
        EXPECT_EQ(r.out, first_whole ? " -Saving set [1]\n" : "");
    }
}

// The input put in the report's place between records, by a hard link or a
// symlink, is never appended to: the reopen by name finds it and refuses,
// set by set, and the input is as it was. The first set is too large to
// share its append with the sets after it.
TEST(SortSets, TheInputLinkedInTheReportsPlaceIsNeverAppendedTo) {
    std::string text = "3\n";
    for (int v = 20000; v > 0; --v) text += std::to_string(v) + (v % 20 == 1 ? "\n" : " ");
    text += "\n2\n4 8 1\n\n1\n7\n";
    for (const bool symbolic : {false, true}) {
        TempDir dir;
        const std::filesystem::path input = dir / "in.txt";
        const std::filesystem::path report = dir / "rep.txt";
        test_support::write_file(input, text);
        SorterOptions options;
        options.input = input.string();
        options.report = report.string();
        ReportOptions seams;
        bool swapped = false;
        seams.after_write = [&](std::size_t) {  // After the first record, between two records.
            if (swapped) return;
            swapped = true;
            const std::filesystem::path link = dir / "link.txt";
            if (symbolic) {
                std::filesystem::create_symlink(input, link);
            } else {
                std::filesystem::create_hard_link(input, link);
            }
            std::filesystem::rename(link, report);
        };
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(run_setsorter(options, out, err, seams), command_line::exit_failed);
        const std::string refused = "it now names the input file, which is never appended to\n";
        EXPECT_EQ(err.str(), "setsorter: cannot write set 2 to " + report.string() + ": " + refused +
                                 "setsorter: cannot write set 3 to " + report.string() + ": " + refused);
        EXPECT_EQ(read_file(input), text) << (symbolic ? "symlink" : "hard link");
    }
}

// The sets of a run whose every thread fails to start (the sort's parts,
// the thread that backs memory ahead, the record's helper), and of one whose
// threads are made to run on any machine (as many as asked for, whatever
// the cores), give the bytes of a run on one thread.
TEST(SortSets, ThreadsThatRunOrCannotStartGiveTheSameBytes) {
    std::string text = "40\n";
    for (long long v = 400000; v > 0; --v) text += std::to_string(v * 7919 % 1000003) + (v % 20 == 1 ? "\n" : " ");
    text += "\n3\n5 2 9 1\n";
    const auto run = [&](const ThreadPolicy& threads) {
        TempDir dir;
        MemorySource source(text);
        SorterOptions options;
        options.input = "sets.txt";
        options.report = (dir / "report.txt").string();
        options.threads = threads;
        std::ostringstream out;
        std::ostringstream err;
        const int status = sort_sets(source, options, out, err);
        EXPECT_EQ(status, command_line::exit_ok) << err.str();
        return out.str() + read_file(dir / "report.txt");
    };
    const std::string alone = run(ThreadPolicy{.threads = 1});
    std::atomic<int> started = 0;
    const std::string forced = run(ThreadPolicy{.threads = 4, .cores = 4, .before_start = [&] { ++started; }});
    EXPECT_EQ(forced, alone);
    EXPECT_GE(started, 3) << "the sort's parts, the prefaulter and the record's helper";
    std::atomic<int> refused = 0;
    const std::string refusing = run(ThreadPolicy{.threads = 4, .cores = 4, .before_start = [&] {
        ++refused;
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    }});
    EXPECT_EQ(refusing, alone);
    EXPECT_GE(refused, 3);
}

// Sets read together are appended together: one lock for the records of
// all of them, whole and in set order, and their notices after it.
TEST(SortSets, SetsReadTogetherAreAppendedTogether) {
    TempDir dir;
    MemorySource source("3\n5 2 9 1\n\n2\n4 8 1\n\n");
    SorterOptions options;
    options.input = "sets.txt";
    options.report = (dir / "report.txt").string();
    ReportOptions seams;
    int locks = 0;
    seams.before_lock = [&] { ++locks; };
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(sort_sets(source, options, out, err, seams), command_line::exit_ok);
    EXPECT_EQ(locks, 1);
    EXPECT_EQ(out.str(), " -Saving set [1]\n -Saving set [2]\n");
    EXPECT_EQ(read_file(dir / "report.txt"), record_one + record_two);
}

// Nothing held waits on the input: before every read after a set, that
// set's record is in the report and its notice printed; and a warning
// about a set comes after the notices of the sets before it.
TEST(SortSets, RecordsHeldNeverWaitOnTheInputOrFollowAWarning) {
    TempDir dir;
    const std::filesystem::path report = dir / "report.txt";
    const std::string text = "3\n5 2 9 1\n\n2\n4 x8 1\n";
    std::ostringstream both;  // Notices and warnings in the order they come.
    int checked = 0;
    test_support::PacedSource source(text, 11, [&](std::size_t given) {
        if (given != 11) return;  // The first set is "3\n5 2 9 1\n\n", 11 bytes.
        EXPECT_EQ(read_file(report), record_one);
        EXPECT_EQ(both.str().substr(0, 17), " -Saving set [1]\n");
        ++checked;
    });
    SorterOptions options;
    options.input = "sets.txt";
    options.report = report.string();
    EXPECT_EQ(sort_sets(source, options, both, both), command_line::exit_ok);
    EXPECT_GT(checked, 0);
    EXPECT_EQ(both.str(), " -Saving set [1]\nsets.txt:5: warning: 'x8' read as 0\n -Saving set [2]\n");
}

}  // namespace

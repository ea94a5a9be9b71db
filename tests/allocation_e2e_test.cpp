// Every allocation can fail: each built program is run again and again with
// an allocation shim (tests/alloc_shim) that fails its Nth allocation, for
// every N from the first of main to the last of a whole run. Each run either
// does all that a run without the failure does, byte for byte, or ends with
// status 1 and "out of memory" on standard error, having kept what it
// promises: setsorter only whole records, none twice, each notice for a
// record that is in the report; setscanner an echo cut short, never changed;
// ksweep no chart but a whole one. Never status 0 with something missing,
// never an abort.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "setsort/testing/TestSupport.h"

namespace {

using test_support::ProgramResult;
using test_support::read_file;
using test_support::TempDir;
using test_support::write_file;

// Runs program in dir with the shim failing allocation fail_at (0: none);
// *count, when given, gets how many allocations the run made.
ProgramResult run_failing(const TempDir& dir, const std::string& program, const std::vector<std::string>& args,
                          long fail_at, long* count = nullptr) {
    test_support::ChildLimits limits;
    const std::string count_file = (dir / ".allocations").string();
    limits.environment = {std::string("LD_PRELOAD=") + FAILING_ALLOC_LIB,
                          "SETSORT_FAIL_ALLOCATION=" + std::to_string(fail_at),
                          "SETSORT_ALLOCATIONS_FILE=" + count_file};
    ProgramResult result = test_support::run_program(dir.path(), program, args, limits);
    if (count != nullptr) *count = std::stol(read_file(count_file));
    std::filesystem::remove(count_file);
    return result;
}

bool says_out_of_memory(const ProgramResult& r, const std::string& program) {
    return r.err.find(program + ": out of memory") != std::string::npos;
}

bool skip_under_sanitizers() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    return true;
#endif
#endif
    return false;
}

#define SKIP_UNDER_SANITIZERS()                                                                              \
    if (skip_under_sanitizers())                                                                             \
    GTEST_SKIP() << "the sanitizers own malloc: a shim before them would see none of the program's allocations"

// A small file with two warnings, small sets that go out as one batch, and
// a set large enough for the sort's threads and the record's two threads.
std::string set_file() {
    std::string text = "3\n5 2 9 1\n\n4\n7 5x 3 8 1\n\n2\n4 3 2 1 0\n\n";
    text += "5\n";
    for (int v = 140'000; v > 0; --v) text += std::to_string(v * 7919 % 100'003) + (v % 20 == 1 ? "\n" : " ");
    text += "\n6\n9 9 8 5x 1 2\n\n3\n1 2 3\n";
    return text;
}

class SetsorterAllocations : public ::testing::TestWithParam<int> {};

TEST_P(SetsorterAllocations, EachFailureEndsWholeOrSaysOutOfMemory) {
    SKIP_UNDER_SANITIZERS();
    TempDir dir;
    write_file(dir / "test_file.txt", set_file());
    const std::vector<std::string> args{"--threads", std::to_string(GetParam())};
    long total = 0;
    const ProgramResult whole = run_failing(dir, SETSORTER_BIN, args, 0, &total);
    ASSERT_EQ(whole.status, 0) << whole.err;
    ASSERT_NE(whole.err.find("warning"), std::string::npos);
    const std::string report = read_file(dir / "output_file.txt");
    const std::vector<std::string> records = test_support::split_records(report);
    ASSERT_EQ(records.size(), 6u);
    std::map<std::string, std::size_t> index;
    for (std::size_t i = 0; i < records.size(); ++i) index[records[i]] = i;
    int failed = 0;
    for (long n = 1; n <= total + 2; ++n) {
        std::filesystem::remove(dir / "output_file.txt");
        const ProgramResult r = run_failing(dir, SETSORTER_BIN, args, n);
        const std::string kept = read_file(dir / "output_file.txt");
        SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(total) + ": status " +
                     std::to_string(r.status) + ", " + r.err);
        ASSERT_EQ(r.signal, 0);
        if (r.status == 0) {
            EXPECT_EQ(r.out, whole.out);
            EXPECT_EQ(r.err, whole.err);
            EXPECT_EQ(kept, report);
            continue;
        }
        ++failed;
        ASSERT_EQ(r.status, 1);
        EXPECT_TRUE(says_out_of_memory(r, "setsorter"));
        std::size_t next = 0;  // Records in set order, each whole, none twice.
        for (const std::string& record : test_support::split_records(kept)) {
            const auto found = index.find(record);
            ASSERT_TRUE(found != index.end()) << "not a whole record: " << record.substr(0, 60);
            ASSERT_GE(found->second, next) << "a record twice or out of order";
            next = found->second + 1;
        }
        for (std::size_t set = 1; set <= records.size(); ++set) {
            if (r.out.find(" -Saving set [" + std::to_string(set) + "]\n") == std::string::npos) continue;
            EXPECT_NE(kept.find(records[set - 1]), std::string::npos) << "a notice without its record: " << set;
        }
    }
    EXPECT_GT(failed, 0);
    std::printf("setsorter --threads %d: %ld allocations, %d failures said out of memory\n", GetParam(), total, failed);
}

INSTANTIATE_TEST_SUITE_P(Threads, SetsorterAllocations, ::testing::Values(1, 2));

TEST(ScannerAllocations, EachFailureEndsWholeOrSaysOutOfMemory) {
    SKIP_UNDER_SANITIZERS();
    TempDir dir;
    write_file(dir / "sets.txt", "3\n5 2 9 1\n\n4\n7 5x 3 8 1\n\n\n2\n4 3 2 1 0\n");
    long total = 0;
    const ProgramResult whole = run_failing(dir, SETSCANNER_BIN, {"sets.txt"}, 0, &total);
    ASSERT_EQ(whole.status, 0) << whole.err;
    for (long n = 1; n <= total + 2; ++n) {
        const ProgramResult r = run_failing(dir, SETSCANNER_BIN, {"sets.txt"}, n);
        SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(total) + ": " + r.err);
        ASSERT_EQ(r.signal, 0);
        if (r.status == 0) {
            EXPECT_EQ(r.out, whole.out);
            EXPECT_EQ(r.err, whole.err);
            continue;
        }
        ASSERT_EQ(r.status, 1);
        EXPECT_TRUE(says_out_of_memory(r, "setscanner"));
        EXPECT_EQ(whole.out.substr(0, r.out.size()), r.out);
    }
}

// ksweep's answers in counts (--levels) are the same bytes or none; a
// chart or a saved run is written whole or not at all, and no hidden file is
// left; two saved runs compared say the same or nothing.
TEST(KsweepAllocations, EachFailureEndsWholeOrSaysOutOfMemory) {
    SKIP_UNDER_SANITIZERS();
    TempDir dir;
    const std::vector<std::string> sweep{"--random", "60", "--seed", "1", "--k", "1:3", "--repeat", "1", "--shuffles", "2"};
    auto with = [&](std::vector<std::string> more) {
        more.insert(more.begin(), sweep.begin(), sweep.end());
        return more;
    };
    ASSERT_EQ(run_failing(dir, KSWEEP_BIN, with({"--json", "old.json"}), 0).status, 0);
    ASSERT_EQ(run_failing(dir, KSWEEP_BIN, with({"--json", "new.json"}), 0).status, 0);
    struct Command {
        std::vector<std::string> args;
        const char* output;  // The file it writes, whole or not at all; null for none.
        bool same_bytes;     // Its standard output and error are the same on every run.
    };
    const std::vector<Command> commands{
        {{"--levels", "--k", "4", "--random", "300", "--seed", "1"}, nullptr, true},
        {with({"--svg", "chart.svg"}), "chart.svg", false},
        {with({"--json", "run.json"}), "run.json", false},
        {{"--compare", "old.json", "new.json"}, nullptr, true}};
    const std::size_t inputs = 2;  // old.json and new.json.
    for (const Command& c : commands) {
        for (const Command& earlier : commands) {
            if (earlier.output != nullptr) std::filesystem::remove(dir / earlier.output);
        }
        long total = 0;
        const ProgramResult whole = run_failing(dir, KSWEEP_BIN, c.args, 0, &total);
        ASSERT_EQ(whole.status, 0) << whole.err;
        for (long n = 1; n <= total + 2; ++n) {
            if (c.output != nullptr) std::filesystem::remove(dir / c.output);
            const ProgramResult r = run_failing(dir, KSWEEP_BIN, c.args, n);
            SCOPED_TRACE(c.args[0] + " " + c.args.back() + " allocation " + std::to_string(n) + " of " +
                         std::to_string(total) + ": " + r.err);
            ASSERT_EQ(r.signal, 0);
            std::size_t files = 0;
            for (const auto& entry : std::filesystem::directory_iterator(dir.path())) files += entry.is_regular_file();
            if (r.status == 0) {
                if (c.same_bytes) {  // A sweep's times, and so its warnings, differ from run to run.
                    EXPECT_EQ(r.out, whole.out);
                    EXPECT_EQ(r.err, whole.err);
                }
                EXPECT_EQ(files, inputs + (c.output != nullptr ? 1u : 0u));
                if (c.output != nullptr) {
                    EXPECT_EQ(read_file(dir / c.output).substr(0, 1), std::string(c.output) == "run.json" ? "{" : "<");
                }
                continue;
            }
            ASSERT_EQ(r.status, 1);
            EXPECT_TRUE(says_out_of_memory(r, "ksweep"));
            EXPECT_EQ(files, inputs) << "an output or a hidden file left by a failed run";
        }
    }
}

}  // namespace

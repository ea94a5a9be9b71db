// Runs the built setscanner and compares its streams and exit status.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "setsort/testing/TestSupport.h"

namespace {

using test_support::run_in;
using test_support::TempDir;
using test_support::write_file;

// The single quotes keep a path with spaces as one word in the shell command; callers append the
// arguments after a leading space.
std::string scanner() { return std::string("'") + SETSCANNER_BIN + "'"; }

const std::string banner = "Tarvolin - Quendry\n\n";

TEST(Scanner, WalksTheExampleFile) {
    TempDir dir;
    const auto r = run_in(dir.path(), scanner() + " '" EXAMPLE_DIR "/test_file.txt'");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // The values are printed with no separator and no line end, so 5 2 9 1 comes out as 5291 and
    // the next set's first 1 follows on the same line.
    EXPECT_EQ(r.out, banner +
                         "1\n3\n7\n5\n0\nreading in k:  3\n5291"
                         "1\n2\n5\n4\n0\nreading in k:  2\n481");
}

TEST(Scanner, AByteOrderMarkAtTheStartIsSkipped) {
    TempDir dir;
    const std::string example = test_support::read_file(std::filesystem::path(EXAMPLE_DIR) / "test_file.txt");
    write_file(dir / "plain.txt", example);
    write_file(dir / "bom.txt", "\xef\xbb\xbf" + example);
    const auto plain = run_in(dir.path(), scanner() + " plain.txt");
    const auto bom = run_in(dir.path(), scanner() + " bom.txt");
    EXPECT_EQ(bom.status, 0);
    EXPECT_EQ(bom.out, plain.out);
    EXPECT_EQ(bom.err, "");
}

// Files that report a size of 0 and hold bytes are walked like a regular
// copy of their bytes.
TEST(Scanner, AProcFileIsWalkedLikeACopyOfIt) {
    const char* proc = "/proc/sys/kernel/pid_max";
    if (!std::filesystem::exists(proc)) GTEST_SKIP() << "no " << proc;
    TempDir dir;
    write_file(dir / "copy.txt", test_support::read_file(proc));
    const auto copy = run_in(dir.path(), scanner() + " copy.txt");
    const auto walked = run_in(dir.path(), scanner() + " " + proc);
    EXPECT_EQ(walked.status, 0);
    EXPECT_EQ(walked.err, "");
    EXPECT_EQ(walked.out, copy.out);
    // Equal outputs alone would also pass if both runs read nothing, so the walk must print more
    // than the banner.
    EXPECT_GT(walked.out.size(), std::string("Tarvolin - Quendry\n\n").size());
}

// A closed pipe on standard output: the message and status 1, not SIGPIPE.
TEST(Scanner, AClosedPipeOnStandardOutputIsReported) {
    TempDir dir;
    std::string many;
    // Each set prints at least its 17-byte "reading in k:  1" line, so 20000 sets give over 340000
    // bytes, more than a Linux pipe's default 64 KiB, and writing goes on after head has left.
    for (int i = 0; i < 20000; ++i) many += "1 2\n\n";
    write_file(dir / "many.txt", many);
    std::string command = "(";
    command += scanner();
    // The pipeline's own status is head's, so the subshell echoes the scanner's, and to standard
    // error because standard output is the closed pipe. Death by SIGPIPE would show as 141.
    command += " many.txt; echo \"status $?\" >&2) | head -c 10 >/dev/null";
    const auto r = run_in(dir.path(), command);
    EXPECT_EQ(r.err, "setscanner: cannot write to standard output\nstatus 1\n");
}

TEST(Scanner, EmptyFilePrintsTheBannerOnly) {
    TempDir dir;
    write_file(dir / "empty.txt", "");
    const auto r = run_in(dir.path(), scanner() + " empty.txt");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, banner);
}

}  // namespace

// Runs the built setscanner and compares its streams and exit status.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TestSupport.h"

namespace {

using test_support::run_in;
using test_support::TempDir;
using test_support::write_file;

std::string scanner() { return std::string("'") + SETSCANNER_BIN + "'"; }

const std::string banner = "Tarvolin - Quendry\n\n";

TEST(Scanner, WalksTheExampleFile) {
    TempDir dir;
    const auto r = run_in(dir.path(), scanner() + " '" EXAMPLE_DIR "/test_file.txt'");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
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

TEST(Scanner, EmptyFilePrintsTheBannerOnly) {
    TempDir dir;
    write_file(dir / "empty.txt", "");
    const auto r = run_in(dir.path(), scanner() + " empty.txt");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, banner);
}

TEST(Scanner, MissingFileIsReportedAndFails) {
    TempDir dir;
    const auto r = run_in(dir.path(), scanner() + " no_such_file.txt");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner + "no_such_file.txt could not be opened\n");
    EXPECT_EQ(r.err, "setscanner: cannot open no_such_file.txt: No such file or directory\n");
}

TEST(Scanner, DirectoryCannotBeOpened) {
    TempDir dir;
    std::filesystem::create_directory(dir / "sets");
    const auto r = run_in(dir.path(), scanner() + " sets");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner + "sets could not be opened\n");
}

TEST(Scanner, NoArgumentIsAUsageError) {
    TempDir dir;
    const auto r = run_in(dir.path(), scanner());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "setscanner: no FILE given\nTry 'setscanner --help' for more information.\n");
}

}  // namespace

// The command-line conventions of the three built programs, and installing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TestSupport.h"

namespace {

using test_support::run_in;
using test_support::TempDir;
using test_support::write_file;

struct Program {
    const char* name;
    const char* path;
};

void PrintTo(const Program& p, std::ostream* os) { *os << p.name; }

class Conventions : public ::testing::TestWithParam<Program> {};

TEST_P(Conventions, HelpPrintsUsageAndSucceeds) {
    TempDir dir;
    const auto r = run_in(dir.path(), std::string("'") + GetParam().path + "' --help");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind(std::string("usage: ") + GetParam().name, 0), 0u) << r.out;
    EXPECT_EQ(r.err, "");
}

TEST_P(Conventions, VersionPrintsOneLine) {
    TempDir dir;
    const auto r = run_in(dir.path(), std::string("'") + GetParam().path + "' --version");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::string(GetParam().name) + " " SETSORT_VERSION "\n");
}

INSTANTIATE_TEST_SUITE_P(Programs, Conventions,
                         ::testing::Values(Program{"setsorter", SETSORTER_BIN},
                                           Program{"setscanner", SETSCANNER_BIN},
                                           Program{"ksweep", KSWEEP_BIN}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Conventions, UnknownOptionsAreUsageErrors) {
    TempDir dir;
    for (const char* path : {SETSCANNER_BIN, KSWEEP_BIN}) {
        const auto r = run_in(dir.path(), std::string("'") + path + "' --bogus");
        EXPECT_EQ(r.status, 2) << path;
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("--bogus"), std::string::npos) << r.err;
    }
}

TEST(Conventions, SetsorterIgnoresOtherArguments) {
    TempDir dir;
    write_file(dir / "test_file.txt", "1\n2 1\n");
    const auto r = run_in(dir.path(), std::string("'") + SETSORTER_BIN + "' --bogus extra");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(std::filesystem::exists(dir / "output_file.txt"));
}

TEST(Conventions, ScannerTakesDashedFileNamesAfterDoubleDash) {
    TempDir dir;
    write_file(dir / "-sets.txt", "1\n2\n\n");
    const auto r = run_in(dir.path(), std::string("'") + SETSCANNER_BIN + "' -- -sets.txt");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Tarvolin - Quendry\n\n1\n1\n1\n2\n0\nreading in k:  1\n2");
}

TEST(Install, PutsProgramsAndManPagesUnderThePrefix) {
    TempDir dir;
    const auto r = run_in(dir.path(), "cmake --install '" BUILD_DIR "' --prefix '" + dir.path().string() + "/p'");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    for (const char* name : {"setsorter", "setscanner", "ksweep"}) {
        EXPECT_TRUE(std::filesystem::is_regular_file(dir / (std::string("p/bin/") + name))) << name;
        EXPECT_TRUE(std::filesystem::is_regular_file(dir / (std::string("p/share/man/man1/") + name + ".1")))
            << name;
    }
}

}  // namespace

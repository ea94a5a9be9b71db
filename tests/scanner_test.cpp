#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "Scanner.h"

namespace {

std::string walk(const std::string& text, WalkStats* stats = nullptr,
                 std::size_t buffer_bytes = Cursor::default_buffer_bytes) {
    MemorySource source(text);
    std::ostringstream out;
    const WalkStats got = walk_blocks(source, out, buffer_bytes);
    if (stats != nullptr) *stats = got;
    return out.str();
}

const std::string example = "3\n5 2 9 1\n\n2\n4 8 1\n\n";
const std::string example_walk =
    "1\n3\n7\n5\n0\nreading in k:  3\n5291"
    "1\n2\n5\n4\n0\nreading in k:  2\n481";

TEST(Walk, ExampleMatchesTheDocumentedOutput) {
    WalkStats stats;
    EXPECT_EQ(walk(example, &stats), example_walk);
    EXPECT_EQ(stats.lines, 6);
    EXPECT_EQ(stats.blocks, 2);
}

TEST(Walk, EndOfInputEndsThePendingBlock) {
    EXPECT_EQ(walk("3\n5 2 9 1\n\n2\n4 8 1\n"), example_walk);
    EXPECT_EQ(walk("3\n5 2 9 1\n\n2\n4 8 1"), example_walk);
}

struct WalkCase {
    const char* name;
    std::string text;
    std::string output;
};

void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.name; }

class WalkTable : public ::testing::TestWithParam<WalkCase> {};

TEST_P(WalkTable, PrintsExactly) { EXPECT_EQ(walk(GetParam().text), GetParam().output); }

TEST_P(WalkTable, PrintsTheSameThroughTheSmallestBuffer) {
    EXPECT_EQ(walk(GetParam().text, nullptr, Cursor::min_buffer_bytes), GetParam().output);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WalkTable,
    ::testing::Values(
        WalkCase{"OneLineBlock", "3 5 2 9 1\n\n", "9\n3\n0\nreading in k:  3\n5291"},
        WalkCase{"BlankLineInsideBlock", "3\n  \n5 2\n\n",
                 "1\n3\n2\n\n3\n5\n0\nreading in k:  3\n52"},
        WalkCase{"TabsSeparateTokens", "3\n5 2\t9 1\n\n", "1\n3\n7\n5\n0\nreading in k:  3\n5291"},
        WalkCase{"TabAfterFirstToken", "3\t5\n\n", "3\n3\n0\nreading in k:  3\n5"},
        WalkCase{"CrLfLikeLf", "3\r\n5 2 9 1\r\n\r\n2\r\n4 8 1\r\n\r\n",
                 "1\n3\n7\n5\n0\nreading in k:  3\n5291"
                 "1\n2\n5\n4\n0\nreading in k:  2\n481"},
        WalkCase{"TrailingEmptyLines", "1\n2\n\n\n\n", "1\n1\n1\n2\n0\nreading in k:  1\n20\n0\n"},
        WalkCase{"BlankLineAfterLastBlock", "1\n2\n\n  ", "1\n1\n1\n2\n0\nreading in k:  1\n22\n\n"},
        WalkCase{"NoTokenAtAll", " \n\t\n", "1\n\n1\n\n"},
        WalkCase{"OnlyEmptyLines", "\n\n", "0\n0\n"},
        WalkCase{"EmptyFile", "", ""},
        WalkCase{"KReadLikeTheSorter", "0x10\n1\n\n010 1\n\n",
                 "4\n0x10\n1\n1\n0\nreading in k:  16\n1"
                 "5\n010\n0\nreading in k:  8\n1"},
        WalkCase{"NumbersAfterKAreDecimal", "1\n010\n\n", "1\n1\n3\n010\n0\nreading in k:  1\n10"},
        WalkCase{"NumbersEchoInDecimalForm", "1\n+5 007 -0 0 -12 1234567890 99999999999\n\n",
                 "1\n1\n38\n+5\n0\nreading in k:  1\n5700-1212345678902147483647"},
        WalkCase{"UnreadableNumberStopsTheReadBack", "3\n5 abc 9\n\n4\n\n",
                 "1\n3\n7\n5\n0\nreading in k:  3\n5"
                 "1\n4\n0\nreading in k:  4\n"},
        WalkCase{"UnreadableKEchoesNoNumbers", "abc 1\n\n", "5\nabc\n0\nreading in k:  \n"},
        WalkCase{"ReadBackSkipsLineEnds", "3\n5\n2\n\n",
                 "1\n3\n1\n5\n1\n2\n0\nreading in k:  3\n52"},
        WalkCase{"LongLineHasItsRealLength",
                 std::string(120, ' ') + "7 8\n\n", "123\n7\n0\nreading in k:  7\n8"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Walk, LongFirstTokenIsPrintedWhole) {
    const std::string token(5000, '9');
    const std::string out = walk(token + "\n");
    EXPECT_EQ(out.substr(0, 5 + token.size() + 1), "5000\n" + token + "\n");
}

}  // namespace

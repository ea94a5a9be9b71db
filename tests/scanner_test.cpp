/*
 * Pins down, byte for byte, what a walk over blocks of lines prints: a line's length and first
 * token, then at the block's end a 0, the k and the numbers after it, run together. Most tests
 * pass text through walk(), which runs walk_blocks on a MemorySource, and many repeat it with
 * several buffer sizes because the output must not depend on the buffer. The error tests call
 * scan_source with sources whose read or seek fails or whose file shrinks, and check the status
 * and the message. Where a read or seek fails, they also check that the output so far is a prefix
 * of the whole walk's.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include <random>
#include <sstream>
#include <string>

#include "setscanner/Scanner.h"
#include "setsort/cli/CommandLine.h"
#include "setsort/testing/TestSupport.h"

using namespace setsort;

namespace {

std::string walk(const std::string& text, WalkStats* stats = nullptr,
                 std::size_t buffer_bytes = Cursor::default_buffer_bytes) {
    MemorySource source(text);
    std::ostringstream out;
    const WalkStats got = walk_blocks(source, out, buffer_bytes);
    if (stats != nullptr) *stats = got;
    return out.str();
}

// The second line has length 7 and first token 5, so it prints 7 and 5; the empty line prints 0
// and closes the block. The read-back then prints k and the numbers 5 2 9 1 as 5291, with no
// newline after them, so the next block's first length follows on the same output line.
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

// A block still open at the end of input gets the same 0 line and read-back as one closed by an
// empty line, whether or not its last line has a newline.
TEST(Walk, EndOfInputEndsThePendingBlock) {
    EXPECT_EQ(walk("3\n5 2 9 1\n\n2\n4 8 1\n"), example_walk);
    EXPECT_EQ(walk("3\n5 2 9 1\n\n2\n4 8 1"), example_walk);
}

struct WalkCase {
    const char* name;
    std::string text;
    std::string output;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// WalkCase. A failure then shows the case's name.
void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.name; }

class WalkTable : public ::testing::TestWithParam<WalkCase> {};

TEST_P(WalkTable, PrintsExactly) { EXPECT_EQ(walk(GetParam().text), GetParam().output); }

TEST_P(WalkTable, PrintsTheSameThroughTheSmallestBuffer) {
    EXPECT_EQ(walk(GetParam().text, nullptr, Cursor::min_buffer_bytes), GetParam().output);
}

// Changing the size moves the buffer's edge to other points of the same text, so that tokens and
// line ends are split in different places.
TEST_P(WalkTable, PrintsTheSameThroughAnyBuffer) {
    for (std::size_t buffer : {17, 23, 31, 40, 64, 100}) {
        EXPECT_EQ(walk(GetParam().text, nullptr, buffer), GetParam().output) << "buffer " << buffer;
    }
}

// Echoed numbers have no separator: in TrailingEmptyLines, "20" is the echoed 2 and then the 0 of
// a further empty line. A \v or \f counts as a first token when a line is printed, yet is skipped
// as white space when numbers are read back. The k takes its base from its prefix (0x10 is 16, 010
// is 8); later numbers are decimal (010 is 10) and clamp to the int range. The last argument turns
// each name into part of a test's name, so names must be unique and hold no spaces or punctuation.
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
        // The read-back never runs past the block's last line into the next block.
        WalkCase{"ReadBackStopsAtTheBlocksLastLine", "2\n\v\n3\n\n9\n8\n\n",
                 "1\n2\n1\n\v\n1\n3\n0\nreading in k:  2\n3"
                 "1\n9\n1\n8\n0\nreading in k:  9\n8"},
        WalkCase{"ReadBackStopsAtTheBlocksEnd", "5 \v 6\n\n7 8\n\n",
                 "5\n5\n0\nreading in k:  5\n6"
                 "3\n7\n0\nreading in k:  7\n8"},
        WalkCase{"ReadBackStopsBeforeCrLfBlockEnd", "2\r\n\v\r\n3\r\n\r\n9\r\n",
                 "1\n2\n1\n\v\n1\n3\n0\nreading in k:  2\n3"
                 "1\n9\n0\nreading in k:  9\n"},
        WalkCase{"FormFeedLineInsideTheBlock", "1\n\f\n2\n\n5\n",
                 "1\n1\n1\n\f\n1\n2\n0\nreading in k:  1\n2"
                 "1\n5\n0\nreading in k:  5\n"},
        WalkCase{"KAfterTheBlockIsNotRead", "\v\n\n9\n\n",
                 "1\n\v\n0\nreading in k:  \n"
                 "1\n9\n0\nreading in k:  9\n"},
        WalkCase{"NumbersOfAnyWidthAndSign",
                 "1\n-2147483648 2147483647 -2147483649 2147483648 0000000000012 -0 4294967296 +7\n\n",
                 "1\n1\n76\n-2147483648\n0\nreading in k:  1\n"
                 "-21474836482147483647-21474836482147483647120" "21474836477"},
        WalkCase{"SixteenAndMoreDigits", "1\n-99999999999999999 1 2 0000000000000000000000000000012\n\n",
                 "1\n1\n54\n-99999999999999999\n0\nreading in k:  1\n-21474836481212"},
        WalkCase{"LongLineHasItsRealLength",
                 std::string(120, ' ') + "7 8\n\n", "123\n7\n0\nreading in k:  7\n8"}),
    [](const auto& info) { return std::string(info.param.name); });

// The length is 2 spaces, 300000 digits and " 5", so 300004. The token is echoed digit for digit
// as text, but as k it is a number and clamps to 2147483647.
TEST(Walk, FirstTokenLongerThanWhatIsHeldIsEchoedFromTheFile) {
    const std::string token(300'000, '7');
    const std::string text = "  " + token + " 5\n\n";
    for (std::size_t buffer : {Cursor::min_buffer_bytes, std::size_t{4096}, Cursor::default_buffer_bytes}) {
        // Compared as a whole, not printed: the strings are long.
        EXPECT_TRUE(walk(text, nullptr, buffer) == "300004\n" + token + "\n0\nreading in k:  2147483647\n5")
            << buffer;
    }
}

// A number as the read-back echoes it, worked out apart from the scanner:
// an optional sign and decimal digits, clamped to the int range.
std::string echoed(const std::string& token) {
    // Expects a token that is not empty and holds only digits after its sign; nothing here checks
    // that.
    std::size_t at = token[0] == '+' || token[0] == '-' ? 1 : 0;
    // Rounding of very long numbers does no harm: a value in the int range is held exactly, and a
    // larger one only has to compare as past the limit. For "-0" the cast below turns a negative
    // zero into a plain 0.
    long double value = 0;
    for (; at < token.size(); ++at) value = value * 10 + (token[at] - '0');
    if (token[0] == '-') value = -value;
    if (value > 2147483647.0L) return "2147483647";
    if (value < -2147483648.0L) return "-2147483648";
    return std::to_string(static_cast<long long>(value));
}

// Blocks of numbers of every width and sign, with leading zeros and '+',
// echoed as their decimal form through buffers of many sizes.
TEST(Walk, EchoesNumbersOfAnyFormLikeAnIndependentModel) {
    // The seed is fixed, so a failure comes back on the next run with the same text.
    std::mt19937 rng(8);
    for (int round = 0; round < 300; ++round) {
        std::string text = "1\n";
        std::string expected_echo;
        std::string first_of_line;
        const int lines = 1 + static_cast<int>(rng() % 4);
        std::string lines_out;
        for (int l = 0; l < lines; ++l) {
            std::string line;
            const int count = 1 + static_cast<int>(rng() % 12);
            for (int i = 0; i < count; ++i) {
                std::string token;
                const unsigned sign = rng() % 4;
                if (sign == 1) token += '-';
                if (sign == 2) token += '+';
                // About one token in five may get 0 to 24 leading zeros, which make it long
                // without changing its value.
                const int zeros = rng() % 5 == 0 ? static_cast<int>(rng() % 25) : 0;
                token += std::string(static_cast<std::size_t>(zeros), '0');
                const int digits = 1 + static_cast<int>(rng() % 20);
                for (int d = 0; d < digits; ++d) token += static_cast<char>('0' + rng() % 10);
                expected_echo += echoed(token);
                line += (i == 0 ? "" : rng() % 3 == 0 ? "  " : " ") + token;
            }
            // The first token is expected as written, sign and zeros included, while expected_echo
            // holds its decimal form. In a line of one token find returns npos, and substr then
            // takes the whole line.
            lines_out += std::to_string(line.size()) + "\n" + line.substr(0, line.find(' ')) + "\n";
            text += line + "\n";
        }
        text += "\n";
        const std::string output = "1\n1\n" + lines_out + "0\nreading in k:  1\n" + expected_echo;
        for (std::size_t buffer : {std::size_t{16}, std::size_t{29}, std::size_t{57}, std::size_t{4096}}) {
            ASSERT_EQ(walk(text, nullptr, buffer), output) << "buffer " << buffer << "\n" << text;
        }
    }
}

// What a walk prints up to a read that fails after fail_after bytes.
struct FailedWalk {
    std::string out;
    std::string err;
    int status;
};

// A negative fail_seeks_after leaves seeks alone, so that a test can make reads fail without
// touching seeks.
FailedWalk walk_failing(const std::string& text, std::size_t fail_after, std::size_t buffer,
                        int fail_seeks_after = -1) {
    test_support::FailingSource source(text, fail_after);
    if (fail_seeks_after >= 0) source.fail_seeks_after(fail_seeks_after);
    std::ostringstream out;
    std::ostringstream err;
    const int status = scan_source(source, "sets.txt", out, err, buffer);
    return {out.str(), err.str(), status};
}

// A read that fails anywhere ends the walk with the error and status 1;
// what was printed before it is what a whole walk prints up to there.
TEST(WalkReadErrors, EndTheWalkWhereverTheReadFails) {
    // The text ends in a 3 without a newline, so its last line is complete only once the end of
    // input is seen.
    const std::string text = example + "0x10 -5 +7\r\n  \n12\t1\n\n\n1\n3";
    const std::string whole = walk(text);
    // The last round, at text.size(), hands over all the bytes and fails where the end would be
    // reported.
    for (std::size_t fail_after = 0; fail_after <= text.size(); ++fail_after) {
        for (std::size_t buffer : {Cursor::min_buffer_bytes, Cursor::default_buffer_bytes}) {
            const FailedWalk got = walk_failing(text, fail_after, buffer);
            SCOPED_TRACE("failing after " + std::to_string(fail_after) + " bytes, buffer " + std::to_string(buffer));
            EXPECT_EQ(got.status, command_line::exit_failed);
            EXPECT_EQ(got.err, "setscanner: sets.txt: cannot read: Input/output error\n");
            EXPECT_EQ(whole.substr(0, got.out.size()), got.out);
            // Strictly shorter even in the last round: the final block's read-back must not be
            // printed when the input's end was never reached.
            EXPECT_LT(got.out.size(), whole.size());
        }
    }
}

TEST(WalkReadErrors, AFailedSeekEndsTheWalk) {
    // The 40 spaces stretch the middle block, so that with the smallest buffer its start is no
    // longer held when it is read back.
    const std::string text = example + "1\n" + std::string(40, ' ') + "2\n\n" + example;
    const std::string whole = walk(text);
    // A first walk without failures counts the seeks. The read limit lies 1000 bytes past the
    // text, so only seeks can fail in the walks below.
    test_support::FailingSource counting(text, text.size() + 1000);
    std::ostringstream ignored;
    walk_blocks(counting, ignored, Cursor::min_buffer_bytes);
    ASSERT_GE(counting.seeks(), 3);  // The start, and a block's start outside the buffer and back.
    // Lets 0, 1, 2 and so on seeks succeed before one fails, so that each seek counted above is
    // the failing one once.
    for (int seeks = 0; seeks < counting.seeks(); ++seeks) {
        const FailedWalk got = walk_failing(text, text.size() + 1000, Cursor::min_buffer_bytes, seeks);
        SCOPED_TRACE("seek " + std::to_string(seeks) + " fails");
        EXPECT_EQ(got.status, command_line::exit_failed);
        EXPECT_EQ(got.err, "setscanner: sets.txt: cannot read: Illegal seek\n");
        EXPECT_EQ(whole.substr(0, got.out.size()), got.out);
    }
}

TEST(Walk, LongFirstTokenIsPrintedWhole) {
    const std::string token(5000, '9');
    const std::string out = walk(token + "\n");
    // The 5 counts the characters of "5000" and its newline, and the 1 the newline after the
    // token; what follows is not compared.
    EXPECT_EQ(out.substr(0, 5 + token.size() + 1), "5000\n" + token + "\n");
}

// A source that says its size is 0 but holds bytes, as /proc's files do:
// the walk reads until the input ends, and prints what it prints for the
// same bytes in a source that tells its size.
class ZeroSizeSource final : public ByteSource {
public:
    explicit ZeroSizeSource(std::string_view bytes) : bytes_(bytes) {}
    ReadResult read(char* buf, std::size_t cap) override { return bytes_.read(buf, cap); }
    int seek(std::int64_t pos) override { return bytes_.seek(pos); }
    // The only answer that differs from the wrapped source; reads and seeks pass straight through.
    std::optional<std::int64_t> size() override { return 0; }

private:
    MemorySource bytes_;
};

TEST(Walk, ASourceThatSaysItIsEmptyIsWalkedToItsEnd) {
    const std::string text = example + "7\n1 2 3\n";
    for (std::size_t buffer : {Cursor::min_buffer_bytes, Cursor::default_buffer_bytes}) {
        ZeroSizeSource source(text);
        std::ostringstream out;
        const WalkStats stats = walk_blocks(source, out, buffer);
        EXPECT_EQ(stats.error, 0);
        EXPECT_EQ(out.str(), walk(text));
        // Two blocks from the example and a third that the end of input closes.
        EXPECT_EQ(stats.blocks, 3);
    }
}

// A real file that shrinks while it is walked: the first seek back (to echo
// a first token too long to hold) finds the file cut short. The walk says
// the file ended early, not that a read failed.
class ShrinkingFile final : public ByteSource {
public:
    ShrinkingFile(const std::filesystem::path& path, std::unique_ptr<FdSource> file)
        : path_(path), file_(std::move(file)) {}
    ReadResult read(char* buf, std::size_t cap) override { return file_->read(buf, cap); }
    int seek(std::int64_t pos) override {
        // The flag limits the truncation to one, at the first seek past position 0; later seeks go
        // straight to the file.
        if (!shrunk_ && pos > 0) {  // Not the walk's seek to its start.
            shrunk_ = true;
            std::filesystem::resize_file(path_, 10);  // A truncation as another program would make it.
        }
        return file_->seek(pos);
    }
    std::optional<std::int64_t> size() override { return file_->size(); }

private:
    std::filesystem::path path_;
    std::unique_ptr<FdSource> file_;
    bool shrunk_ = false;
};

TEST(WalkReadErrors, AFileThatShrinksWhileItIsWalkedEndedEarly) {
    test_support::TempDir dir;
    const std::filesystem::path path = dir / "sets.txt";
    // The token of 100000 digits is far longer than the 64-byte buffer used below, so echoing it
    // takes a seek back, which sets off the truncation.
    test_support::write_file(path, "3\n" + std::string(100'000, '7') + " 1\n\n");
    Opened<FdSource> opened = FdSource::open(path.string());
    ASSERT_TRUE(opened.file);
    // Takes over the open file; the path is passed as well because the truncation goes by name
    // while the walk goes on through the open descriptor.
    ShrinkingFile source(path, std::move(opened.file));
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(scan_source(source, "sets.txt", out, err, 64), command_line::exit_failed);
    EXPECT_EQ(err.str(), "setscanner: sets.txt: the file ended before the walk did (it shrank while it was walked)\n");
}

}  // namespace

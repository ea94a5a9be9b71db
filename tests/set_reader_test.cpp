#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "setsort/formats/SetReader.h"
#include "setsort/testing/TestSupport.h"

using namespace setsort;

namespace {

struct Set {
    int k;
    std::vector<int> values;
    bool operator==(const Set&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Set& s) {
    os << "{k " << s.k << ":";
    for (int v : s.values) os << ' ' << v;
    return os << '}';
}

struct ReadOutcome {
    std::vector<Set> sets;
    bool error = false;
    std::string diagnostics;
    bool operator==(const ReadOutcome&) const = default;
};

ReadOutcome read_all(ByteSource& source, SetReader::Options options) {
    std::ostringstream diagnostics;
    SetReader reader(source, "sets.txt", diagnostics, std::move(options));
    ReadOutcome outcome;
    int k = 0;
    std::unique_ptr<Dll> list;
    for (;;) {
        const SetReader::Result r = reader.next(k, list);
        if (r == SetReader::Result::end) break;
        if (r == SetReader::Result::error) {
            outcome.error = true;
            diagnostics << reader.error();
            break;
        }
        outcome.sets.push_back(Set{k, list->values()});
    }
    outcome.diagnostics = diagnostics.str();
    return outcome;
}

ReadOutcome read_all(ByteSource& source, std::size_t buffer_bytes = Cursor::default_buffer_bytes) {
    return read_all(source, SetReader::Options{.buffer_bytes = buffer_bytes});
}

ReadOutcome read_all(const std::string& text, std::size_t buffer_bytes = Cursor::default_buffer_bytes) {
    MemorySource source(text);
    return read_all(source, buffer_bytes);
}

struct ReaderCase {
    const char* name;
    std::string text;
    std::vector<Set> sets;
    std::string warnings = "";  // What standard error gets, whatever the buffer.
};

void PrintTo(const ReaderCase& c, std::ostream* os) { *os << c.name; }

class ReaderTable : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(ReaderTable, YieldsTheSets) {
    const ReadOutcome got = read_all(GetParam().text);
    EXPECT_FALSE(got.error) << got.diagnostics;
    EXPECT_EQ(got.diagnostics, GetParam().warnings);
    EXPECT_EQ(got.sets, GetParam().sets);
}

TEST_P(ReaderTable, YieldsTheSameSetsThroughTheSmallestBuffer) {
    const ReadOutcome got = read_all(GetParam().text, Cursor::min_buffer_bytes);
    EXPECT_EQ(got.diagnostics, GetParam().warnings);
    EXPECT_EQ(got.sets, GetParam().sets);
}

// Blank lines after the text change no set, and leave every token of it
// far enough from the input's end for the reader's fast path.
TEST_P(ReaderTable, YieldsTheSameSetsWithBlankLinesAfter) {
    const ReadOutcome got = read_all(GetParam().text + std::string(64, '\n'));
    EXPECT_EQ(got.diagnostics, GetParam().warnings);
    EXPECT_EQ(got.sets, GetParam().sets);
}

const std::string long_line = [] {
    std::string line;
    for (int v = 1000; v < 1100; ++v) line += std::to_string(v) + " ";
    return line;  // 500 characters: far past any fixed line buffer.
}();

const std::vector<int> long_values = [] {
    std::vector<int> values;
    for (int v = 1000; v < 1100; ++v) values.push_back(v);
    return values;
}();

INSTANTIATE_TEST_SUITE_P(
    Format, ReaderTable,
    ::testing::Values(
        ReaderCase{"Example", "3\n5 2 9 1\n\n2\n4 8 1\n\n", {{3, {5, 2, 9, 1}}, {2, {4, 8, 1}}}},
        ReaderCase{"KOnValuesLine", "3 5 2 9 1\n", {{3, {5, 2, 9, 1}}}},
        ReaderCase{"EmptyLinesAfterK", "3\n\n\n5 2 9 1\n", {{3, {5, 2, 9, 1}}}},
        ReaderCase{"BlankLinesBetweenSets", "1\n4\n\n\n \t \n\n2\n5\n",
                   {{1, {4}}, {2, {5}}}},
        ReaderCase{"NoEmptyLineAtEnd", "3\n5 2\n", {{3, {5, 2}}}},
        ReaderCase{"LastLineWithoutLineEnd", "3\n5 2\n9 1", {{3, {5, 2, 9, 1}}}},
        ReaderCase{"EmptyLineSplitsValues", "3\n5 2\n\n9 1\n", {{3, {5, 2}}, {9, {1}}}},
        ReaderCase{"ValuesRunOverLines", "4\n1 2\n3\n4 5\n", {{4, {1, 2, 3, 4, 5}}}},
        ReaderCase{"TabsSeparateValues", "2\n\t7\t8 \t9\t\n", {{2, {7, 8, 9}}}},
        ReaderCase{"BlankLineEndsSet", "2\n7\n \t\n3\n8\n", {{2, {7}}, {3, {8}}}},
        ReaderCase{"VerticalTabLineIsAZero", "2\n7\n\v\n8\n", {{2, {7, 0, 8}}},
                   "sets.txt:3: warning: '\\x0b' read as 0\n"},
        ReaderCase{"KOctalAndHex", "010\n1\n\n0x10\n2\n\n-0X1f\n3\n", {{8, {1}}, {16, {2}}, {-31, {3}}},
                   "sets.txt:1: warning: k '010' has a leading zero and is read as octal: k = 8\n"},
        ReaderCase{"KNegativeOctal", "-07\n1\n", {{-7, {1}}},
                   "sets.txt:1: warning: k '-07' has a leading zero and is read as octal: k = -7\n"},
        ReaderCase{"KZeroIsNoOctal", "0\n1\n\n0x0\n2\n", {{0, {1}}, {0, {2}}}},
        ReaderCase{"ValuesAreDecimalOnly", "1\n010 0x10\n", {{1, {10, 0}}},
                   "sets.txt:2: warning: '0x10' read as 0\n"},
        ReaderCase{"KEndsAtFirstNonDigit", "09\n", {{0, {9}}},
                   "sets.txt:1: warning: k '09' has a leading zero and is read as octal: k = 0, and '9' begins "
                   "the values\n"},
        ReaderCase{"KHexPrefixWithoutDigit", "0xg\n", {{0, {0}}}, "sets.txt:1: warning: 'xg' read as 0\n"},
        ReaderCase{"TokensConvertLikeAtoi", "1\n5x +7 -3 abc 0x10 010 - +\n",
                   {{1, {5, 7, -3, 0, 0, 10, 0, 0}}},
                   "sets.txt:2: warning: '5x' read as 5\n"
                   "sets.txt:2: warning: 'abc' read as 0\n"
                   "sets.txt:2: warning: '0x10' read as 0\n"
                   "sets.txt:2: warning: '-' read as 0\n"
                   "sets.txt:2: warning: '+' read as 0\n"},
        ReaderCase{"PartlyReadTokensAreNamed", "1\n5,2,9,1 1.5 -4e3\n7 'q\\\n",
                   {{1, {5, 1, -4, 7, 0}}},
                   "sets.txt:2: warning: '5,2,9,1' read as 5\n"
                   "sets.txt:2: warning: '1.5' read as 1\n"
                   "sets.txt:2: warning: '-4e3' read as -4\n"
                   "sets.txt:3: warning: '\\x27q\\x5c' read as 0\n"},
        ReaderCase{"ALongTokenIsShownCut", "1\n7" + std::string(40, 'y') + "\n", {{1, {7}}},
                   "sets.txt:2: warning: '7" + std::string(31, 'y') + "...' read as 7\n"},
        ReaderCase{"TenWarningsThenACount", "1\n" + [] {
                       std::string line;
                       for (int i = 0; i < 13; ++i) line += std::to_string(i) + "x ";
                       return line;
                   }() + "\n",
                   {{1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}}},
                   [] {
                       std::string w;
                       for (int i = 0; i < 10; ++i) w += "sets.txt:2: warning: '" + std::to_string(i) + "x' read as " + std::to_string(i) + "\n";
                       return w + "sets.txt: warning: 3 more tokens were read only in part (13 in all)\n";
                   }()},
        ReaderCase{"AByteOrderMarkIsSkipped", "\xef\xbb\xbf" "3\n5 2 9 1\n", {{3, {5, 2, 9, 1}}}},
        ReaderCase{"AByteOrderMarkOnlyAtTheStart", "1\n\xef\xbb\xbf" "5\n", {{1, {0}}},
                   "sets.txt:2: warning: '\\xef\\xbb\\xbf5' read as 0\n"},
        ReaderCase{"CrLfLineEnds", "3\r\n5 2 9 1\r\n\r\n2\r\n4 8 1\r\n\r\n",
                   {{3, {5, 2, 9, 1}}, {2, {4, 8, 1}}}},
        ReaderCase{"LoneCrIsPartOfTheToken", "3\n5\r6\n", {{3, {5}}}, "sets.txt:2: warning: '5\\x0d6' read as 5\n"},
        ReaderCase{"LongLinesStayWhole", "7\n" + long_line + "\n" + long_line + "\n",
                   {{7, [] {
                         std::vector<int> v = long_values;
                         v.insert(v.end(), long_values.begin(), long_values.end());
                         return v;
                     }()}}},
        ReaderCase{"LineOfExactly79CharactersDoesNotEndTheSet",
                   "1\n" + std::string(78, ' ') + "5\n3\n",
                   {{1, {5, 3}}}},
        ReaderCase{"NumberAcrossColumn79StaysWhole", "1\n" + std::string(77, ' ') + "12345\n",
                   {{1, {12345}}}},
        ReaderCase{"NegativeAndExtremeValues", "-4\n-2147483648 2147483647 0\n",
                   {{-4, {-2147483648, 2147483647, 0}}}},
        ReaderCase{"LeadingZerosOfAnyNumber",
                   "1\n-00000000000000000000000000000000000000544 0000000000000000000000000007\n",
                   {{1, {-544, 7}}}},
        ReaderCase{"EmptyFile", "", {}},
        ReaderCase{"WhitespaceOnlyFile", " \n\t\r\n\v\f\n", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Reader, ClampsOutOfRangeNumbersWithAWarning) {
    const ReadOutcome got = read_all("99999999999999999999999999999999999999\n"
                                     "1 -2147483649\n2147483648\n");
    EXPECT_FALSE(got.error);
    ASSERT_EQ(got.sets, (std::vector<Set>{{2147483647, {1, -2147483648, 2147483647}}}));
    EXPECT_EQ(got.diagnostics,
              "sets.txt:1: warning: number outside the int range, read as 2147483647\n"
              "sets.txt:2: warning: number outside the int range, read as -2147483648\n"
              "sets.txt:3: warning: number outside the int range, read as 2147483647\n");
}

struct ErrorCase {
    const char* name;
    std::string text;
    std::vector<Set> sets_before;
    std::string diagnostics;
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class ReaderErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ReaderErrors, StopsWithAnErrorAfterTheGoodSets) {
    const ReadOutcome got = read_all(GetParam().text);
    EXPECT_TRUE(got.error);
    EXPECT_EQ(got.sets, GetParam().sets_before);
    EXPECT_EQ(got.diagnostics, GetParam().diagnostics);
}

INSTANTIATE_TEST_SUITE_P(
    Malformed, ReaderErrors,
    ::testing::Values(
        ErrorCase{"KNotANumber", "3\n1\n\nabc\n4\n", {{3, {1}}},
                  "sets.txt:4: error: expected the set's k (an integer), found \"abc\"\n"},
        ErrorCase{"SignWithoutDigits", "- 4\n", {},
                  "sets.txt:1: error: expected the set's k (an integer), found \"-\"\n"},
        ErrorCase{"UnprintableBytesAreEscaped", std::string("\x01\"\xff", 3), {},
                  "sets.txt:1: error: expected the set's k (an integer), found "
                  "\"\\x01\\x22\\xff\"\n"},
        ErrorCase{"InputEndsAfterK", "2\n8\n\n5\n\n", {{2, {8}}},
                  "sets.txt:4: error: the input ends after k 5, before the set's values\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A read that fails after any number of bytes is reported as a read error,
// never as a malformed k or an input that ends after a k. Only sets read up
// to the line that ends them are yielded, and they are whole.
TEST(ReaderReadErrors, AreReportedWhereverTheReadFails) {
    const std::string text = "3\n5 2 9 1\n\n0x10 4\r\n8 1\r\n\r\n-2\n\n\n  7\t6 \n\n1\n99";
    const ReadOutcome whole = read_all(text);
    ASSERT_FALSE(whole.error);
    ASSERT_EQ(whole.sets.size(), 4u);
    // Where the empty line that ends each of the first three sets ends; the
    // fourth ends with the input, which a failing source never reaches.
    const std::size_t set_ends[] = {11, 26, 39};
    for (std::size_t fail_after = 0; fail_after <= text.size(); ++fail_after) {
        for (std::size_t buffer : {Cursor::min_buffer_bytes, Cursor::default_buffer_bytes}) {
            test_support::FailingSource source(text, fail_after);
            const ReadOutcome got = read_all(source, buffer);
            SCOPED_TRACE("failing after " + std::to_string(fail_after) + " bytes, buffer " + std::to_string(buffer));
            EXPECT_TRUE(got.error);
            EXPECT_EQ(got.diagnostics, "sets.txt: cannot read: Input/output error\n");
            // The sets whose empty line came whole before the failure.
            const std::vector<Set> expected(whole.sets.begin(), whole.sets.begin() + static_cast<std::ptrdiff_t>(std::count_if(
                std::begin(set_ends), std::end(set_ends), [&](std::size_t end) { return end <= fail_after; })));
            EXPECT_EQ(got.sets, expected);
        }
    }
}

// A set of more values than the sort can index ends the read with an
// error on the line where it overflows, on the fast path and the slow one;
// the sets before it are yielded.
TEST(ReaderErrors, ASetTooLargeToSortEndsTheRead) {
    const std::string text = "2\n1 2 3\n\n5\n4 3\n2 1\n\n";
    for (std::size_t buffer : {Cursor::min_buffer_bytes, Cursor::default_buffer_bytes}) {
        MemorySource source(text);
        std::ostringstream diagnostics;
        SetReader reader(source, "sets.txt", diagnostics, {.buffer_bytes = buffer, .max_values_per_set = 3});
        int k = 0;
        std::unique_ptr<Dll> list;
        ASSERT_EQ(reader.next(k, list), SetReader::Result::set);
        EXPECT_EQ(list->values(), (std::vector<int>{1, 2, 3}));
        EXPECT_EQ(reader.next(k, list), SetReader::Result::error);
        EXPECT_EQ(reader.error(), "sets.txt:6: error: the set holds more values than can be sorted at once\n");
        EXPECT_EQ(diagnostics.str(), "");
    }
}

TEST(ReaderReadErrors, NameTheReason) {
    test_support::FailingSource source("3\n5\n", 3, ENOSPC);
    std::ostringstream diagnostics;
    SetReader reader(source, "t.txt", diagnostics, {.prefix = "ksweep: "});
    int k = 0;
    std::unique_ptr<Dll> list;
    EXPECT_EQ(reader.next(k, list), SetReader::Result::error);
    EXPECT_EQ(reader.error(), "ksweep: t.txt: cannot read: No space left on device\n");
    EXPECT_EQ(diagnostics.str(), "");  // Kept for the caller, not printed.
}

// A source of bytes without end, all NUL, that counts what is read of it.
class EndlessNuls final : public ByteSource {
public:
    ReadResult read(char* buf, std::size_t cap) override {
        std::memset(buf, 0, cap);
        read_ += cap;
        return {cap, 0};
    }
    int seek(std::int64_t) override { return ESPIPE; }
    std::optional<std::int64_t> size() override { return std::nullopt; }
    std::size_t bytes_read() const { return read_; }

private:
    std::size_t read_ = 0;
};

// A k that is no integer, in a token of NULs without end (as a 10 GB file of
// them is, to a reader): the error shows the token's first bytes and is
// given after a buffer or two of it, never after all of it.
TEST(ReaderErrors, ABadKInAnEndlessTokenIsReportedAtOnce) {
    EndlessNuls source;
    std::ostringstream diagnostics;
    SetReader reader(source, "nuls.txt", diagnostics);
    int k = 0;
    std::unique_ptr<Dll> list;
    ASSERT_EQ(reader.next(k, list), SetReader::Result::error);
    std::string shown;
    for (int i = 0; i < 32; ++i) shown += "\\x00";
    EXPECT_EQ(reader.error(), "nuls.txt:1: error: expected the set's k (an integer), found \"" + shown + "...\"\n");
    EXPECT_LE(source.bytes_read(), 2 * Cursor::default_buffer_bytes);
}

// A large set's second half parsed on another thread gives what one thread
// gives: the same sets, warnings and errors with the same line numbers,
// whatever the lines hold where the parse ahead starts, stops or is
// dropped (thresholds lowered, so that sets of a few thousand values are
// large). Each text is read with the parse ahead starting at every few
// values.
TEST(ParseAhead, GivesWhatOneThreadGives) {
    std::string lines;  // 300 lines of ten values, some at the int extremes.
    for (int line = 0; line < 300; ++line) {
        for (int i = 0; i < 10; ++i) {
            const int v = line * 10 + i;
            lines += (v % 97 == 0 ? std::to_string(INT_MIN + v) : v % 89 == 0 ? std::to_string(INT_MAX - v) : std::to_string(v * 7919 % 100003 - 50000));
            lines += i == 9 ? "\n" : (v % 13 == 0 ? "\t" : " ");
        }
    }
    const auto with_line = [&](int at, const std::string& line) {
        std::size_t pos = 0;
        for (int i = 0; i < at; ++i) pos = lines.find('\n', pos) + 1;
        return lines.substr(0, pos) + line + lines.substr(pos);
    };
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"Clean", "5\n" + lines},
        {"APartialTokenLate", "5\n" + with_line(250, "1 5,2 3\n")},
        {"AClampedValueLate", "5\n" + with_line(260, "99999999999 1\n")},
        {"LeadingZerosSignsAndPlus", "5\n" + with_line(200, "007 -0 +5\n")},
        {"TheSetEndsLate", "5\n" + with_line(280, "\n3\n") + "\n"},
        {"TheSetEndsEarly", "5\n" + with_line(40, "\n7\n") + "\n4\n1 2\n"},
        {"ALineOfSpacesEndsTheSet", "5\n" + with_line(220, "  \t \n9\n")},
        {"CarriageReturns", "5\n" + with_line(230, "1 2\r\n3\r\n")},
        {"NoLastLineFeed", "5\n" + lines + "1 2 3"},
        {"ABadKAfter", "5\n" + lines + "\nx\n"},
        {"AVeryLongToken", "5\n" + with_line(210, std::string(1500, '1') + "\n")},
        // The int's edges and one past each, near the end: the two inside
        // are taken as they are, the two outside clamped, each with its
        // warning, as on one thread.
        {"TheIntEdgesLate", "5\n" + with_line(290, "2147483647 2147483648 -2147483648 -2147483649\n")},
    };
    for (const auto& c : cases) {
        MemorySource alone_source(c.text);
        const ReadOutcome alone = read_all(alone_source, SetReader::Options{.max_values_per_set = 2500});
        for (const int after_values : {1, 100, 1000, 2000}) {
            std::atomic<int> started = 0;
            SetReader::Options options{.max_values_per_set = 2500,
                                       .threads = ThreadPolicy{.threads = 2, .cores = 2, .before_start = [&] { ++started; }},
                                       .min_values_before_parse_ahead = after_values,
                                       .min_bytes_for_parse_ahead = 100};
            MemorySource source(c.text);
            const ReadOutcome both = read_all(source, std::move(options));
            EXPECT_EQ(both, alone) << c.name << " after " << after_values << " values";
            if (std::string_view(c.name) == "Clean" || std::string_view(c.name) == "TheIntEdgesLate") {
                EXPECT_GT(started, 0) << after_values;
            }
        }
    }
}

// A value one past the int's edges, on every line the parse ahead may take
// and so at every place about the ends of its chunks (made small, so that a
// small text holds many): each is clamped with its warning, as on one
// thread, whether its line is whole in a chunk or cut by the chunk's end.
TEST(ParseAhead, TheIntEdgesAtTheEndsOfItsChunksAreAsOnOneThread) {
    constexpr int lines = 240;  // Of 17 bytes: 1024 (the chunk) is no multiple of it.
    const auto text_with = [&](int at, const std::string& line) {
        std::string text = "5\n";
        for (int i = 0; i < lines; ++i) text += i == at ? line : "1000000007 " + std::to_string(10000 + i) + "\n";
        return text;
    };
    for (const char* edge : {"2147483648", "-2147483649"}) {
        for (int at = lines / 2; at < lines; ++at) {
            for (const std::string& line : {std::string(edge) + " 12345\n", "12345 " + std::string(edge) + "\n"}) {
                const std::string text = text_with(at, line);
                MemorySource alone_source(text);
                const ReadOutcome alone = read_all(alone_source, SetReader::Options{});
                ASSERT_NE(alone.diagnostics, "") << "the edge is warned about on one thread";
                std::atomic<int> started = 0;
                SetReader::Options options{.threads = ThreadPolicy{.threads = 2, .cores = 2, .before_start = [&] { ++started; }},
                                           .min_values_before_parse_ahead = 1,
                                           .min_bytes_for_parse_ahead = 100,
                                           .parse_ahead_chunk_bytes = 1024};
                MemorySource source(text);
                EXPECT_EQ(read_all(source, std::move(options)), alone) << edge << " on line " << at << ": " << line;
                EXPECT_GT(started, 0);
            }
        }
    }
}

// A source that counts the bytes read() gives, beside reads at offsets.
class CountingSource final : public ByteSource {
public:
    explicit CountingSource(std::string_view text) : inner_(text) {}
    ReadResult read(char* buf, std::size_t cap) override {
        const ReadResult r = inner_.read(buf, cap);
        read_ += r.bytes;
        return r;
    }
    int seek(std::int64_t pos) override { return inner_.seek(pos); }
    std::optional<std::int64_t> size() override { return inner_.size(); }
    ReadResult read_at(char* buf, std::size_t cap, std::int64_t pos) override { return inner_.read_at(buf, cap, pos); }
    std::size_t bytes_read() const { return read_; }

private:
    MemorySource inner_;
    std::size_t read_ = 0;
};

// The values parsed ahead are taken: the reader itself reads about half of
// a large set (through a small buffer, so that it reads only what it needs).
TEST(ParseAhead, TheReaderSkipsWhatWasParsedAhead) {
    std::string text = "3\n";
    for (int v = 0; v < 20000; ++v) text += std::to_string(v * 31 % 20011) + (v % 10 == 9 ? "\n" : " ");
    CountingSource source(text);
    const ReadOutcome both = read_all(source, SetReader::Options{.buffer_bytes = 64,
                                                                 .threads = ThreadPolicy{.threads = 2, .cores = 2},
                                                                 .min_values_before_parse_ahead = 10,
                                                                 .min_bytes_for_parse_ahead = 100});
    EXPECT_EQ(both, read_all(text));
    EXPECT_LT(source.bytes_read(), text.size() * 3 / 5);
}

// A parse ahead that cannot start its thread leaves the read to the reader.
TEST(ParseAhead, AThreadThatCannotStartLeavesTheReadAsItIs) {
    std::string text = "3\n";
    for (int v = 0; v < 5000; ++v) text += std::to_string(v * 31 % 5003) + (v % 10 == 9 ? "\n" : " ");
    MemorySource alone_source(text);
    const ReadOutcome alone = read_all(alone_source);
    int refused = 0;
    SetReader::Options options{
        .threads = ThreadPolicy{.threads = 2, .cores = 2, .before_start = [&] {
                                    ++refused;
                                    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
                                }},
        .min_values_before_parse_ahead = 10,
        .min_bytes_for_parse_ahead = 100};
    MemorySource source(text);
    EXPECT_EQ(read_all(source, std::move(options)), alone);
    EXPECT_EQ(refused, 1);
}

}  // namespace

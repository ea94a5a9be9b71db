// Values files read as their numbers or refused: a table of files against
// what each must read as (its type and values) or why it is refused.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "setsort/formats/ValuesFile.h"

namespace {

using setsort::ValueType;

// What a read gives, in one line: "int64: 1 2 3", "refused: 1:3 '3.5' is
// not an integer; ... (2 in all)", "error: ...", with the lenient notes.
std::string describe(const setsort::ValuesRead& read) {
    std::ostringstream out;
    if (!read.error.empty()) return "error: " + read.error;
    if (read.pick_a_column) {
        return "pick a column: " + std::to_string(read.pick_a_column->count) + " (" + read.pick_a_column->names + ")";
    }
    if (read.bad_count > 0) {
        out << "refused:";
        for (const setsort::BadToken& b : read.bad) {
            out << ' ' << b.line << ':' << b.column << (b.column_name.empty() ? "" : " (" + b.column_name + ")") << " '"
                << b.token << "' " << b.why << ';';
        }
        out << " (" << read.bad_count << " in all)";
        return out.str();
    }
    out << setsort::value_type_name(setsort::type_of(read.values)) << ':';
    std::visit(
        [&](const auto& values) {
            for (const auto v : values) {
                if constexpr (std::is_floating_point_v<std::decay_t<decltype(v)>>) {
                    if (std::isnan(v)) {
                        out << " nan";
                    } else if (v == 0 && std::signbit(v)) {
                        out << " -0";
                    } else {
                        out << ' ' << v;
                    }
                } else {
                    out << ' ' << v;
                }
            }
        },
        read.values);
    for (const std::string& note : read.lenient_notes) out << " [" << note << ']';
    for (const std::string& note : read.missing_notes) out << " [" << note << ']';
    return out.str();
}

// How a case asks: the request's fields, kept plain (a std::string
// member here draws GCC 12's false uninitialised warnings).
struct Asked {
    std::optional<ValueType> type;
    const char* column = "";
    bool lenient = false;
    bool skip_nan = false;
};

struct Case {
    // Becomes part of the test's name, so it must be unique in the table and hold only letters and
    // digits.
    const char* name;
    std::string text;
    Asked asked;
    std::string read;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case;
// without it a failure would dump the struct's bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

Asked spaced() { return {}; }
Asked typed(ValueType type) { return {type, "", false}; }
// Takes a header's name or a number counted from 1: over "time,value", column("1") reads 3 and 1.
Asked column(const char* c) { return {std::nullopt, c, false}; }
Asked lenient(std::optional<ValueType> type = std::nullopt) { return {type, "", true}; }

class ValuesFiles : public ::testing::TestWithParam<Case> {};

TEST_P(ValuesFiles, ReadAsTheirNumbersOrRefused) {
    const Case& c = GetParam();
    setsort::ValuesRequest request;
    request.type = c.asked.type;
    request.column = c.asked.column;
    request.lenient = c.asked.lenient;
    request.skip_nan = c.asked.skip_nan;
    EXPECT_EQ(describe(setsort::read_values(c.text, request)), c.read);
}

// Thirteen bad tokens, x0 to x12, three more than a refusal names. Each of the first ten takes
// three characters with its space, hence the expected columns 1, 4, 7 up to 28.
std::string many_bad() {
    std::string text;
    for (int i = 0; i < 13; ++i) {
        text += 'x';  // By +=: GCC 12 warns falsely on "x" + std::string.
        text += std::to_string(i);
        text += ' ';
    }
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ValuesFiles,
    ::testing::Values(
        Case{"Int32", "5 2\n9 -1\n", spaced(), "int32: 5 2 9 -1"},
        Case{"TimestampsInMilliseconds", "1700000000000\n1700000000001\n5\n", spaced(), "int64: 1700000000000 1700000000001 5"},
        Case{"Floats", "1.5 -2 3e2\n", spaced(), "float64: 1.5 -2 300"},
        Case{"NanInfinitiesAndMinusZero", "nan inf -inf -0.0 0.0 NaN\n", spaced(), "float64: nan inf -inf -0 0 nan [2 NaN kept]"},
        Case{"BeyondInt64IsNoAutomaticType", "18446744073709551615 1\n", {},
             "error: no type of int32, int64 and float64 holds every value exactly: 18446744073709551615 (line 1, "
             "column 1) lies outside the int64 range; read it with --type uint64 (or float64, rounded)"},
        Case{"Uint64Asked", "18446744073709551615 1\n", typed(ValueType::uint64), "uint64: 18446744073709551615 1"},
        // A delimited file read without --column is refused with its columns, never read by its first fields.
        Case{"CommaListIsRefused", "1,2,3\n4,5,6\n", {}, "pick a column: 3 (1 to 3)"},
        Case{"CsvWithoutAColumnNamesItsColumns", "sensor,ts,temp\n5,1735689600163,NaN\n", lenient(),
             "pick a column: 3 (sensor, ts, temp)"},
        Case{"SpacedNumbersWithACommaAmongThem", "1 2 3,5\n", spaced(), "refused: 1:5 '3,5' is not a number; (1 in all)"},
        Case{"FractionAsIntIsRefused", "1 3.5\n", typed(ValueType::int32), "refused: 1:3 '3.5' is not an integer; (1 in all)"},
        Case{"OutOfRangeIsRefused", "1 2147483648\n", typed(ValueType::int32),
             "refused: 1:3 '2147483648' lies outside the int32 range; (1 in all)"},
        Case{"Float32OutOfRange", "1e39\n", typed(ValueType::float32), "refused: 1:1 '1e39' lies outside the float32 range; (1 in all)"},
        Case{"TenNamedTheRestCounted", many_bad(), {},
             "refused: 1:1 'x0' is not a number; 1:4 'x1' is not a number; 1:7 'x2' is not a number; 1:10 'x3' is not a "
             "number; 1:13 'x4' is not a number; 1:16 'x5' is not a number; 1:19 'x6' is not a number; 1:22 'x7' is not "
             "a number; 1:25 'x8' is not a number; 1:28 'x9' is not a number; (13 in all)"},
        Case{"LenientReadsAsFarAsItGoes", "1 3.5 2147483648 abc 1,2\n", lenient(ValueType::int32),
             "int32: 1 3 2147483647 0 1 [2 tokens not int32 numbers, read as the number they start with] [1 token not "
             "numbers, read as 0] [1 token outside the int32 range, read as its nearest end]"},
        Case{"CsvWithAHeader", "time,value\n3,1.5\n1,2.5\n", column("value"), "float64: 1.5 2.5"},
        Case{"CsvByNumber", "time,value\n3,1.5\n1,2.5\n", column("1"), "int32: 3 1"},
        Case{"TsvWithoutAHeader", "3\t10\n1\t20\n", column("2"), "int32: 10 20"},
        Case{"QuotedCells", "\"a,b\",v\n\"x\",\"7\"\n", column("v"), "int32: 7"},
        Case{"AnEmptyCellNamesItsRow", "v\n1\n\"\"\n3\n", column("v"), "refused: 3:1 (v) '' is empty; (1 in all)"},
        Case{"LenientSkipsAColumnsBadCells", "v\n1\n\"\"\nn/a\n3.5\n4\n99999999999\n", {ValueType::int32, "v", true},
             "int32: 1 4 [1 cell skipped: lies outside the int32 range] [1 cell skipped: not a number] [1 cell skipped: "
             "not an integer] [1 empty cell skipped]"},
        // NaN and empty cells, counted: kept and skipped, or both left out as pandas' dropna leaves them.
        Case{"NanKeptEmptySkipped", "v\n1\nNaN\n\"\"\n2.5\n", {std::nullopt, "v", true},
             "float64: 1 nan 2.5 [1 NaN kept] [1 empty cell skipped]"},
        Case{"SkipNanLeavesOutTheMissing", "v\n1\nNaN\n\n\"\"\n3\n", {std::nullopt, "v", false, true},
             "int32: 1 3 [1 NaN skipped] [1 empty cell skipped]"},
        // A bad cell is placed by its line and its column, with the column's name.
        Case{"ABadCellNamesItsColumn", "sensor,ts,temp\n5,1,2.5\n6,2,x\n", column("temp"),
             "refused: 3:3 (temp) 'x' is not a number; (1 in all)"},
        // RFC 4180: a quoted cell holds its line ends and delimiters; no other column's cell becomes a value.
        Case{"AQuotedNewlineStaysInItsCell", "value,comment,other\n1,\"line one\n2,3\",4\n5,x,6\n", column("value"),
             "int32: 1 5"},
        Case{"AQuoteNeverClosed", "v\n\"1\n2\n", column("v"), "error: the quote opened on line 2 is never closed"},
        // A first row is a header when it holds words and no number: an empty cell is no word, nor is NaN a number.
        Case{"AnEmptyFirstCellIsNoHeader", "1,,3\n4,5,6\n", column("2"), "refused: 1:2 '' is empty; (1 in all)"},
        Case{"AHeaderCalledNanIsNoValue", "a,nan\n1,2\n", column("2"), "int32: 2"},
        Case{"AColumnPastTheRow", "a,b\n1,2\n", column("99999999999999999999999"),
             "error: there is no column 99999999999999999999999: the first row holds 2 columns"},
        // An integer past a float type's range is refused, as 1e400 is, not read as 0.
        Case{"AnIntegerPastFloat64", "1" + std::string(400, '0') + " 5\n", typed(ValueType::float64),
             "refused: 1:1 '10000000000000000000000000000000...' lies outside the float64 range; (1 in all)"},
        Case{"ANegativeIntegerPastFloat32", "-1" + std::string(40, '0') + "\n", typed(ValueType::float32),
             "refused: 1:1 '-1000000000000000000000000000000...' lies outside the float32 range; (1 in all)"},
        // What a message shows of a token: cut, its control bytes escaped.
        Case{"AControlByteIsShownEscaped", std::string("1\x1b]0;x\x07 2\n") + std::string("3\0" "4\n", 4), {},
             "refused: 1:1 '1\\x1b]0;x\\x07' is not a number; 2:1 '3\\x004' is not a number; (2 in all)"},
        // Leniently, "+-5" has no digits after its sign: 0, as a set file reads it.
        Case{"LenientSignsAreTheSetFilesRule", "+-5 7\n", lenient(ValueType::int32),
             "int32: 0 7 [1 token not numbers, read as 0]"},
        Case{"NoSuchColumn", "a,b\n1,2\n", column("c"), "error: no column is named 'c' (the first row holds: a, b)"},
        Case{"ByteOrderMark", "\xEF\xBB\xBF" "7 8", spaced(), "int32: 7 8"}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(ValuesFile, TheDelimiterIsTheOneOnEveryFirstLine) {
    // The comma stands on the second line only, inside "2,5", while the semicolon splits both
    // lines into three.
    EXPECT_EQ(setsort::find_delimiter("a;b;c\n1;2,5;3\n"), ';');
    EXPECT_EQ(setsort::find_delimiter("a\tb\n1\t2\n"), '\t');
    // Spaces are no delimiter, so spaced values yield none.
    EXPECT_EQ(setsort::find_delimiter("1 2 3\n"), std::nullopt);
}

}  // namespace

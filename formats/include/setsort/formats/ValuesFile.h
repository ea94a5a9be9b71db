#pragma once

// A file of plain values: numbers separated by white space, or one column
// of a CSV or TSV file (RFC 4180: a quoted cell may hold delimiters, line
// ends and doubled quotes), read as one type of number, every token that
// is not a number of that type refused (or, leniently, read as far as it
// goes).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "setsort/values.h"

namespace setsort {

// How to read a values file.
struct ValuesRequest {
    // The type; unset for the narrowest of int32, int64 and float64 that
    // holds every value exactly.
    std::optional<ValueType> type;
    // The column of a delimited file: a header's name, or its number from
    // 1; empty for numbers separated by white space.
    std::string column;
    // The delimiter of the columns; unset to find it from the first lines
    // (a comma, a tab or a semicolon).
    std::optional<char> delimiter;
    // Read bad tokens as far as they go rather than refuse them, as the set
    // files read theirs: a number outside the type's range as its nearest
    // end, a token with a number before other characters as that number,
    // any other as 0. A column's bad cells (empty, unreadable or out of
    // range) are skipped. Each kind is counted.
    bool lenient = false;
    // Leave out the values that are missing: NaN, and a column's empty
    // cells (as pandas' dropna does), each counted.
    bool skip_nan = false;
};

// A token (or cell) that is not a number of the type: where it is, from 1,
// and why.
struct BadToken {
    std::int64_t line = 0;
    // The character it starts at; for a column's cell, the column's number.
    std::int64_t column = 0;
    std::string column_name;  // A column's cell: the header's name of its column, when there is a header.
    std::string token;        // As a message shows it (set_format::shown_token): cut, and escaped.
    std::string why;          // "is not a number", "lies outside the int32 range", ...
};

// Most bad tokens a read names; the rest are counted.
constexpr std::size_t max_named_bad_tokens = 10;

// What a values file held.
struct [[nodiscard]] ValuesRead {
    TypedValues values;
    bool type_found = false;  // The type was found from the values, not asked for.
    // The first bad tokens (max_named_bad_tokens), and how many there were
    // in all: refused unless the request was lenient.
    std::vector<BadToken> bad;
    std::int64_t bad_count = 0;
    // Lenient: one line per kind of bad token read as far as it went, with
    // its count ("2 tokens outside the int32 range, read as its nearest end").
    std::vector<std::string> lenient_notes;
    // What became of the missing values, a line each: "1,004 NaN kept",
    // "991 empty cells skipped", "1,004 NaN skipped".
    std::vector<std::string> missing_notes;
    // What made the file unreadable as asked (no such column, no type that
    // holds every value, a quote never closed); empty when it was read.
    std::string error;
    // A delimited file read without a column, which is refused so: how
    // many columns it has and their names (the header's, or "1 to N").
    struct Columns {
        std::size_t count = 0;
        std::string names;
    };
    std::optional<Columns> pick_a_column;
    // "comma", "tab", "semicolon" or the character, for a delimited read;
    // "none: one column" when no delimiter stands on every first line.
    std::string delimiter_found;
    bool header = false;          // Its first row was a header.
    std::string column_name;      // The header's name of the column read, when there is a header.
};

// Reads text as request says.
ValuesRead read_values(std::string_view text, const ValuesRequest& request);

// The delimiter of a delimited file from its first lines: the one of a
// comma, a tab and a semicolon found on every one of the first five
// non-empty lines, the most often; nullopt when none is.
std::optional<char> find_delimiter(std::string_view text);

// A count as the notes write it: "1,004".
std::string count_text(std::int64_t count);

}  // namespace setsort

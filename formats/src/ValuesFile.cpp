// The reading of a values file: its tokens (or one column's cells), each
// classified as a number once, then read as the type asked for or found.
#include "setsort/formats/ValuesFile.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <type_traits>

namespace setsort {

namespace {

// A token read as a number, or not.
struct Number {
    enum class Kind { integer, real, none } kind = Kind::none;
    bool negative = false;
    std::uint64_t magnitude = 0;  // integer: |value|, when it fits 64 bits.
    bool beyond_64_bits = false;  // integer: more than 64 bits of magnitude.
    double real = 0;              // real, and every integer as the nearest double.
    bool real_out_of_range = false;
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The number that fills token, when one does.
Number number_of(std::string_view token) {
    Number n;
    std::string_view t = token;
    if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
        n.negative = t.front() == '-';
        t.remove_prefix(1);
    }
    if (!t.empty() && std::all_of(t.begin(), t.end(), is_digit)) {
        n.kind = Number::Kind::integer;
        const auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), n.magnitude);
        n.beyond_64_bits = ec == std::errc::result_out_of_range;
        std::from_chars(token.data() + (token.front() == '+' ? 1 : 0), token.data() + token.size(), n.real);
        return n;
    }
    if (t.empty() || (token.front() == '+' && (t.front() == '+' || t.front() == '-'))) return n;
    const char* first = token.data() + (token.front() == '+' ? 1 : 0);
    const auto [ptr, ec] = std::from_chars(first, token.data() + token.size(), n.real);
    if (ptr != token.data() + token.size() || (ec != std::errc() && ec != std::errc::result_out_of_range)) return n;
    n.kind = Number::Kind::real;
    n.real_out_of_range = ec == std::errc::result_out_of_range;
    return n;
}

// True when an integer number is exactly a double.
bool exact_in_double(const Number& n) {
    if (n.beyond_64_bits) return false;
    const double d = static_cast<double>(n.magnitude);
    return d < 18446744073709551616.0 && static_cast<std::uint64_t>(d) == n.magnitude;
}

bool fits_signed(const Number& n, std::int64_t low, std::int64_t high) {
    if (n.kind != Number::Kind::integer || n.beyond_64_bits) return false;
    if (n.negative) return n.magnitude <= static_cast<std::uint64_t>(-(low + 1)) + 1;
    return n.magnitude <= static_cast<std::uint64_t>(high);
}

std::int64_t signed_value(const Number& n) {
    return n.negative ? static_cast<std::int64_t>(0 - n.magnitude) : static_cast<std::int64_t>(n.magnitude);
}

// Why n is no value of type, or "" when it is one.
std::string why_not(const Number& n, ValueType type) {
    const std::string range = std::string("lies outside the ") + value_type_name(type) + " range";
    if (n.kind == Number::Kind::none) return "is not a number";
    switch (type) {
        case ValueType::int32:
        case ValueType::int64:
        case ValueType::uint64: {
            if (n.kind == Number::Kind::real) return "is not an integer";
            if (type == ValueType::int32) return fits_signed(n, INT32_MIN, INT32_MAX) ? "" : range;
            if (type == ValueType::int64) return fits_signed(n, INT64_MIN, INT64_MAX) ? "" : range;
            return (n.negative && n.magnitude != 0) || n.beyond_64_bits ? range : "";
        }
        case ValueType::float32:
            if (n.real_out_of_range || (std::isfinite(n.real) && std::fabs(n.real) > FLT_MAX)) return range;
            return "";
        case ValueType::float64: return n.real_out_of_range ? range : "";
    }
    return "is not a number";
}

// Where a token lies in the text.
struct Token {
    std::string_view text;
    std::int64_t line;
    std::int64_t column;
};

// Calls each(token) for every token of text separated by white space.
void for_each_spaced_token(std::string_view text, const std::function<void(const Token&)>& each) {
    std::int64_t line = 1;
    std::size_t line_start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\n') {
            ++line;
            line_start = ++i;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f') {
            ++i;
            continue;
        }
        const std::size_t start = i;
        while (i < text.size() && std::string_view(" \t\r\n\v\f").find(text[i]) == std::string_view::npos) ++i;
        each({text.substr(start, i - start), line, static_cast<std::int64_t>(start - line_start) + 1});
    }
}

// One row of a delimited file: its cells (quotes removed) and where each
// starts.
struct Row {
    std::vector<std::string> cells;
    std::vector<std::int64_t> starts;
    std::int64_t line = 0;
};

// The rows of text split at delimiter; a cell in double quotes may hold the
// delimiter, a doubled quote stands for one. Blank lines are no rows.
std::vector<Row> rows_of(std::string_view text, char delimiter) {
    std::vector<Row> rows;
    std::int64_t line = 1;
    std::size_t i = 0;
    while (i <= text.size()) {
        const std::size_t line_start = i;
        std::size_t end = text.find('\n', i);
        if (end == std::string_view::npos) end = text.size();
        std::string_view body = text.substr(i, end - i);
        if (!body.empty() && body.back() == '\r') body.remove_suffix(1);
        if (body.find_first_not_of(" \t") != std::string_view::npos) {
            Row row;
            row.line = line;
            std::string cell;
            bool quoted = false;
            std::size_t cell_start = 0;
            for (std::size_t j = 0; j <= body.size(); ++j) {
                const char c = j < body.size() ? body[j] : delimiter;
                if (quoted) {
                    if (c == '"' && j + 1 < body.size() && body[j + 1] == '"') {
                        cell += '"';
                        ++j;
                    } else if (c == '"') {
                        quoted = false;
                    } else if (j < body.size()) {
                        cell += c;
                    }
                    if (j < body.size()) continue;
                }
                if (c == '"' && cell.find_first_not_of(" \t") == std::string::npos) {
                    quoted = true;
                    cell.clear();
                } else if (c == delimiter) {
                    const std::size_t a = cell.find_first_not_of(" \t");
                    const std::size_t b = cell.find_last_not_of(" \t");
                    row.cells.push_back(a == std::string::npos ? "" : cell.substr(a, b - a + 1));
                    row.starts.push_back(static_cast<std::int64_t>(i - line_start + cell_start) + 1);
                    cell.clear();
                    cell_start = j + 1;
                } else {
                    cell += c;
                }
            }
            rows.push_back(std::move(row));
        }
        if (end == text.size()) break;
        i = end + 1;
        ++line;
    }
    return rows;
}

// The index of column (a name in the header, or a number from 1) among the
// first row's cells, and whether that row is a header; or the error.
struct ColumnAt {
    std::size_t index = 0;
    bool header = false;
    std::string error;
};

ColumnAt find_column(const std::vector<Row>& rows, const std::string& column) {
    ColumnAt at;
    if (rows.empty()) return at;
    const Row& first = rows.front();
    const bool numbered = !column.empty() && std::all_of(column.begin(), column.end(), is_digit);
    if (numbered) {
        std::size_t n = 0;
        std::from_chars(column.data(), column.data() + column.size(), n);
        if (n == 0) {
            at.error = "--column counts from 1";
            return at;
        }
        at.index = n - 1;
        at.header = at.index < first.cells.size() && number_of(first.cells[at.index]).kind == Number::Kind::none;
        return at;
    }
    const auto named = std::find(first.cells.begin(), first.cells.end(), column);
    if (named == first.cells.end()) {
        std::string names;
        for (const std::string& cell : first.cells) names += (names.empty() ? "" : ", ") + cell;
        at.error = "no column is named '" + column + "' (the first row holds: " + names + ")";
        return at;
    }
    at.index = static_cast<std::size_t>(named - first.cells.begin());
    at.header = true;
    return at;
}

// The type found from the tokens' numbers: the narrowest of int32, int64
// and float64 that holds each exactly; or the error.
struct Found {
    ValueType type = ValueType::int32;
    std::string error;
};

class TypeFinder {
public:
    void add(const Number& n, const Token& t) {
        if (n.kind == Number::Kind::none) return;
        if (n.kind == Number::Kind::real) {
            real_ = true;
            return;
        }
        if (!fits_signed(n, INT32_MIN, INT32_MAX)) wide_ = true;
        if (!fits_signed(n, INT64_MIN, INT64_MAX) && first_beyond_int64_.empty()) {
            first_beyond_int64_ = where(t);
            negative_beyond_ = n.negative;
        }
        if (!exact_in_double(n) && first_inexact_.empty()) first_inexact_ = where(t);
    }

    Found found() const {
        if (!real_ && !wide_) return {ValueType::int32, ""};
        if (!real_ && first_beyond_int64_.empty()) return {ValueType::int64, ""};
        if (first_inexact_.empty()) return {ValueType::float64, ""};
        std::string error = "no type of int32, int64 and float64 holds every value exactly: " + first_inexact_ +
                            (real_ ? " has no exact float64 beside the fractions" : " lies outside the int64 range");
        error += !negative_beyond_ && !real_ ? "; read it with --type uint64 (or float64, rounded)"
                                             : "; read it with --type float64, rounded";
        return {ValueType::float64, error};
    }

private:
    static std::string where(const Token& t) {
        return std::string(t.text) + " (line " + std::to_string(t.line) + ", column " + std::to_string(t.column) + ")";
    }
    bool real_ = false;
    bool wide_ = false;
    bool negative_beyond_ = false;
    std::string first_beyond_int64_;
    std::string first_inexact_;
};


bool underflows(std::string_view token) {
    return token.find("e-") != std::string_view::npos || token.find("E-") != std::string_view::npos;
}

// The lenient value of a bad token of type T, when it has one, and the kind
// of its note: a number outside the range as its nearest end, a token that
// starts with a number as that number (within the range), any other as 0,
// as the set files read them.
template <class T>
std::optional<T> lenient_value(std::string_view token, const Number& n, std::string& kind) {
    const std::string type = value_type_name(value_type_of<T>);
    constexpr T low = std::numeric_limits<T>::lowest();
    constexpr T high = std::numeric_limits<T>::max();
    const bool whole_number = n.kind == Number::Kind::integer || (n.kind == Number::Kind::real && std::is_floating_point_v<T>);
    if (whole_number) {
        kind = "outside the " + type + " range, read as its nearest end";
        if (std::is_floating_point_v<T> && underflows(token)) return T{0};
        return n.negative ? low : high;
    }
    std::string_view t = token;
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    using Wide = std::conditional_t<std::is_floating_point_v<T>, double,
                                    std::conditional_t<std::is_signed_v<T>, std::int64_t, std::uint64_t>>;
    Wide wide{};
    const auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), wide);
    if (ptr == t.data()) {  // As the set files read a token without leading digits.
        kind = "not numbers, read as 0";
        return T{0};
    }
    kind = "not " + type + " numbers, read as the number they start with";
    if (ec == std::errc::result_out_of_range) return !t.empty() && t.front() == '-' ? low : high;
    if constexpr (std::is_floating_point_v<T>) {
        if (std::isnan(wide) || std::isinf(wide)) return static_cast<T>(wide);
    }
    return static_cast<T>(std::clamp<Wide>(wide, static_cast<Wide>(low), static_cast<Wide>(high)));
}

// The value of a number of type T that why_not accepted.
template <class T>
T value_of(const Number& n) {
    if constexpr (std::is_floating_point_v<T>) {
        return static_cast<T>(n.real);
    } else if constexpr (std::is_signed_v<T>) {
        return static_cast<T>(signed_value(n));
    } else {
        return static_cast<T>(n.magnitude);
    }
}

// Calls each(token) for every token the request reads: every token of a
// file of spaced numbers, or every cell of the column of a delimited one
// below its header (a missing cell as an empty token at the row's end).
// Returns the error that stops the read, or "".
std::string for_each_token(std::string_view text, const ValuesRequest& request, ValuesRead& read,
                           const std::function<void(const Token&)>& each) {
    if (request.column.empty()) {
        for_each_spaced_token(text, each);
        return "";
    }
    const std::optional<char> found = request.delimiter ? request.delimiter : find_delimiter(text);
    // No delimiter on every first line: a file of one column, each line a cell.
    const std::optional<char> delimiter = found ? found : std::optional<char>(',');
    read.delimiter_found = !found ? "none: one column" : *found == ',' ? "comma" : *found == '\t' ? "tab"
                                                         : *found == ';' ? "semicolon" : std::string(1, *found);
    const std::vector<Row> rows = rows_of(text, *delimiter);
    const ColumnAt at = find_column(rows, request.column);
    if (!at.error.empty()) return at.error;
    read.header = at.header;
    for (std::size_t r = at.header ? 1 : 0; r < rows.size(); ++r) {
        const Row& row = rows[r];
        if (at.index < row.cells.size()) {
            each({row.cells[at.index], row.line, row.starts[at.index]});
        } else {
            each({std::string_view(), row.line, row.starts.empty() ? 1 : row.starts.back()});
        }
    }
    return "";
}

// Reads the tokens as T into read.values.
template <class T>
void read_as(std::string_view text, const ValuesRequest& request, ValuesRead& read) {
    std::vector<T> values;
    std::map<std::string, std::int64_t> lenient_kinds;
    read.error = for_each_token(text, request, read, [&](const Token& t) {
        const Number n = number_of(t.text);
        const std::string why = t.text.empty() ? "is empty" : why_not(n, value_type_of<T>);
        if (why.empty()) {
            values.push_back(value_of<T>(n));
            return;
        }
        if (request.lenient && !request.column.empty()) {  // A cell that is not a number of the type: skipped.
            ++lenient_kinds["skipped: " + (why.starts_with("is ") ? why.substr(3) : why)];
            return;
        }
        if (request.lenient) {
            std::string kind;
            const std::optional<T> value = lenient_value<T>(t.text, n, kind);
            ++lenient_kinds[kind];
            if (value) values.push_back(*value);
            return;
        }
        if (read.bad.size() < max_named_bad_tokens) read.bad.push_back({t.line, t.column, std::string(t.text), why});
        ++read.bad_count;
    });
    for (const auto& [kind, count] : lenient_kinds) {
        const bool one = count == 1;
        std::string note = std::to_string(count) + (request.column.empty() ? (one ? " token " : " tokens ")
                                                                           : (one ? " cell " : " cells "));
        note += kind;
        read.lenient_notes.push_back(note);
    }
    read.values = std::move(values);
}

}  // namespace

ValuesRead read_values(std::string_view text, const ValuesRequest& request) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    ValuesRead read;
    ValueType type = ValueType::int32;
    if (request.type) {
        type = *request.type;
    } else {
        TypeFinder finder;
        ValuesRead scan;
        read.error = for_each_token(text, request, scan, [&](const Token& t) { finder.add(number_of(t.text), t); });
        if (!read.error.empty()) return read;
        const Found found = finder.found();
        if (!found.error.empty()) {
            read.error = found.error;
            return read;
        }
        type = found.type;
        read.type_found = true;
    }
    switch (type) {
        case ValueType::int32: read_as<std::int32_t>(text, request, read); break;
        case ValueType::int64: read_as<std::int64_t>(text, request, read); break;
        case ValueType::uint64: read_as<std::uint64_t>(text, request, read); break;
        case ValueType::float32: read_as<float>(text, request, read); break;
        case ValueType::float64: read_as<double>(text, request, read); break;
    }
    return read;
}

std::optional<char> find_delimiter(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t i = 0;
    while (i < text.size() && lines.size() < 5) {
        std::size_t end = text.find('\n', i);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(i, end - i);
        if (line.find_first_not_of(" \t\r") != std::string_view::npos) lines.push_back(line);
        i = end + 1;
    }
    std::optional<char> best;
    std::size_t best_count = 0;
    for (const char d : {',', '\t', ';'}) {
        std::size_t fewest = SIZE_MAX;
        for (const std::string_view line : lines) fewest = std::min<std::size_t>(fewest, std::count(line.begin(), line.end(), d));
        if (!lines.empty() && fewest > 0 && fewest > best_count) {
            best = d;
            best_count = fewest;
        }
    }
    return best;
}

}  // namespace setsort

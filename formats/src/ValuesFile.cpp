// The reading of a values file: its tokens (or one column's cells, walked
// record by record without keeping the others), each classified as a
// number once, then read as the type asked for or found.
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

#include "setsort/formats/SetFormat.h"

namespace setsort {

namespace {

// A token read as a number, or not.
struct Number {
    enum class Kind { integer, real, none } kind = Kind::none;
    bool negative = false;
    std::uint64_t magnitude = 0;  // integer: |value|, when it fits 64 bits.
    bool beyond_64_bits = false;  // integer: more than 64 bits of magnitude.
    double real = 0;              // real, and every integer as the nearest double.
    bool real_out_of_range = false;  // Past a double's range: a real's exponent, an integer's digits.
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
    const char* first = token.data() + (!token.empty() && token.front() == '+' ? 1 : 0);
    if (!t.empty() && std::all_of(t.begin(), t.end(), is_digit)) {
        n.kind = Number::Kind::integer;
        const auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), n.magnitude);
        n.beyond_64_bits = ec == std::errc::result_out_of_range;
        const auto [end, real_ec] = std::from_chars(first, token.data() + token.size(), n.real);
        n.real_out_of_range = real_ec == std::errc::result_out_of_range;
        return n;
    }
    if (t.empty() || (token.front() == '+' && (t.front() == '+' || t.front() == '-'))) return n;
    const auto [ptr, ec] = std::from_chars(first, token.data() + token.size(), n.real);
    if (ptr != token.data() + token.size() || (ec != std::errc() && ec != std::errc::result_out_of_range)) return n;
    n.kind = Number::Kind::real;
    n.real_out_of_range = ec == std::errc::result_out_of_range;
    return n;
}

// True when text is a number written with digits (not NaN or an infinity
// spelled out).
bool has_digits_number(std::string_view text) {
    return number_of(text).kind != Number::Kind::none && std::any_of(text.begin(), text.end(), is_digit);
}

// True for NaN, as a float type reads it.
bool is_nan(const Number& n) { return n.kind == Number::Kind::real && std::isnan(n.real); }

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

// Where a token lies in the text: its line, and its character or, of a
// column's cell, the column's number and the header's name for it.
struct Token {
    std::string_view text;
    std::int64_t line;
    std::int64_t column;
    std::string_view column_name = {};
    bool cell = false;  // A column's cell, which may be empty.
};

using TokenVisitor = std::function<void(const Token&)>;

// Calls each(token) for every token of text separated by white space.
void for_each_spaced_token(std::string_view text, const TokenVisitor& each) {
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

// One field of a delimited record as it stands in the text.
struct RawField {
    std::string_view raw;  // Between its delimiters, its quotes and blanks included.
    bool quoted = false;
    std::int64_t line = 0;  // The line it starts on.
};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The value of a field: an unquoted one without its blanks; a quoted one
// between its quotes, each doubled quote as one (built in scratch then).
std::string_view field_value(const RawField& f, std::string& scratch) {
    std::string_view v = f.raw;
    while (!v.empty() && is_blank(v.front())) v.remove_prefix(1);
    while (!v.empty() && (is_blank(v.back()) || v.back() == '\r')) v.remove_suffix(1);
    if (!f.quoted) return v;
    v.remove_prefix(1);  // The opening quote.
    const std::size_t close = v.rfind('"');
    v = v.substr(0, close);
    if (v.find('"') == std::string_view::npos) return v;
    scratch.clear();
    for (std::size_t i = 0; i < v.size(); ++i) {
        scratch += v[i];
        if (v[i] == '"') ++i;  // The second of a doubled quote.
    }
    return scratch;
}

// The records of a delimited text, as RFC 4180 reads them: fields split at
// the delimiter, records at line ends (LF or CR LF); a field that opens
// with a double quote runs to the quote that closes it, holding delimiters,
// line ends and doubled quotes. Lines of blanks alone are no records. Holds
// no field: each is handed over as it is found.
class Records {
public:
    Records(std::string_view text, char delimiter) : text_(text), delimiter_(delimiter) {}

    // Calls field(index, raw) for each field of the next record, from 0;
    // false when there is none (or a quote is never closed: error()).
    template <class Field>
    bool next(Field&& field) {
        skip_blank_lines();
        if (at_ >= text_.size()) return false;
        record_line_ = line_;
        for (std::size_t index = 0;; ++index) {
            const RawField f = scan_field();
            if (!error_.empty()) return false;
            field(index, f);
            if (at_ >= text_.size() || text_[at_] == '\n') break;
            ++at_;  // Past the delimiter.
        }
        if (at_ < text_.size()) {
            ++at_;  // Past the line end.
            ++line_;
        }
        return true;
    }

    std::int64_t record_line() const { return record_line_; }
    const std::string& error() const { return error_; }

private:
    void skip_blank_lines() {
        while (at_ < text_.size()) {
            std::size_t end = text_.find('\n', at_);
            if (end == std::string_view::npos) end = text_.size();
            const std::string_view line = text_.substr(at_, end - at_);
            if (line.find_first_not_of(" \t\r") != std::string_view::npos) return;
            at_ = end == text_.size() ? end : end + 1;
            if (end < text_.size()) ++line_;
        }
    }

    // The field at at_, which is left at its delimiter or line end.
    RawField scan_field() {
        const std::size_t start = at_;
        const std::int64_t line = line_;
        std::size_t i = at_;
        while (i < text_.size() && is_blank(text_[i])) ++i;
        const bool quoted = i < text_.size() && text_[i] == '"';
        if (quoted) {
            for (++i;; ++i) {
                if (i >= text_.size()) {
                    error_ = "the quote opened on line " + std::to_string(line) + " is never closed";
                    return {};
                }
                if (text_[i] == '\n') ++line_;
                if (text_[i] != '"') continue;
                if (i + 1 < text_.size() && text_[i + 1] == '"') {
                    ++i;
                    continue;
                }
                break;
            }
            ++i;  // Past the closing quote.
        }
        while (i < text_.size() && text_[i] != delimiter_ && text_[i] != '\n') ++i;
        at_ = i;
        return {text_.substr(start, i - start), quoted, line};
    }

    std::string_view text_;
    char delimiter_;
    std::size_t at_ = 0;
    std::int64_t line_ = 1;
    std::int64_t record_line_ = 1;
    std::string error_;
};

// Most of a first row's names that a message lists.
constexpr std::size_t listed_names = 12;

// What a delimited file's first record says of it.
struct FirstRecord {
    std::size_t fields = 0;
    bool header = false;             // It holds words and no number written with digits.
    std::vector<std::string> names;  // Its first listed_names values (names when a header).
    std::optional<std::size_t> named_at;  // The field whose value is the column asked for by name.
};

FirstRecord first_record_of(std::string_view text, char delimiter, const std::string& name) {
    FirstRecord first;
    Records records(text, delimiter);
    std::string scratch;
    bool word = false;
    bool number = false;
    records.next([&](std::size_t index, const RawField& f) {
        const std::string_view v = field_value(f, scratch);
        ++first.fields;
        if (has_digits_number(v)) number = true;
        else if (!v.empty()) word = true;
        if (first.names.size() < listed_names) first.names.emplace_back(v);
        if (!first.named_at && !name.empty() && v == name) first.named_at = index;
    });
    first.header = word && !number;
    return first;
}

// The names a message gives the first record: "a, b, c", cut after
// listed_names with how many more.
std::string names_text(const FirstRecord& first) {
    std::string names;
    for (const std::string& cell : first.names) names += (names.empty() ? "" : ", ") + set_format::shown_token(cell);
    if (first.fields > first.names.size()) names += ", and " + std::to_string(first.fields - first.names.size()) + " more";
    return names;
}

// The column of a delimited file that a request reads, and whether its
// first row is a header; or the error.
struct ColumnAt {
    std::size_t index = 0;
    bool header = false;
    std::string name;  // The header's name for it.
    std::string error;
};

ColumnAt find_column(const FirstRecord& first, const std::string& column) {
    ColumnAt at;
    if (first.fields == 0) return at;
    const bool numbered = std::all_of(column.begin(), column.end(), is_digit);
    if (!numbered) {
        if (!first.named_at) {
            at.error = "no column is named '" + set_format::shown_token(column) + "' (the first row holds: " +
                       names_text(first) + ")";
            return at;
        }
        at.index = *first.named_at;
        at.header = true;
    } else {
        std::size_t n = 0;
        const auto [ptr, ec] = std::from_chars(column.data(), column.data() + column.size(), n);
        if (ec == std::errc() && n == 0) {
            at.error = "--column counts from 1";
            return at;
        }
        if (ec != std::errc() || n > first.fields) {
            at.error = "there is no column " + set_format::shown_token(column) + ": the first row holds " +
                       std::to_string(first.fields) + (first.fields == 1 ? " column" : " columns");
            return at;
        }
        at.index = n - 1;
        at.header = first.header;
    }
    if (at.header && at.index < first.names.size()) at.name = first.names[at.index];
    return at;
}

// Calls each(token) for every cell of column `at` below the header: a
// missing cell as an empty one at its row's end. Returns the error that
// stops the walk, or "".
std::string for_each_cell(std::string_view text, char delimiter, const ColumnAt& at, const TokenVisitor& each) {
    Records records(text, delimiter);
    std::string scratch;
    bool first = true;
    for (;;) {
        std::optional<RawField> cell;
        if (!records.next([&](std::size_t index, const RawField& f) {
                if (index == at.index) cell = f;
            })) {
            break;
        }
        if (std::exchange(first, false) && at.header) continue;
        const std::int64_t column = static_cast<std::int64_t>(at.index) + 1;
        if (cell) {
            each({field_value(*cell, scratch), cell->line, column, at.name, true});
        } else {
            each({std::string_view(), records.record_line(), column, at.name, true});
        }
    }
    return records.error();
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
        std::string at = set_format::shown_token(t.text) + " (line " + std::to_string(t.line) + ", column " +
                         std::to_string(t.column);
        if (!t.column_name.empty()) at += ", " + set_format::shown_token(t.column_name);
        return at + ")";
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
// as the set files read them (so "+-5", no digits after its sign, is 0).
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
    const bool second_sign = t.size() < token.size() && !t.empty() && (t.front() == '+' || t.front() == '-');
    const auto [ptr, ec] = second_sign ? std::from_chars_result{t.data(), std::errc::invalid_argument}
                                       : std::from_chars(t.data(), t.data() + t.size(), wide);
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

// The delimiter a request's column is read with, as found or given.
char delimiter_of(std::string_view text, const ValuesRequest& request, ValuesRead& read) {
    const std::optional<char> found = request.delimiter ? request.delimiter : find_delimiter(text);
    read.delimiter_found = !found ? "none: one column" : *found == ',' ? "comma" : *found == '\t' ? "tab"
                                                         : *found == ';' ? "semicolon" : std::string(1, *found);
    // No delimiter on every first line: a file of one column, each line a cell.
    return found ? *found : ',';
}

// Calls each(token) for every token the request reads: every token of a
// file of spaced numbers, or every cell of the column of a delimited one
// below its header (a missing cell as an empty token at the row's end).
// Returns the error that stops the read, or "".
std::string for_each_token(std::string_view text, const ValuesRequest& request, ValuesRead& read,
                           const TokenVisitor& each) {
    if (request.column.empty()) {
        for_each_spaced_token(text, each);
        return "";
    }
    const char delimiter = delimiter_of(text, request, read);
    const ColumnAt at = find_column(first_record_of(text, delimiter, request.column), request.column);
    if (!at.error.empty()) return at.error;
    read.header = at.header;
    read.column_name = at.name;
    return for_each_cell(text, delimiter, at, each);
}

// What the missing values of a read came to: NaN kept or skipped, empty
// cells skipped.
struct MissingValues {
    std::int64_t nan_kept = 0;
    std::int64_t nan_skipped = 0;
    std::int64_t empty_skipped = 0;

    void say(ValuesRead& read) const {
        if (nan_kept > 0) read.missing_notes.push_back(count_text(nan_kept) + " NaN kept");
        if (nan_skipped > 0) read.missing_notes.push_back(count_text(nan_skipped) + " NaN skipped");
        if (empty_skipped > 0) {
            read.missing_notes.push_back(count_text(empty_skipped) + (empty_skipped == 1 ? " empty cell" : " empty cells") +
                                         " skipped");
        }
    }
};

// A bad token as the read names it.
BadToken bad_token(const Token& t, std::string why) {
    return {t.line, t.column, std::string(t.column_name), set_format::shown_token(t.text), std::move(why)};
}

// The lenient notes, one per kind with its count.
void note_lenient(const std::map<std::string, std::int64_t>& kinds, bool cells, ValuesRead& read) {
    for (const auto& [kind, count] : kinds) {
        const bool one = count == 1;
        std::string note = std::to_string(count) + (cells ? (one ? " cell " : " cells ") : (one ? " token " : " tokens "));
        read.lenient_notes.push_back(note + kind);
    }
}

// Reads the tokens as T into read.values.
template <class T>
void read_as(std::string_view text, const ValuesRequest& request, ValuesRead& read) {
    std::vector<T> values;
    std::map<std::string, std::int64_t> lenient_kinds;
    MissingValues missing;
    read.error = for_each_token(text, request, read, [&](const Token& t) {
        if (t.cell && t.text.empty() && (request.lenient || request.skip_nan)) {
            ++missing.empty_skipped;
            return;
        }
        const Number n = number_of(t.text);
        if (is_nan(n) && request.skip_nan) {
            ++missing.nan_skipped;
            return;
        }
        const std::string why = t.text.empty() ? "is empty" : why_not(n, value_type_of<T>);
        if (why.empty()) {
            if (is_nan(n)) ++missing.nan_kept;
            values.push_back(value_of<T>(n));
            return;
        }
        if (request.lenient && t.cell) {  // A cell that is not a number of the type: skipped.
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
        if (read.bad.size() < max_named_bad_tokens) read.bad.push_back(bad_token(t, why));
        ++read.bad_count;
    });
    note_lenient(lenient_kinds, !request.column.empty(), read);
    missing.say(read);
    read.values = std::move(values);
}

// The columns of a delimited file read without a column, for the refusal
// that names them: the header's names, or their numbers; none when text is
// spaced numbers (a tab between numbers is white space, so a tab-delimited
// file is one only with a header).
// The first non-empty lines of text, at most five.
std::vector<std::string_view> first_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t i = 0;
    while (i < text.size() && lines.size() < 5) {
        std::size_t end = text.find('\n', i);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(i, end - i);
        if (line.find_first_not_of(" \t\r") != std::string_view::npos) lines.push_back(line);
        i = end + 1;
    }
    return lines;
}

// True when the first lines of text read as records of delimiter: every
// field of their data lines (past a first line that may be a header) one
// token at most. Numbers spaced on a line with a comma among them ("1 2
// 3,5") are spaced numbers, not two columns.
bool looks_delimited(std::string_view text, char delimiter) {
    const std::vector<std::string_view> lines = first_lines(text);
    for (std::size_t at = lines.size() > 1 ? 1 : 0; at < lines.size(); ++at) {
        std::string_view rest = lines[at];
        for (;;) {
            const std::size_t end = std::min(rest.find(delimiter), rest.size());
            std::string_view field = rest.substr(0, end);
            while (!field.empty() && (is_blank(field.front()) || field.front() == '\r')) field.remove_prefix(1);
            while (!field.empty() && (is_blank(field.back()) || field.back() == '\r')) field.remove_suffix(1);
            if (field.find_first_of(" \t") != std::string_view::npos && delimiter != '\t') return false;
            if (end == rest.size()) break;
            rest.remove_prefix(end + 1);
        }
    }
    return true;
}

std::optional<ValuesRead::Columns> columns_to_pick(std::string_view text, const ValuesRequest& request) {
    const std::optional<char> delimiter = request.delimiter ? request.delimiter : find_delimiter(text);
    if (!delimiter || !looks_delimited(text, *delimiter)) return std::nullopt;
    const FirstRecord first = first_record_of(text, *delimiter, "");
    if (*delimiter == '\t' && !first.header) return std::nullopt;
    return ValuesRead::Columns{first.fields, first.header ? names_text(first) : "1 to " + std::to_string(first.fields)};
}

// The type the tokens are read as: asked for, or the narrowest that holds
// every one (NaN and empty cells that are skipped left out); or the error.
std::optional<ValueType> type_of_tokens(std::string_view text, const ValuesRequest& request, ValuesRead& read) {
    if (request.type) return request.type;
    TypeFinder finder;
    ValuesRead scan;
    read.error = for_each_token(text, request, scan, [&](const Token& t) {
        const Number n = number_of(t.text);
        if (request.skip_nan && is_nan(n)) return;
        finder.add(n, t);
    });
    if (!read.error.empty()) return std::nullopt;
    const Found found = finder.found();
    if (!found.error.empty()) {
        read.error = found.error;
        return std::nullopt;
    }
    read.type_found = true;
    return found.type;
}

}  // namespace

ValuesRead read_values(std::string_view text, const ValuesRequest& request) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    ValuesRead read;
    if (request.column.empty()) {
        read.pick_a_column = columns_to_pick(text, request);
        if (read.pick_a_column) return read;
    }
    const std::optional<ValueType> type = type_of_tokens(text, request, read);
    if (!type) return read;
    switch (*type) {
        case ValueType::int32: read_as<std::int32_t>(text, request, read); break;
        case ValueType::int64: read_as<std::int64_t>(text, request, read); break;
        case ValueType::uint64: read_as<std::uint64_t>(text, request, read); break;
        case ValueType::float32: read_as<float>(text, request, read); break;
        case ValueType::float64: read_as<double>(text, request, read); break;
    }
    return read;
}

std::optional<char> find_delimiter(std::string_view text) {
    const std::vector<std::string_view> lines = first_lines(text);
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

std::string count_text(std::int64_t count) {
    const std::string digits = std::to_string(count);
    const std::size_t sign = count < 0 ? 1 : 0;
    std::string out = digits.substr(0, sign);
    for (std::size_t at = sign; at < digits.size(); ++at) {
        if (at > sign && (digits.size() - at) % 3 == 0) out += ',';
        out += digits[at];
    }
    return out;
}

}  // namespace setsort

#include "SetReader.h"

#include <climits>
#include <cstring>
#include <ostream>

#include "IntParse.h"
#include "SetFormat.h"

namespace setsort {

namespace {
// Bytes of a malformed k shown in its error message.
constexpr int shown_token_bytes = 32;

using set_format::is_token_delimiter;

// The token at the cursor, up to shown_token_bytes, with unprintable bytes
// written as \xNN.
std::string describe_token(Cursor& c) {
    static const char hex[] = "0123456789abcdef";
    std::string shown;
    for (int i = 0; i < shown_token_bytes; ++i) {
        const int ch = c.peek();
        if (ch == Cursor::end_of_input || set_format::is_space(ch)) break;
        if (ch >= 0x20 && ch < 0x7f && ch != '"' && ch != '\\') {
            shown += static_cast<char>(ch);
        } else {
            shown += "\\x";
            shown += hex[ch >> 4];
            shown += hex[ch & 15];
        }
        c.advance();
    }
    return shown;
}
}  // namespace

SetReader::SetReader(ByteSource& source, std::string file_name, std::ostream& diagnostics,
                     std::size_t buffer_bytes, std::string prefix, BlockPool* pool)
    : cursor_(source, buffer_bytes),
      file_name_(std::move(file_name)),
      diagnostics_(diagnostics),
      prefix_(std::move(prefix)),
      pool_(pool) {}

SetReader::Result SetReader::next(int& k, std::unique_ptr<Dll>& values) {
    values.reset();
    line_ += skip_spaces(cursor_);
    if (read_error_at_end()) return fail_read();
    if (cursor_.peek() == Cursor::end_of_input) return Result::end;
    const std::int64_t k_line = line_;
    const ParsedInt parsed_k = read_int_literal(cursor_);
    if (read_error_at_end()) return fail_read();
    if (!parsed_k.ok) {
        const std::string token = describe_token(cursor_);
        if (read_error_at_end()) return fail_read();
        return fail("error: expected the set's k (an integer), found \"" + token + "\"");
    }
    if (parsed_k.clamped) warn_clamped(parsed_k.value);
    k = parsed_k.value;
    line_ += skip_spaces(cursor_);
    if (read_error_at_end()) return fail_read();
    if (cursor_.peek() == Cursor::end_of_input) {
        line_ = k_line;
        return fail("error: the input ends after k " + std::to_string(k) +
                    ", before the set's values");
    }
    for (;;) {
        const std::int64_t tokens = read_values_line(values);
        if (tokens < 0) return Result::error;
        // A line without tokens ends the set, and so does the end of the
        // input, unless the line or the input was cut short by a failed read.
        if (!line_ended_ && read_error_at_end()) return fail_read();
        if (tokens == 0) return Result::set;
        if (cursor_.peek() == Cursor::end_of_input) {
            return read_error_at_end() ? fail_read() : Result::set;
        }
    }
}

std::int64_t SetReader::read_values_line(std::unique_ptr<Dll>& values) {
    std::int64_t tokens = 0;
    line_ended_ = false;
    for (int c = cursor_.peek(); c != Cursor::end_of_input; c = cursor_.peek()) {
        const FastLine fast = read_buffered_tokens(values, tokens);
        if (fast == FastLine::ended) return tokens;
        if (fast == FastLine::failed) return -1;
        c = cursor_.peek();
        if (c == Cursor::end_of_input) break;
        const int line_end = line_end_at(cursor_);
        if (line_end != 0) {
            cursor_.skip(static_cast<std::size_t>(line_end));
            ++line_;
            line_ended_ = true;
            break;
        }
        if (is_token_delimiter(c)) {
            cursor_.advance();
            continue;
        }
        const ParsedInt v = read_value_token();
        if (read_error_at_end()) {
            fail_read();
            return -1;
        }
        if (v.clamped) warn_clamped(v.value);
        if (!append(values, v.value)) return -1;
        ++tokens;
    }
    return tokens;
}

namespace {
// Bytes that must follow a token's start in the buffer for the fast path
// to read it: a token that may run on past them (or a rare byte) is left to
// the byte-at-a-time path.
constexpr std::ptrdiff_t fast_token_bytes = 24;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

SetReader::FastLine SetReader::read_buffered_tokens(std::unique_ptr<Dll>& values, std::int64_t& tokens) {
    const char* const begin = cursor_.data();
    const char* const end = begin + cursor_.available();
    const char* p = begin;
    FastLine result = FastLine::more;
    while (end - p >= fast_token_bytes) {
        const char c = *p;
        if (is_token_delimiter(c)) {
            ++p;
            continue;
        }
        if (const int line_end = set_format::line_end_length(c, p[1]); line_end != 0) {
            p += line_end;
            ++line_;
            line_ended_ = true;
            result = FastLine::ended;
            break;
        }
        // A token as atoi reads it: a sign, then digits. Tokens that begin
        // with anything else but a digit or sign (a vertical tab, a form
        // feed or a carriage return, which atoi skips) go the slow way.
        const char* t = p;
        const bool negative = *t == '-';
        if (*t == '-' || *t == '+') ++t;
        if (!is_digit(*t) && (c == '\v' || c == '\f' || c == '\r')) break;
        std::int64_t magnitude = 0;  // Capped, so that any number of digits (or zeros) fits.
        while (t < end - 1 && is_digit(*t)) {
            magnitude = int_parse::append_digit(magnitude, 10, *t - '0');
            ++t;
        }
        // The rest of the token, up to a delimiter or the line's end.
        while (t < end - 1 && !is_token_delimiter(*t) && set_format::line_end_length(*t, t[1]) == 0) ++t;
        if (t >= end - 1) break;  // The token may run on past the buffer.
        const ParsedInt v = int_parse::finish(magnitude, negative);
        if (v.clamped) warn_clamped(v.value);
        if (!append(values, v.value)) {
            result = FastLine::failed;
            p = t;
            break;
        }
        ++tokens;
        p = t;
    }
    cursor_.skip(static_cast<std::size_t>(p - begin));
    return result;
}

bool SetReader::append(std::unique_ptr<Dll>& values, int v) {
    if (!values) {
        values = std::make_unique<Dll>(v, pool_);
    } else if (values->num_nodes == INT_MAX) {
        fail("error: the set holds more values than can be sorted at once");
        return false;
    } else {
        values->Insert_End(v);
    }
    return true;
}

ParsedInt SetReader::read_value_token() {
    // atoi first skips leading whitespace; inside a token only vertical tab,
    // form feed and a carriage return not ending the line can occur.
    for (int c = cursor_.peek(); c == '\v' || c == '\f' || (c == '\r' && line_end_at(cursor_) == 0);
         c = cursor_.peek()) {
        cursor_.advance();
    }
    ParsedInt v = read_decimal(cursor_);
    if (!v.ok) v = {true, false, 0};
    skip_token_rest();
    return v;
}

void SetReader::skip_token_rest() {
    for (int c = cursor_.peek();
         c != Cursor::end_of_input && !is_token_delimiter(c) && line_end_at(cursor_) == 0;
         c = cursor_.peek()) {
        cursor_.advance();
    }
}

void SetReader::warn_clamped(int value) {
    diagnostics_ << prefix_ << file_name_ << ':' << line_
                 << ": warning: number outside the int range, read as " << value << '\n';
}

SetReader::Result SetReader::fail(const std::string& message) {
    diagnostics_ << prefix_ << file_name_ << ':' << line_ << ": " << message << '\n';
    return Result::error;
}

SetReader::Result SetReader::fail_read() {
    diagnostics_ << prefix_ << file_name_ << ": cannot read: " << std::strerror(cursor_.read_errno())
                 << '\n';
    return Result::error;
}

}  // namespace setsort

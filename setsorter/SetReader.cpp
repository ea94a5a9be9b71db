/*
 * Turns a byte stream into sets, one per call of next: an integer k, then values over one or more
 * lines up to a blank line or the end of input. The cursor and line_ persist between calls, so
 * each call resumes where the last stopped and messages can name the current line. A malformed k
 * is an error, while a malformed value is read as a number and reading goes on.
 */
#include "SetReader.h"

#include <climits>
#include <ostream>

#include "IntParse.h"

namespace {
// Bytes of a malformed k shown in its error message.
constexpr int shown_token_bytes = 32;

bool is_token_delimiter(int c) { return c == ' ' || c == '\t'; }

// The token at the cursor, up to shown_token_bytes, with unprintable bytes
// written as \xNN.
std::string describe_token(Cursor& c) {
    // Two digits per byte: a quote, 0x22, is shown as \x22, so it cannot be mistaken for the
    // message's closing quote.
    static const char hex[] = "0123456789abcdef";
    std::string shown;
    for (int i = 0; i < shown_token_bytes; ++i) {
        const int ch = c.peek();
        if (ch == Cursor::end_of_input || is_space(ch)) break;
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
                     std::size_t buffer_bytes)
    : cursor_(source, buffer_bytes), file_name_(std::move(file_name)), diagnostics_(diagnostics) {}

SetReader::Result SetReader::next(int& k, std::unique_ptr<Dll>& values) {
    values.reset();
    line_ += skip_spaces(cursor_);
    if (cursor_.peek() == Cursor::end_of_input) {
        return cursor_.read_failed() ? fail("error: the file could not be read") : Result::end;
    }
    // Kept because the skip after k may move line_ past many blank lines; the error below must
    // point at k.
    const std::int64_t k_line = line_;
    const ParsedInt parsed_k = read_int_literal(cursor_);
    if (!parsed_k.ok) {
        return fail("error: expected the set's k (an integer), found \"" +
                    describe_token(cursor_) + "\"");
    }
    if (parsed_k.clamped) warn_clamped(parsed_k.value);
    k = parsed_k.value;
    line_ += skip_spaces(cursor_);
    if (cursor_.peek() == Cursor::end_of_input) {
        line_ = k_line;
        return fail("error: the input ends after k " + std::to_string(k) +
                    ", before the set's values");
    }
    while (cursor_.peek() != Cursor::end_of_input) {
        const std::int64_t tokens = read_values_line(values);
        // The message is already written, so only the result is passed on.
        if (tokens < 0) return Result::error;
        // A line with no tokens, even one holding only spaces or tabs, ends the set.
        if (tokens == 0) break;
    }
    // A failed read also looks like the end of input, so without this check a truncated set would
    // pass as complete.
    if (cursor_.read_failed()) return fail("error: the file could not be read");
    return Result::set;
}

std::int64_t SetReader::read_values_line(std::unique_ptr<Dll>& values) {
    std::int64_t tokens = 0;
    for (int c = cursor_.peek(); c != Cursor::end_of_input; c = cursor_.peek()) {
        if (at_line_end(c)) {
            consume_line_end(c);
            break;
        }
        if (is_token_delimiter(c)) {
            cursor_.advance();
            continue;
        }
        const ParsedInt v = read_value_token();
        if (v.clamped) warn_clamped(v.value);
        // The first value creates the list, so values stays null until one is read.
        if (!values) {
            values = std::make_unique<Dll>(v.value);
        } else if (values->num_nodes == INT_MAX) {
            fail("error: the set holds more values than can be sorted at once");
            return -1;
        } else {
            values->Insert_End(v.value);
        }
        ++tokens;
    }
    return tokens;
}

ParsedInt SetReader::read_value_token() {
    // atoi first skips leading whitespace; inside a token only vertical tab,
    // form feed and a carriage return not ending the line can occur.
    for (int c = cursor_.peek(); c == '\v' || c == '\f' || (c == '\r' && !at_line_end(c));
         c = cursor_.peek()) {
        cursor_.advance();
    }
    ParsedInt v = read_decimal(cursor_);
    // A token without a number, such as abc, counts as the value 0.
    if (!v.ok) v = {true, false, 0};
    // For 12abc this drops abc, which would otherwise be read as another value.
    skip_token_rest();
    return v;
}

void SetReader::skip_token_rest() {
    for (int c = cursor_.peek(); c != Cursor::end_of_input && !is_token_delimiter(c) &&
                                 !at_line_end(c);
         c = cursor_.peek()) {
        cursor_.advance();
    }
}

bool SetReader::at_line_end(int c) {
    // A carriage return ends the line only before a newline; alone it belongs to a token.
    return c == '\n' || (c == '\r' && cursor_.peek_at(1) == '\n');
}

void SetReader::consume_line_end(int c) {
    // The pair \r\n takes two advances but counts as one line.
    if (c == '\r') cursor_.advance();
    cursor_.advance();
    ++line_;
}

void SetReader::warn_clamped(int value) {
    diagnostics_ << file_name_ << ':' << line_ << ": warning: number outside the int range, read as "
                 << value << '\n';
}

// Returns Result::error so that next can report and leave in one statement.
SetReader::Result SetReader::fail(const std::string& message) {
    diagnostics_ << file_name_ << ':' << line_ << ": " << message << '\n';
    return Result::error;
}

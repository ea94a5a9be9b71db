#pragma once

// The set file's rules that every reader of it shares: token delimiters,
// whitespace, line ends and the byte order mark; and how a message shows a
// token that a reader refused or warned of.
#include <cstdint>
#include <string>
#include <string_view>

#include "setsort/io/ByteSource.h"

namespace setsort {

// The rules of the set file that every reader of it shares: what separates
// tokens, what counts as whitespace and what ends a line.
namespace set_format {

// True for the two bytes that separate the tokens of a line: space and tab.
constexpr bool is_token_delimiter(int c) { return c == ' ' || c == '\t'; }

// True for the six bytes skipped before a k and before a set's values:
// space, tab, line feed, vertical tab, form feed and carriage return.
constexpr bool is_space(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// True for the spaces that may stand inside a line without separating its
// tokens: vertical tab, form feed and carriage return (which atoi skips
// before a number). A CR directly before an LF ends the line instead.
constexpr bool is_inline_space(int c) { return is_space(c) && !is_token_delimiter(c) && c != '\n'; }

// The length of the line end that starts with byte c, given the byte after
// it: 1 for LF, 2 for CR directly before LF, 0 when c ends no line (a lone CR
// is part of its line).
constexpr int line_end_length(int c, int next) {
    if (c == '\n') return 1;
    return c == '\r' && next == '\n' ? 2 : 0;
}

// The length of a line's text given its bytes up to (not including) the LF
// that ends it: a CR directly before the LF belongs to the line end.
constexpr std::size_t text_length(std::string_view before_line_feed) {
    const std::size_t n = before_line_feed.size();
    return n > 0 && before_line_feed[n - 1] == '\r' ? n - 1 : n;
}

// Bytes of a token shown in a message (a set file's or a values file's); a
// longer token is shown cut, with "...".
constexpr std::size_t shown_token_bytes = 32;

// text as a message shows it: at most shown_token_bytes bytes, unprintable
// bytes (control bytes, NUL, those past ASCII), quotes and backslashes
// written as \xNN, so that no token can flood a terminal or drive it.
std::string shown_token(std::string_view text);

}  // namespace set_format

// The set file's rules applied at a cursor.

// The length of the line end at the cursor: 1 for LF, 2 for CR LF, 0 when
// the next byte ends no line (or the input has ended).
inline int line_end_at(Cursor& cursor) {
    const int c = cursor.peek();
    return set_format::line_end_length(c, c == '\r' ? cursor.peek_at(1) : Cursor::end_of_input);
}

// Skips a UTF-8 byte order mark (EF BB BF), which some editors write at the
// start of a text file, when the cursor is at the source's first byte and
// the source starts with one. Returns the bytes skipped, 0 or 3.
int skip_byte_order_mark(Cursor& cursor);

// Skips every set_format::is_space byte; returns the number of line feeds
// passed.
std::int64_t skip_spaces(Cursor& cursor);

}  // namespace setsort

#pragma once

#include <string_view>

namespace setsort {

// The rules of the set file that every reader of it shares: what separates
// tokens, what counts as whitespace, what ends a line, and the banner that
// both programs print before anything else.
namespace set_format {

// The first line of setsorter's and setscanner's output, with the empty
// line after it.
inline constexpr std::string_view banner = "Tarvolin - Quendry\n\n";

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

}  // namespace set_format

}  // namespace setsort

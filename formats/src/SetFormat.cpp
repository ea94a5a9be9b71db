/*
 * Steps a cursor past a leading byte order mark or white space, and renders token bytes as short
 * printable ASCII.
 */
#include "setsort/formats/SetFormat.h"

namespace setsort {

int skip_byte_order_mark(Cursor& cursor) {
    // Past position 0 the same three bytes are left unconsumed.
    if (cursor.position() != 0 || cursor.peek() != 0xef || cursor.peek_at(1) != 0xbb || cursor.peek_at(2) != 0xbf) {
        return 0;
    }
    cursor.skip(3);
    return 3;
}

std::int64_t skip_spaces(Cursor& cursor) {
    std::int64_t line_feeds = 0;
    for (int c = cursor.peek(); set_format::is_space(c); c = cursor.peek()) {
        line_feeds += c == '\n';
        cursor.advance();
    }
    return line_feeds;
}

std::string set_format::shown_token(std::string_view text) {
    static const char hex[] = "0123456789abcdef";
    std::string shown;
    for (const char byte : text.substr(0, shown_token_bytes)) {
        // Where char is signed, a byte from 0x80 up would otherwise give a negative index into
        // hex.
        const int ch = static_cast<unsigned char>(byte);
        if (ch >= 0x20 && ch < 0x7f && ch != '"' && ch != '\'' && ch != '\\') {
            shown += static_cast<char>(ch);
        } else {
            // A tab (9) becomes \x09; a backslash is escaped too, so the two can't be confused.
            shown += "\\x";
            shown += hex[ch >> 4];
            shown += hex[ch & 15];
        }
    }
    if (text.size() > shown_token_bytes) shown += "...";
    return shown;
}

}  // namespace setsort

/*
 * Moves a cursor past a leading UTF-8 byte order mark or a run of whitespace, returning the bytes
 * skipped or the line feeds passed.
 */
#include "setsort/formats/SetFormat.h"

namespace setsort {

int skip_byte_order_mark(Cursor& cursor) {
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

}  // namespace setsort

#pragma once

#include <climits>
#include <cstdint>

#include "ByteSource.h"

namespace setsort {

// An integer read from text. ok is false when no digit was found; clamped is
// true when the text's value lay outside the int range and value was set to
// the nearest int (INT_MIN or INT_MAX).
struct ParsedInt {
    bool ok = false;
    bool clamped = false;
    int value = 0;
};

namespace int_parse {

// Magnitude beyond which an int cannot hold the value, whatever its sign.
constexpr std::int64_t saturated = std::int64_t{INT_MAX} + 2;

// The value of digit c in base (2..16), or -1 when c is not such a digit.
constexpr int digit_value(int c, int base) {
    int v = -1;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    return v < base ? v : -1;
}

// Applies the sign to a magnitude capped at `saturated`, clamping to int.
constexpr ParsedInt finish(std::int64_t magnitude, bool negative) {
    const std::int64_t v = negative ? -magnitude : magnitude;
    ParsedInt out{true, false, 0};
    if (v > INT_MAX) out = {true, true, INT_MAX};
    else if (v < INT_MIN) out = {true, true, INT_MIN};
    else out.value = static_cast<int>(v);
    return out;
}

// The magnitude after appending digit d in base, capped at `saturated`.
constexpr std::int64_t append_digit(std::int64_t magnitude, int base, int d) {
    const std::int64_t grown = magnitude * base + d;
    return grown > saturated ? saturated : grown;
}

// The int that the decimal digits [first, last) give with the sign, clamped
// to the int range as atoi's reading is here; any number of digits fits.
constexpr ParsedInt decimal_value(const char* first, const char* last, bool negative) {
    std::int64_t magnitude = 0;
    for (; first != last; ++first) magnitude = append_digit(magnitude, 10, *first - '0');
    return finish(magnitude, negative);
}

// Consumes the digits of base at the cursor into a capped magnitude.
inline std::int64_t read_digits(Cursor& c, int base) {
    std::int64_t magnitude = 0;
    for (int d = digit_value(c.peek(), base); d >= 0; d = digit_value(c.peek(), base)) {
        magnitude = append_digit(magnitude, base, d);
        c.advance();
    }
    return magnitude;
}

// The sign at the cursor: 1 for '+', -1 for '-', 0 for none.
inline int sign_at(Cursor& c) {
    const int ch = c.peek();
    return ch == '+' ? 1 : ch == '-' ? -1 : 0;
}

}  // namespace int_parse

// Reads an integer literal at the cursor: an optional sign, then 0x or 0X and
// hexadecimal digits, or 0 and octal digits, or decimal digits; it ends at
// the first byte that is not a digit of its base ("09" reads 0 and leaves
// "9"; "0x" without a hex digit reads 0 and leaves "x"). Consumes nothing
// and returns ok == false when no digit follows the optional sign.
inline ParsedInt read_int_literal(Cursor& c) {
    using namespace int_parse;
    const int sign = sign_at(c);
    const std::size_t at = sign != 0 ? 1 : 0;
    const int first = c.peek_at(at);
    if (first < '0' || first > '9') return {};
    const bool hex = first == '0' && (c.peek_at(at + 1) | 0x20) == 'x' &&
                     digit_value(c.peek_at(at + 2), 16) >= 0;
    if (sign != 0) c.advance();
    int base = 10;
    if (hex) {
        c.advance();
        c.advance();
        base = 16;
    } else if (first == '0') {
        base = 8;
    }
    return finish(read_digits(c, base), sign < 0);
}

// Reads a decimal integer at the cursor: an optional sign and decimal
// digits. Consumes nothing and returns ok == false when no digit follows
// the optional sign.
inline ParsedInt read_decimal(Cursor& c) {
    using namespace int_parse;
    const int sign = sign_at(c);
    const int first = c.peek_at(sign != 0 ? 1 : 0);
    if (first < '0' || first > '9') return {};
    if (sign != 0) c.advance();
    return finish(read_digits(c, 10), sign < 0);
}

}  // namespace setsort

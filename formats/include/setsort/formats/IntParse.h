#pragma once

// Integers read from the text of a set file: digits in any base, the sign,
// and values past the int range clamped, as atoi reads them here.
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <climits>
#include <cstdint>
#include <cstring>

#include "setsort/io/ByteSource.h"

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

// Bytes leading_digits reads: a run of digits it reports is at most one less.
constexpr int digit_window = 16;

// The decimal digits from p on, counting at most digit_window - 1 of them;
// p has digit_window readable bytes.
inline int leading_digits(const char* p) {
#if defined(__SSE2__)
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i offsets = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));  // Digits become 0 to 9.
    const __m128i nine = _mm_set1_epi8(9);
    const __m128i digit = _mm_cmpeq_epi8(_mm_max_epu8(offsets, nine), nine);
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(digit));
    return __builtin_ctz(~mask | (1U << (digit_window - 1)));
#else
    int n = 0;
    while (n < digit_window - 1 && p[n] >= '0' && p[n] <= '9') ++n;
    return n;
#endif
}

// The value of the count (0 to 8) decimal digits at p, which has 8 readable
// bytes: all eight converted at once, the bytes past the digits taken as
// leading zeros.
inline std::uint64_t up_to_eight_digits_value(const char* p, int count) {
    if (count == 0) return 0;
    std::uint64_t bytes;
    std::memcpy(&bytes, p, 8);  // p[0] in the lowest byte.
    const int fill_bits = (8 - count) * 8;
    if (fill_bits != 0) bytes = (bytes << fill_bits) | (0x3030303030303030ULL >> (64 - fill_bits));
    bytes -= 0x3030303030303030ULL;                   // Eight digits 0 to 9, the first lowest.
    bytes = bytes * 10 + (bytes >> 8);                // Pairs of digits in every other byte.
    constexpr std::uint64_t pairs = 0x000000FF000000FFULL;
    constexpr std::uint64_t hundreds = 100 + (1000000ULL << 32);
    constexpr std::uint64_t ones = 1 + (10000ULL << 32);
    return (((bytes & pairs) * hundreds) + (((bytes >> 16) & pairs) * ones)) >> 32;
}

// The magnitude of the count (0 to 10) decimal digits at p, which has 16
// readable bytes; as append_digit would build it.
inline std::int64_t short_decimal_magnitude(const char* p, int count) {
    if (count <= 8) return static_cast<std::int64_t>(up_to_eight_digits_value(p, count));
    const int head = count - 8;
    const auto high = static_cast<std::int64_t>(up_to_eight_digits_value(p, head));
    return high * 100'000'000 + static_cast<std::int64_t>(up_to_eight_digits_value(p + head, 8));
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

#include "setsort/formats/Record.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstring>
#include <system_error>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace setsort {

namespace {

// The fixed texts of a record, between its numbers.
constexpr std::string_view set_open = "Set [";
constexpr std::string_view merge_label = "]\n  Merge sort comparisons:  ";
constexpr std::string_view insertion_label = "\n  Insertion sort comparisons:  ";
constexpr std::string_view k_label = "\n\n  k:  ";
constexpr std::string_view values_label = "\n  n:  ";
constexpr std::string_view record_end = "\n\n";

char* put(char* out, std::string_view text) {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

char* put(char* out, std::int64_t v) {
    // 20 bytes hold any 64-bit value with its sign.
    return std::to_chars(out, out + 20, v).ptr;
}

}  // namespace

std::size_t RecordFormatter::max_bytes() const {
    return max_header_bytes + max_value_bytes * static_cast<std::size_t>(std::max(size_, 0));
}

namespace {

// Writes the record's texts and numbers before its values.
char* put_header(char* at, int num_set, std::int64_t m_cmp, std::int64_t i_cmp, int k) {
    at = put(at, set_open);
    at = put(at, num_set);
    at = put(at, merge_label);
    at = put(at, m_cmp);
    at = put(at, insertion_label);
    at = put(at, i_cmp);
    at = put(at, k_label);
    at = put(at, k);
    return put(at, values_label);
}

}  // namespace

std::size_t RecordFormatter::format_header(char* const buf) const {
    return static_cast<std::size_t>(put_header(buf, num_set_, counts_.merge_comparisons, counts_.insertion_shifts, k_) - buf);
}

std::size_t RecordFormatter::format_values(int from, int to, char* const buf) const {
    char* at = buf;
    for (const int* v = values_ + from; v != values_ + to; ++v) {
        at = std::to_chars(at, at + 11, *v).ptr;
        *at++ = ' ';
    }
    return static_cast<std::size_t>(at - buf);
}

std::size_t RecordFormatter::next(char* const buf, std::size_t cap) {
    char* at = buf;
    char* const end = buf + cap;
    if (part_ == Part::header) {
        at += format_header(at);
        part_ = Part::values;
    }
    if (part_ == Part::values) {
        const auto room = static_cast<std::size_t>(end - at) / max_value_bytes;
        const int last = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(size_), next_value_ + room));
        at += format_values(next_value_, last, at);
        next_value_ = last;
        if (next_value_ == size_) part_ = Part::end;
    }
    if (part_ == Part::end && static_cast<std::size_t>(end - at) >= record_end.size()) {
        at = put(at, record_end);
        part_ = Part::done;
    }
    return static_cast<std::size_t>(at - buf);
}

namespace {

// The layout as a sequence of fields: fixed texts, numbers (one or more
// digits, signed ones after an optional '-'), and the values, each a signed
// number followed by a space, of which there is at least one.
enum class Field { text, number, signed_number, values, done };

struct LayoutField {
    Field kind;
    std::string_view text = "";  // For Field::text.
    // For the numbers: the range the writer's type holds. A number is
    // written without leading zeros, and 0 without a sign.
    std::int64_t min = 0;
    std::int64_t max = 0;
};

constexpr std::int64_t int_min = INT_MIN;
constexpr std::int64_t int_max = INT_MAX;
constexpr std::int64_t int64_max = INT64_MAX;

constexpr LayoutField layout[] = {
    {Field::text, set_open},
    {Field::number, "", 1, int_max},  // The set's number counts from 1.
    {Field::text, merge_label},
    {Field::number, "", 0, int64_max},
    {Field::text, insertion_label},
    {Field::number, "", 0, int64_max},
    {Field::text, k_label},
    {Field::signed_number, "", int_min, int_max},
    {Field::text, values_label},
    {Field::values, "", int_min, int_max},
    {Field::text, record_end},
    {Field::done},
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Within a number, at_ is 0 before it, 1 after its sign and 2 inside its
// digits, whose value so far is magnitude_.
bool RecordMatcher::number_step(char c, std::int64_t min, std::int64_t max) {
    if (is_digit(c)) {
        const int d = c - '0';
        if (at_ == 2 && magnitude_ == 0) return false;  // A leading zero.
        if (d == 0 && (at_ == 1 || (at_ == 0 && min > 0))) return false;  // "-0", or 0 below the least.
        const std::uint64_t limit = negative_ ? static_cast<std::uint64_t>(-(min + 1)) + 1 : static_cast<std::uint64_t>(max);
        if (magnitude_ > (limit - static_cast<std::uint64_t>(d)) / 10) return false;
        magnitude_ = magnitude_ * 10 + static_cast<std::uint64_t>(d);
        at_ = 2;
        return true;
    }
    if (c == '-' && at_ == 0 && min < 0) {
        negative_ = true;
        at_ = 1;
        return true;
    }
    return false;
}

// Within a text, at_ counts the bytes matched. Within the values, at_ is as
// within a number, and 3 after the space that ends a value.
bool RecordMatcher::step(char c) {
    const LayoutField& f = layout[field_];
    switch (f.kind) {
        case Field::text:
            if (c != f.text[at_]) return false;
            if (++at_ == f.text.size()) {
                ++field_;
                at_ = 0;
            }
            return true;
        case Field::number:
        case Field::signed_number:
            if (number_step(c, f.min, f.max)) return true;
            if (at_ != 2) return false;
            ++field_;
            at_ = 0;
            magnitude_ = 0;
            negative_ = false;
            return step(c);
        case Field::values:
            if (at_ == 3 && c == '\n') {
                ++field_;
                at_ = 0;
                return step(c);
            }
            if (at_ == 3) {
                at_ = 0;
                magnitude_ = 0;
                negative_ = false;
            }
            if (number_step(c, f.min, f.max)) return true;
            if (c == ' ' && at_ == 2) {
                at_ = 3;
                return true;
            }
            return false;
        case Field::done: return false;
    }
    return false;
}

void RecordMatcher::feed(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size() && !left_; ++i) {
        if (layout[field_].kind == Field::values) {
            i = feed_values(bytes, i);
            if (i == bytes.size()) return;
        }
        left_ = !step(bytes[i]);
    }
}

namespace {

// The length of the whole value at p (a sign, digits, then its space) when
// it is one the layout allows in the range [min, max] as the writer writes
// it: digits within the range, no leading zero, no "-0"; 0 when it is not
// (or is not known to be, for step() to judge). Reads at most 12 bytes and
// none at or past end.
std::size_t whole_value_at(const char* p, const char* end, std::int64_t min, std::int64_t max) {
    const bool negative = *p == '-';
    const char* const digits = p + negative;
    const char* q = digits;
    std::uint64_t magnitude = 0;
    // An int has at most 10 digits; an 11th is a value out of range.
    while (q != end && is_digit(*q) && q - digits <= 10) magnitude = magnitude * 10 + static_cast<std::uint64_t>(*q++ - '0');
    if (q == end || *q != ' ' || q == digits) return 0;
    const std::uint64_t limit = negative ? static_cast<std::uint64_t>(-(min + 1)) + 1 : static_cast<std::uint64_t>(max);
    const bool leading_zero = *digits == '0' && (q - digits > 1 || negative);
    if (leading_zero || magnitude > limit) return 0;
    return static_cast<std::size_t>(q + 1 - p);
}

#if defined(__SSE2__)
// whole_value_at for int values, with 16 bytes readable at p: the digits
// found at once with vector compares, the range checked only for ten.
std::size_t whole_int_value_at(const char* p) {
    const bool negative = *p == '-';
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i offset = _mm_sub_epi8(v, _mm_set1_epi8('0'));
    const __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(offset, _mm_set1_epi8(9)), offset);
    const unsigned digit_bits = static_cast<unsigned>(_mm_movemask_epi8(digit)) >> static_cast<unsigned>(negative);
    const auto length = static_cast<std::size_t>(std::countr_one(digit_bits));
    const char* const digits = p + negative;
    if (length == 0 || length > 10 || digits[length] != ' ') return 0;
    if (*digits == '0' && (length > 1 || negative)) return 0;
    if (length == 10 && *digits >= '2' && std::memcmp(digits, negative ? "2147483648" : "2147483647", 10) > 0) return 0;
    return static_cast<std::size_t>(negative) + length + 1;
}
#endif

}  // namespace

std::size_t RecordMatcher::feed_values(std::string_view bytes, std::size_t i) {
    // Whole values only, from a value's first byte: a value cut by the end
    // of the bytes, and anything unusual, is left to step().
    if (at_ != 0 && at_ != 3) return i;
    const LayoutField& f = layout[field_];
    const char* p = bytes.data() + i;
    const char* const end = bytes.data() + bytes.size();
    const char* const start = p;
#if defined(__SSE2__)
    static_assert(layout[9].kind == Field::values && layout[9].min == INT_MIN && layout[9].max == INT_MAX);
    while (end - p >= 16) {
        const std::size_t length = whole_int_value_at(p);
        if (length == 0) break;
        p += length;
    }
#endif
    while (p != end) {
        const std::size_t length = whole_value_at(p, end, f.min, f.max);
        if (length == 0) break;
        p += length;
    }
    if (p != start) {
        at_ = 3;  // After a value's space; the next value starts afresh.
        magnitude_ = 0;
        negative_ = false;
    }
    return static_cast<std::size_t>(p - bytes.data());
}

RecordMatch RecordMatcher::result() const {
    if (left_) return RecordMatch::other;
    return layout[field_].kind == Field::done ? RecordMatch::whole : RecordMatch::proper_prefix;
}

namespace record_layout {

std::string_view opening() { return layout[0].text; }

const std::array<bool, 256>& held_bytes() {
    static const std::array<bool, 256> held = [] {
        std::array<bool, 256> bytes{};
        for (const char ch : std::string_view("0123456789- ")) bytes[static_cast<unsigned char>(ch)] = true;
        for (const LayoutField& f : layout) {
            for (const char ch : f.text) bytes[static_cast<unsigned char>(ch)] = true;
        }
        return bytes;
    }();
    return held;
}

bool can_hold(char c) { return held_bytes()[static_cast<unsigned char>(c)]; }

// The layout ends with the values (each followed by a space), the closing
// text and the end.
static_assert(std::size(layout) >= 3 && layout[std::size(layout) - 3].kind == Field::values &&
              layout[std::size(layout) - 2].kind == Field::text && layout[std::size(layout) - 1].kind == Field::done);
constexpr std::string_view closing_text = layout[std::size(layout) - 2].text;

std::string_view closing() { return closing_text; }

std::size_t end_bytes() { return 2 + closing_text.size(); }

bool ends_a_record(std::string_view last) {
    return last.size() == end_bytes() && is_digit(last[0]) && last[1] == ' ' && last.substr(2) == closing_text;
}

bool could_be_a_line(std::string_view ahead) {
    if (ahead.empty() || ahead[0] == '\n') return true;
    auto fits = [&](std::string_view start) { return start.substr(0, ahead.size()) == ahead.substr(0, start.size()); };
    if (fits(opening())) return true;
    // Every other line begins inside a text, after one of its line feeds.
    for (const LayoutField& f : layout) {
        if (f.kind != Field::text) continue;
        for (std::size_t at = f.text.find('\n'); at != std::string_view::npos; at = f.text.find('\n', at + 1)) {
            const std::string_view start = f.text.substr(at + 1);
            if (!start.empty() && start[0] != '\n' && fits(start)) return true;
        }
    }
    return false;
}

}  // namespace record_layout

}  // namespace setsort

#include "setsort/formats/SetReader.h"

#include <climits>
#include <algorithm>
#include <cstring>
#include <string_view>
#include <ostream>

#include "setsort/formats/IntParse.h"
#include "setsort/formats/SetFormat.h"
#include "ParseAhead.h"

namespace setsort {

namespace {
// Tokens read only in part that are warned about one by one; past these, one
// count at the end of the input keeps a file of "1,2,3" lines from flooding
// standard error.
constexpr std::int64_t warned_partial_tokens = 10;

using set_format::is_token_delimiter;

// The first bytes of the token at the cursor (up to the next whitespace),
// as many as a message shows and one more to tell that there are more,
// consumed: the rest of a token that ends the read is never read, however
// long it runs.
std::string take_token(Cursor& c) {
    std::string token;
    for (int ch = c.peek(); ch != Cursor::end_of_input && !set_format::is_space(ch) && token.size() <= set_format::shown_token_bytes;
         ch = c.peek()) {
        token += static_cast<char>(ch);
        c.advance();
    }
    return token;
}

// The buffered bytes at the cursor up to the next whitespace, without
// consuming them (cut at the buffer's end).
std::string_view buffered_token(const Cursor& c) {
    const std::string_view buffered(c.data(), std::min(c.available(), set_format::shown_token_bytes + 1));
    std::size_t n = 0;
    while (n < buffered.size() && !set_format::is_space(static_cast<unsigned char>(buffered[n]))) ++n;
    return buffered.substr(0, n);
}
}  // namespace

SetReader::SetReader(ByteSource& source, std::string file_name, std::ostream& diagnostics, Options options)
    : cursor_(source, options.buffer_bytes),
      file_name_(std::move(file_name)),
      diagnostics_(diagnostics),
      prefix_(std::move(options.prefix)),
      pool_(options.pool),
      max_values_(std::max(options.max_values_per_set, 1)),
      source_(source),
      ahead_options_(std::move(options)) {}

SetReader::~SetReader() = default;

void SetReader::parse_ahead(std::unique_ptr<Dll>& values) {
    const std::int64_t at = cursor_.position();
    if (ahead_) {
        if (at < ahead_->begin()) return;
        const bool there = at == ahead_->begin();
        ParseAhead::Taken taken = ahead_->finish();
        ahead_.reset();
        if (!there || !taken.values || values->num_nodes > max_values_ - taken.values->num_nodes) return;
        values->splice_back(*taken.values);
        line_ += taken.lines;
        cursor_.seek(taken.end);
        return;
    }
    if (ahead_tried_ || !values || values->num_nodes < ahead_options_.min_values_before_parse_ahead ||
        threads_to_use(ahead_options_.threads) < 2) {
        return;
    }
    ahead_tried_ = true;
    const std::optional<std::int64_t> size = source_.size();
    if (!size || *size - at < ahead_options_.min_bytes_for_parse_ahead) return;
    ahead_ = ParseAhead::start(source_, at + (*size - at) / 2, *size, ahead_options_.threads,
                               ahead_options_.parse_ahead_chunk_bytes);
}

SetReader::Result SetReader::next(int& k, std::unique_ptr<Dll>& values) {
    const Result result = read_next(k, values);
    if (result != Result::set) report_partial_token_count();
    return result;
}

SetReader::Result SetReader::read_next(int& k, std::unique_ptr<Dll>& values) {
    values.reset();
    skip_byte_order_mark(cursor_);
    line_ += skip_spaces(cursor_);
    if (read_error_at_end()) return fail_read();
    if (cursor_.peek() == Cursor::end_of_input) return Result::end;
    const std::int64_t k_line = line_;
    const std::string k_text(buffered_token(cursor_));
    const std::int64_t k_start = cursor_.position();
    const ParsedInt parsed_k = read_int_literal(cursor_);
    if (read_error_at_end()) return fail_read();
    if (!parsed_k.ok) {
        const std::string token = take_token(cursor_);
        if (read_error_at_end()) return fail_read();
        return fail("error: expected the set's k (an integer), found \"" + set_format::shown_token(token) + "\"");
    }
    if (parsed_k.clamped) warn_clamped(parsed_k.value);
    k = parsed_k.value;
    warn_leading_zero(k_text, static_cast<std::size_t>(cursor_.position() - k_start), k);
    line_ += skip_spaces(cursor_);
    if (read_error_at_end()) return fail_read();
    if (cursor_.peek() == Cursor::end_of_input) {
        line_ = k_line;
        return fail("error: the input ends after k " + std::to_string(k) +
                    ", before the set's values");
    }
    // A parse ahead ends with the set, however the set ends.
    struct EndParseAhead {
        std::unique_ptr<ParseAhead>& ahead;
        ~EndParseAhead() { ahead.reset(); }
    } end_parse_ahead{ahead_};
    ahead_tried_ = false;
    for (;;) {
        parse_ahead(values);
        const std::optional<std::int64_t> tokens = read_values_line(values);
        if (!tokens) return Result::error;
        // A line without tokens ends the set, and so does the end of the
        // input, unless the line or the input was cut short by a failed read.
        if (!line_ended_ && read_error_at_end()) return fail_read();
        if (*tokens == 0) return Result::set;
        if (cursor_.peek() == Cursor::end_of_input) {
            return read_error_at_end() ? fail_read() : Result::set;
        }
    }
}

SetReader::Result SetReader::next_plain(std::unique_ptr<Dll>& values) {
    values.reset();
    skip_byte_order_mark(cursor_);
    Result result = Result::end;
    for (;;) {
        line_ += skip_spaces(cursor_);
        if (read_error_at_end()) {
            result = fail_read();
            break;
        }
        if (cursor_.peek() == Cursor::end_of_input) break;
        if (!read_values_line(values)) {
            result = Result::error;
            break;
        }
        if (!line_ended_ && read_error_at_end()) {
            result = fail_read();
            break;
        }
        result = Result::set;
    }
    report_partial_token_count();
    return result;
}

std::optional<std::int64_t> SetReader::read_values_line(std::unique_ptr<Dll>& values) {
    std::int64_t tokens = 0;
    line_ended_ = false;
    for (int c = cursor_.peek(); c != Cursor::end_of_input; c = cursor_.peek()) {
        const FastLine fast = read_buffered_tokens(values, tokens);
        if (fast == FastLine::ended) return tokens;
        if (fast == FastLine::failed) return std::nullopt;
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
            return std::nullopt;
        }
        if (v.clamped) warn_clamped(v.value);
        if (!append(values, v.value)) return std::nullopt;
        ++tokens;
    }
    return tokens;
}

namespace {
// Bytes that must follow a token's start in the buffer for the fast path
// to read it: a token that may run on past them (or a rare byte) is left to
// the byte-at-a-time path.
constexpr std::ptrdiff_t fast_token_bytes = 24;
static_assert(fast_token_bytes >= 1 + int_parse::digit_window, "room for a sign and a digit window");
// Digits that short_decimal_magnitude converts at once: any int's.
constexpr std::ptrdiff_t max_short_digits = 10;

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
        if (!is_digit(*t) && set_format::is_inline_space(c)) break;
        // The digits, 16 bytes at a time; fast_token_bytes leave room for them.
        const char* const digits = t;
        const int count = int_parse::leading_digits(t);
        t += count;
        if (count == int_parse::digit_window - 1) {
            while (t < end - 1 && is_digit(*t)) ++t;
        }
        const bool read_whole = t != digits;
        // The rest of the token, up to a delimiter or the line's end: none,
        // almost always.
        const char* const rest = t;
        while (t < end - 1 && !is_token_delimiter(*t) && set_format::line_end_length(*t, t[1]) == 0) ++t;
        if (t >= end - 1) break;  // The token may run on past the buffer.
        const ParsedInt v = rest - digits <= max_short_digits
                                ? int_parse::finish(int_parse::short_decimal_magnitude(digits, count), negative)
                                : int_parse::decimal_value(digits, rest, negative);
        if (v.clamped) warn_clamped(v.value);
        if (!read_whole || t != rest) warn_partial(std::string_view(p, static_cast<std::size_t>(t - p)), v.value);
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
    } else if (values->num_nodes == max_values_) {
        fail("error: the set holds more values than can be sorted at once");
        return false;
    } else {
        values->Insert_End(v);
    }
    return true;
}

ParsedInt SetReader::read_value_token() {
    std::string text;  // The token as written, up to what a message shows.
    const auto take = [&] {
        if (text.size() <= set_format::shown_token_bytes) text += static_cast<char>(cursor_.peek());
        cursor_.advance();
    };
    // atoi first skips leading whitespace; inside a token only vertical tab,
    // form feed and a carriage return not ending the line can occur.
    for (int c = cursor_.peek(); set_format::is_inline_space(c) && line_end_at(cursor_) == 0; c = cursor_.peek()) {
        take();
    }
    const int sign = int_parse::sign_at(cursor_);
    const bool has_digit = is_digit(static_cast<char>(cursor_.peek_at(sign != 0 ? 1 : 0)));
    if (sign != 0 && has_digit) take();
    std::int64_t magnitude = 0;
    for (int c = cursor_.peek(); has_digit && c >= '0' && c <= '9'; c = cursor_.peek()) {
        magnitude = int_parse::append_digit(magnitude, 10, c - '0');
        take();
    }
    bool rest = false;
    for (int c = cursor_.peek(); c != Cursor::end_of_input && !is_token_delimiter(c) && line_end_at(cursor_) == 0;
         c = cursor_.peek()) {
        take();
        rest = true;
    }
    const ParsedInt v = has_digit ? int_parse::finish(magnitude, sign < 0) : ParsedInt{true, false, 0};
    if ((!has_digit || rest) && !read_error_at_end()) warn_partial(text, v.value);
    return v;
}

void SetReader::warn_partial(std::string_view token, int value) {
    if (++partial_tokens_ > warned_partial_tokens) return;
    diagnostics_ << prefix_ << file_name_ << ':' << line_ << ": warning: '" << set_format::shown_token(token) << "' read as "
                 << value << '\n';
}

void SetReader::warn_leading_zero(std::string_view token, std::size_t k_bytes, int k) {
    const std::size_t at = !token.empty() && (token[0] == '-' || token[0] == '+') ? 1 : 0;
    if (token.size() < at + 2 || token[at] != '0' || !is_digit(token[at + 1])) return;
    diagnostics_ << prefix_ << file_name_ << ':' << line_ << ": warning: k '" << set_format::shown_token(token)
                 << "' has a leading zero and is read as octal: k = " << k;
    if (k_bytes < token.size()) diagnostics_ << ", and '" << set_format::shown_token(token.substr(k_bytes)) << "' begins the values";
    diagnostics_ << '\n';
}

void SetReader::report_partial_token_count() {
    if (partial_tokens_ <= warned_partial_tokens || partial_count_reported_) return;
    partial_count_reported_ = true;
    diagnostics_ << prefix_ << file_name_ << ": warning: " << partial_tokens_ - warned_partial_tokens
                 << " more tokens were read only in part (" << partial_tokens_ << " in all)\n";
}

void SetReader::warn_clamped(int value) {
    diagnostics_ << prefix_ << file_name_ << ':' << line_
                 << ": warning: number outside the int range, read as " << value << '\n';
}

SetReader::Result SetReader::fail(const std::string& message) {
    error_ = prefix_ + file_name_ + ':' + std::to_string(line_) + ": " + message + '\n';
    return Result::error;
}

SetReader::Result SetReader::fail_read() {
    error_ = prefix_ + file_name_ + ": cannot read: " + std::strerror(cursor_.read_errno()) + '\n';
    return Result::error;
}

}  // namespace setsort

#include "setscanner/Scanner.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>

#include "setsort/cli/CommandLine.h"
#include "setsort/formats/IntParse.h"
#include "setsort/formats/SetFormat.h"

namespace setsort {

namespace {

// Output collected before it is handed to the stream in large pieces.
class OutBuffer {
public:
    explicit OutBuffer(std::ostream& out) : out_(out), text_(new char[capacity]) {}
    ~OutBuffer() { flush(); }
    OutBuffer(const OutBuffer&) = delete;
    OutBuffer& operator=(const OutBuffer&) = delete;

    // Appends a short text (at most short_text_bytes) with a few fixed-size
    // moves instead of a call.
    void short_text(const char* s, std::size_t n) {
        if (capacity - used_ < short_text_bytes) flush();
        char* at = text_.get() + used_;
        if (n >= 8) {
            std::memcpy(at, s, 8);
            std::memcpy(at + n - 8, s + n - 8, 8);
        } else if (n >= 4) {
            std::memcpy(at, s, 4);
            std::memcpy(at + n - 4, s + n - 4, 4);
        } else {
            for (std::size_t i = 0; i < n; ++i) at[i] = s[i];
        }
        used_ += n;
    }
    static constexpr std::size_t short_text_bytes = 16;

    void text(std::string_view s) {
        if (s.size() > capacity - used_) {
            flush();
            if (s.size() > capacity) {
                out_.write(s.data(), static_cast<std::streamsize>(s.size()));
                return;
            }
        }
        std::memcpy(text_.get() + used_, s.data(), s.size());
        used_ += s.size();
    }
    // Integral types only; 32-bit values format faster than 64-bit ones.
    template <class Int>
    void number(Int v) {
        if (capacity - used_ < max_number_bytes) flush();
        char* at = text_.get() + used_;
        used_ += static_cast<std::size_t>(std::to_chars(at, at + max_number_bytes, v).ptr - at);
    }
    void flush() {
        out_.write(text_.get(), static_cast<std::streamsize>(used_));
        used_ = 0;
    }

private:
    // Bytes gathered before each write to the stream.
    static constexpr std::size_t capacity = std::size_t{1} << 16;
    // The widest 64-bit number with its sign.
    static constexpr std::size_t max_number_bytes = 20;
    std::ostream& out_;
    std::unique_ptr<char[]> text_;
    std::size_t used_ = 0;
};

// The bytes of a first token held in memory; a longer one is echoed from
// the file by seeking back to it, so that memory does not grow with it.
constexpr std::size_t max_held_token_bytes = std::size_t{1} << 16;

// One line as the walk sees it.
struct Line {
    std::int64_t start = 0;   // Where the line starts in the source.
    std::int64_t length = 0;  // Bytes, without its line end.
    std::int64_t tokens = 0;  // Tokens separated by spaces and tabs.
    enum class First { not_started, inside, done } first = First::not_started;
    std::int64_t token_start = 0;   // Where the first token starts, once started.
    std::int64_t token_length = 0;  // Its bytes so far.
    std::string first_token;        // Its bytes, while they fit max_held_token_bytes.
    bool token_held() const { return token_length == static_cast<std::int64_t>(first_token.size()); }
    bool after_delimiter = true;    // The last byte described was a delimiter (or none was).
};

// Adds the bytes of one stretch of a line, found at offset in the source, to
// line: its length, its token count (a token starts at every byte that is no
// delimiter and follows one or the line's start) and its first token (ended
// by a space, a tab or the line's end).
void describe_stretch(const char* begin, std::size_t size, std::int64_t offset, Line& line) {
    using set_format::is_token_delimiter;
    if (size == 0) return;
    const auto* bytes = reinterpret_cast<const unsigned char*>(begin);
    // Each byte is tested on its own, so that this loop vectorises.
    std::size_t starts = (line.after_delimiter && !is_token_delimiter(bytes[0])) ? 1 : 0;
    for (std::size_t i = 1; i < size; ++i) {
        const unsigned starts_here = is_token_delimiter(bytes[i]) ? 0U : 1U;
        const unsigned follows_delimiter = is_token_delimiter(bytes[i - 1]) ? 1U : 0U;
        starts += starts_here & follows_delimiter;
    }
    std::size_t i = 0;
    if (line.first == Line::First::not_started) {
        while (i < size && is_token_delimiter(bytes[i])) ++i;
        if (i < size) {
            line.first = Line::First::inside;
            line.token_start = offset + static_cast<std::int64_t>(i);
        }
    }
    if (line.first == Line::First::inside) {
        const std::size_t from = i;
        while (i < size && !is_token_delimiter(bytes[i])) ++i;
        if (line.token_held() && line.first_token.size() + (i - from) <= max_held_token_bytes) {
            line.first_token.append(begin + from, i - from);
        }
        line.token_length += static_cast<std::int64_t>(i - from);
        if (i < size) line.first = Line::First::done;
    }
    line.tokens += static_cast<std::int64_t>(starts);
    line.length += static_cast<std::int64_t>(size);
    line.after_delimiter = is_token_delimiter(bytes[size - 1]);
}

// Reads one line through its line end (LF, or CR LF; the CR is not part of
// the line) or the end of the input, a buffer at a time, holding none of it.
Line read_line(Cursor& c) {
    Line line;
    line.start = c.position();
    for (;;) {
        if (c.peek() == Cursor::end_of_input) return line;
        const char* const begin = c.data();
        const std::size_t available = c.available();
        const auto* lf = static_cast<const char*>(std::memchr(begin, '\n', available));
        if (lf != nullptr) {
            const auto before = static_cast<std::size_t>(lf - begin);
            const std::size_t text = set_format::text_length(std::string_view(begin, before));
            describe_stretch(begin, text, c.position(), line);
            c.skip(before + 1);
            return line;
        }
        // No line end buffered: describe all but a last byte that may begin a
        // line end which the next bytes complete (a CR before an LF).
        const bool may_end_line = set_format::line_end_length(begin[available - 1], '\n') != 0;
        std::size_t stretch = available;
        if (may_end_line && available > 1) --stretch;
        if (may_end_line && available == 1 && c.peek_at(1) != Cursor::end_of_input) continue;
        describe_stretch(begin, stretch, c.position(), line);
        c.skip(stretch);
    }
}

// Echoes the line's first token: from memory when it is held, else from the
// source, to which the cursor then returns.
bool echo_first_token(Cursor& c, const Line& line, OutBuffer& out) {
    if (line.token_held()) {
        out.text(line.first_token);
        return true;
    }
    const std::int64_t resume = c.position();
    if (!c.seek(line.token_start)) return false;
    for (std::int64_t left = line.token_length; left > 0;) {
        if (c.peek() == Cursor::end_of_input) return false;
        const auto n = static_cast<std::size_t>(std::min<std::int64_t>(left, static_cast<std::int64_t>(c.available())));
        out.text(std::string_view(c.data(), n));
        c.skip(n);
        left -= static_cast<std::int64_t>(n);
    }
    return c.seek(resume);
}

// Skips whitespace up to limit; false when it reaches limit (or the input's
// end) before a byte that is no whitespace.
bool skip_spaces_before(Cursor& c, std::int64_t limit) {
    for (;;) {
        if (c.position() >= limit) return false;
        const int ch = c.peek();
        if (ch == Cursor::end_of_input) return false;
        if (!set_format::is_space(ch)) return true;
        c.advance();
    }
}

// Decimal digits that any int can be written with, whatever their value.
constexpr std::ptrdiff_t always_int_digits = 9;
// The most decimal digits of an int.
constexpr std::ptrdiff_t int_digits = 10;

// Bytes that must follow a number's first digit in the buffer for the
// fast path to take it: room for the widest int and a byte after it.
constexpr std::ptrdiff_t number_window = int_parse::digit_window;

using int_parse::leading_digits;

// The eight bytes at p as a number whose order is theirs as text.
inline std::uint64_t big_endian(const char* p) {
    std::uint64_t v = 0;
    std::memcpy(&v, p, 8);
    return __builtin_bswap64(v);
}

// True when ten digits, with the given sign, lie inside the int range:
// compared as text with "2147483647", or "2147483648" when negative. Only
// decides whether a number is echoed as written, without converting it;
// one that is not goes through int_parse::decimal_value.
inline bool ten_digits_fit(const char* digits, bool negative) {
    static constexpr char limit[] = "21474836";
    const std::uint64_t head = big_endian(digits);
    const std::uint64_t head_limit = big_endian(limit);
    const int tail = (digits[8] - '0') * 10 + (digits[9] - '0');
    return (head < head_limit) | ((head == head_limit) & (tail <= (negative ? 48 : 47)));
}

// Echoes the decimal numbers that lie wholly in the buffer, starting before
// limit, each after the whitespace before it, as read_decimal and the
// decimal form of the value would: copied as they stand when they are
// already in that form (no '+', no leading zero, no "-0", inside the int
// range), else parsed (clamped to the int range) and printed. Stops after
// `wanted` numbers, at a token that is no number, at limit, or where a
// number or the whitespace may run on past the buffered bytes.
struct Echoed {
    std::int64_t numbers = 0;  // How many it echoed.
    bool stopped = false;      // It stopped at a token that is no number.
};
Echoed echo_buffered_numbers(Cursor& c, std::int64_t limit, std::int64_t wanted, OutBuffer& out) {
    const char* const begin = c.data();
    const std::int64_t room = std::min<std::int64_t>(static_cast<std::int64_t>(c.available()),
                                                     limit - c.position());
    const char* const end = begin + std::max<std::int64_t>(room, 0);
    // Whole numbers are taken only this far, so that number_window bytes
    // can be read after any first digit (nowhere, when fewer are buffered:
    // the end is kept inside the buffer).
    const std::size_t fast_room = c.available() >= number_window ? c.available() - number_window : 0;
    const char* const fast_end = begin + fast_room;
    const char* at = begin;
    const char* consumed = begin;
    std::int64_t echoed = 0;
    while (echoed < wanted) {
        while (at < end && set_format::is_space(static_cast<unsigned char>(*at))) ++at;
        if (at >= end || at + 1 > fast_end) break;
        const char* const number = at;
        const bool negative = *at == '-';
        if (*at == '+' || *at == '-') ++at;
        if (*at < '0' || *at > '9') {
            c.skip(static_cast<std::size_t>(number - begin));
            return {echoed, true};
        }
        const char* const digits = at;
        const int count = leading_digits(digits);
        at = digits + count;
        if (count == number_window - 1) {  // A long number: go through all of it.
            while (at < fast_end && *at >= '0' && *at <= '9') ++at;
            if (at >= fast_end) break;
        }
        const std::ptrdiff_t length = at - digits;
        // Worked out without branches: the lengths of random numbers do not
        // follow a pattern that branches could predict.
        const bool no_leading_zero = (*digits != '0') | ((length == 1) & !negative);
        const bool in_range = (length <= always_int_digits) | ((length == int_digits) & ten_digits_fit(digits, negative));
        const bool printed_form = (*number != '+') & no_leading_zero & in_range;
        if (printed_form) {
            out.short_text(number, static_cast<std::size_t>(at - number));
        } else {
            out.number(int_parse::decimal_value(digits, at, negative).value);
        }
        ++echoed;
        consumed = at;
    }
    c.skip(static_cast<std::size_t>(consumed - begin));
    return {echoed, false};
}

// Skips whitespace, then reads one decimal number that starts before limit
// and echoes it, byte by byte; false when there is none.
bool echo_next_decimal(Cursor& c, std::int64_t limit, OutBuffer& out) {
    if (!skip_spaces_before(c, limit)) return false;
    const ParsedInt v = read_decimal(c);
    if (c.read_failed()) return false;  // The number may have been cut short.
    if (v.ok) out.number(v.value);
    return v.ok;
}

// Echoes up to `wanted` numbers of the block, ending before limit: as many
// as the buffer holds at a time, the rest one by one. Stops at a token that
// is no number. False when a read fails.
bool echo_numbers(Cursor& c, std::int64_t limit, std::int64_t wanted, OutBuffer& out) {
    while (wanted > 0) {
        const Echoed echoed = echo_buffered_numbers(c, limit, wanted, out);
        wanted -= echoed.numbers;
        if (echoed.stopped || wanted == 0) break;
        if (!echo_next_decimal(c, limit, out)) break;
        --wanted;
    }
    return !c.read_failed();
}

// Reads the block from start back as k and tokens - 1 further numbers,
// echoing them, reading no number that starts at or after limit (the end of
// the block's last line). Leaves the cursor at resume. False when a seek or
// read fails.
bool read_back(Cursor& c, std::int64_t start, std::int64_t limit, std::int64_t resume,
               std::int64_t tokens, OutBuffer& out) {
    if (!c.seek(start)) return false;
    ParsedInt k;
    if (skip_spaces_before(c, limit)) k = read_int_literal(c);
    if (c.read_failed()) return false;  // The k may have been cut short.
    out.text("reading in k:  ");
    if (k.ok) out.number(k.value);
    out.text("\n");
    if (k.ok && !echo_numbers(c, limit, tokens - 1, out)) return false;
    return c.seek(resume);
}

}  // namespace

WalkStats walk_blocks(ByteSource& source, std::ostream& out, std::size_t buffer_bytes) {
    WalkStats stats;
    if (const int error = source.seek(0); error != 0) {
        stats.error = error;
        return stats;
    }
    Cursor cursor(source, buffer_bytes);
    OutBuffer buffer(out);
    std::int64_t past = skip_byte_order_mark(cursor);
    std::int64_t tokens = 0;
    // A failure with no errno is the input's end where bytes had been.
    auto fail = [&](int error) {
        stats.error = error;
        stats.ended_early = error == 0;
        return stats;
    };
    // Until the input ends, however large the source says it is: files such
    // as /proc's say 0 and hold bytes.
    for (;;) {
        const bool input_ended = cursor.peek() == Cursor::end_of_input;
        if (cursor.read_failed()) return fail(cursor.read_errno());
        if (input_ended && tokens == 0) break;
        const Line line = read_line(cursor);
        if (cursor.read_failed()) return fail(cursor.read_errno());
        buffer.number(line.length);
        buffer.text("\n");
        ++stats.lines;
        if (line.length != 0) {
            if (!echo_first_token(cursor, line, buffer)) {
                return fail(cursor.read_errno());
            }
            buffer.text("\n");
            tokens += line.tokens;
        } else if (tokens != 0) {
            const std::int64_t present = cursor.position();
            if (!read_back(cursor, past, line.start, present, tokens, buffer)) {
                return fail(cursor.read_errno());
            }
            ++stats.blocks;
            past = present;
            tokens = 0;
            if (input_ended) break;
        }
    }
    return stats;
}

namespace {

const command_line::Program program{
    "setscanner",
    "usage: setscanner [OPTIONS] FILE\n"
    "Walks FILE block by block (a block is a run of non-empty lines ended by an\n"
    "empty line) and prints the length of every line, the first token of every\n"
    "non-empty line, and for every block its k and numbers, read back from the\n"
    "block's start.\n"
    "\n"
    "  -h, --help    show this text\n"
    "  --version     show the version\n"
    "\n"
    "Exit status: 0 done, 1 FILE cannot be opened or read or the console not\n"
    "written, 2 a usage error.\n"
    "Environment: SETSORT_SORT_PATH (avx512, avx2, plain or literal) names the\n"
    "sort kernel that --version reports; the walk sorts nothing.\n"};

// The file operand of a command line that runs, or a usage error.
command_line::Parsed check_operands(const command_line::Parsed& parsed) {
    if (parsed.operands.empty()) return command_line::usage_error("no FILE given");
    if (parsed.operands.size() > 1) {
        return command_line::usage_error("unexpected operand '" + parsed.operands[1] + "'");
    }
    return parsed;
}

}  // namespace

int scan_source(ByteSource& source, const std::string& name, std::ostream& out, std::ostream& err,
                std::size_t buffer_bytes) {
    const WalkStats stats = walk_blocks(source, out, buffer_bytes);
    if (stats.error == 0 && !stats.ended_early) return command_line::exit_ok;
    out << std::flush;
    if (stats.ended_early) {
        err << "setscanner: " << name << ": the file ended before the walk did (it shrank while it was walked)\n";
    } else {
        err << "setscanner: " << name << ": cannot read: " << std::strerror(stats.error) << '\n';
    }
    return command_line::exit_failed;
}

int run_setscanner(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    command_line::Parsed parsed = command_line::parse(program, {}, args);
    if (parsed.action == command_line::Parsed::Action::run) parsed = check_operands(parsed);
    if (parsed.action != command_line::Parsed::Action::run) {
        return command_line::finish(program, parsed, out, err);
    }
    out << command_line::banner;
    const std::string& path = parsed.operands[0];
    int status = command_line::exit_ok;
    const Opened<FdSource> opened = FdSource::open(path);
    const std::unique_ptr<FdSource>& input = opened.file;
    const int reason = input ? input->check_seekable() : opened.error;
    if (reason != 0) {
        out << path << " could not be opened\n" << std::flush;
        err << "setscanner: cannot open " << path << ": " << std::strerror(reason) << '\n';
        status = command_line::exit_failed;
    } else {
        status = scan_source(*input, path, out, err);
    }
    return command_line::flush_output(program, out, err, status);
}

}  // namespace setsort

#include "Scanner.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>

#include "CommandLine.h"
#include "IntParse.h"
#include "SetFormat.h"

namespace {

// Output collected before it is handed to the stream in large pieces.
class OutBuffer {
public:
    explicit OutBuffer(std::ostream& out) : out_(out), text_(new char[capacity]) {}
    ~OutBuffer() { flush(); }
    OutBuffer(const OutBuffer&) = delete;
    OutBuffer& operator=(const OutBuffer&) = delete;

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

// One line as the walk sees it.
struct Line {
    std::int64_t length = 0;  // Bytes, without its line end.
    std::int64_t tokens = 0;  // Tokens separated by spaces and tabs.
    std::string first_token;
};

bool is_token_delimiter(int c) { return c == ' ' || c == '\t'; }

// Fills line from the bytes of one line, without its line end.
void describe_line(const char* begin, std::size_t length, Line& line) {
    line.length = static_cast<std::int64_t>(length);
    if (length == 0) return;
    // A token starts at every byte that is no delimiter and follows one (or
    // the line's start). Each byte is tested on its own, so this vectorises.
    const auto* bytes = reinterpret_cast<const unsigned char*>(begin);
    std::size_t starts = !is_token_delimiter(bytes[0]);
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned starts_here = is_token_delimiter(bytes[i]) ? 0U : 1U;
        const unsigned after_delimiter = is_token_delimiter(bytes[i - 1]) ? 1U : 0U;
        starts += starts_here & after_delimiter;
    }
    line.tokens = static_cast<std::int64_t>(starts);
    if (starts == 0) return;
    std::size_t start = 0;
    while (is_token_delimiter(static_cast<unsigned char>(begin[start]))) ++start;
    std::size_t end = start;
    while (end < length && !is_token_delimiter(static_cast<unsigned char>(begin[end]))) ++end;
    line.first_token.assign(begin + start, end - start);
}

// Reads one line whose line end is already buffered; false, consuming
// nothing, when it is not.
bool read_buffered_line(Cursor& c, Line& line) {
    const char* begin = c.data();
    const auto* end = static_cast<const char*>(std::memchr(begin, '\n', c.available()));
    if (end == nullptr) return false;
    std::size_t length = static_cast<std::size_t>(end - begin);
    if (length > 0 && begin[length - 1] == '\r') --length;
    describe_line(begin, length, line);
    c.skip(static_cast<std::size_t>(end - begin) + 1);
    return true;
}

// Reads one line through its line end (LF, or CR LF; the CR is not part of
// the line) or the end of the input.
Line read_line(Cursor& c) {
    Line line;
    if (c.peek() != Cursor::end_of_input && read_buffered_line(c, line)) return line;
    // The line runs past the buffered bytes: gather it, then describe it.
    std::string text;
    for (int ch = c.peek(); ch != Cursor::end_of_input; ch = c.peek()) {
        if (ch == '\n' || (ch == '\r' && c.peek_at(1) == '\n')) {
            if (ch == '\r') c.advance();
            c.advance();
            break;
        }
        c.advance();
        text += static_cast<char>(ch);
    }
    describe_line(text.data(), text.size(), line);
    return line;
}

// Decimal digits that any int can be written with, whatever their value.
constexpr std::ptrdiff_t always_int_digits = 9;

// Skips whitespace and echoes a decimal number wholly inside the buffer, as
// skip_spaces, read_decimal and the decimal form of the value would. A number
// already in that form (no '+', no leading zero, no "-0", at most nine
// digits) is copied as it stands. Sets `read` to whether there was a number.
// False, consuming nothing, when the whitespace or the number may run on
// past the buffered bytes.
bool echo_buffered_decimal(Cursor& c, OutBuffer& out, bool& read) {
    const char* const begin = c.data();
    const char* const end = begin + c.available();
    const char* at = begin;
    while (at != end && set_format::is_space(static_cast<unsigned char>(*at))) ++at;
    const char* const number = at;
    if (at != end && (*at == '+' || *at == '-')) ++at;
    if (at == end) return false;
    read = *at >= '0' && *at <= '9';
    if (!read) {
        c.skip(static_cast<std::size_t>(number - begin));
        return true;
    }
    const char* const digits = at;
    while (at != end && *at >= '0' && *at <= '9') ++at;
    if (at == end) return false;
    const std::ptrdiff_t count = at - digits;
    const bool canonical = *number != '+' && count <= always_int_digits &&
                           (*digits != '0' || (count == 1 && number == digits));
    if (canonical) {
        out.text(std::string_view(number, static_cast<std::size_t>(at - number)));
    } else {
        std::int64_t magnitude = 0;
        for (const char* d = digits; d != at; ++d) {
            magnitude = int_parse::append_digit(magnitude, 10, *d - '0');
        }
        out.number(int_parse::finish(magnitude, *number == '-').value);
    }
    c.skip(static_cast<std::size_t>(at - begin));
    return true;
}

// Skips whitespace, reads a decimal number and echoes it; false when there
// is no number.
bool echo_next_decimal(Cursor& c, OutBuffer& out) {
    bool read = false;
    if (echo_buffered_decimal(c, out, read)) return read;
    skip_spaces(c);
    const ParsedInt v = read_decimal(c);
    if (v.ok) out.number(v.value);
    return v.ok;
}

// Reads the block starting at `start` back as k and tokens - 1 further
// numbers, echoing them; leaves the cursor at `resume`.
void read_back(Cursor& c, std::int64_t start, std::int64_t resume, std::int64_t tokens,
               OutBuffer& out) {
    c.seek(start);
    skip_spaces(c);
    const ParsedInt k = read_int_literal(c);
    out.text("reading in k:  ");
    if (k.ok) out.number(k.value);
    out.text("\n");
    for (std::int64_t i = 1; k.ok && i < tokens && echo_next_decimal(c, out); ++i) {
    }
    c.seek(resume);
}

}  // namespace

WalkStats walk_blocks(ByteSource& source, std::ostream& out, std::size_t buffer_bytes) {
    WalkStats stats;
    const std::int64_t finish = source.size();
    if (!source.seek(0)) return stats;
    Cursor cursor(source, buffer_bytes);
    OutBuffer buffer(out);
    std::int64_t past = 0;
    std::int64_t tokens = 0;
    while (past != finish) {
        const bool input_ended = cursor.peek() == Cursor::end_of_input;
        if (input_ended && tokens == 0) break;
        const Line line = read_line(cursor);
        buffer.number(line.length);
        buffer.text("\n");
        ++stats.lines;
        if (line.length != 0) {
            buffer.text(line.first_token);
            buffer.text("\n");
            tokens += line.tokens;
        } else if (tokens != 0) {
            const std::int64_t present = cursor.position();
            read_back(cursor, past, present, tokens, buffer);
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
    "written, 2 a usage error.\n"};

// The file operand of a command line that runs, or a usage error.
command_line::Parsed check_operands(const command_line::Parsed& parsed) {
    if (parsed.operands.empty()) return command_line::usage_error("no FILE given");
    if (parsed.operands.size() > 1) {
        return command_line::usage_error("unexpected operand '" + parsed.operands[1] + "'");
    }
    return parsed;
}

}  // namespace

int run_setscanner(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    command_line::Parsed parsed = command_line::parse(program, {}, args);
    if (parsed.action == command_line::Parsed::Action::run) parsed = check_operands(parsed);
    if (parsed.action != command_line::Parsed::Action::run) {
        return command_line::finish(program, parsed, out, err);
    }
    out << set_format::banner;
    const std::string& path = parsed.operands[0];
    int status = scanner_ok;
    const std::unique_ptr<FdSource> input = FdSource::open(path);
    if (!input || input->size() < 0) {
        const int reason = errno;
        out << path << " could not be opened\n" << std::flush;
        err << "setscanner: cannot open " << path << ": " << std::strerror(reason) << '\n';
        status = scanner_failed;
    } else {
        walk_blocks(*input, out);
    }
    out << std::flush;
    if (!out) {
        err << "setscanner: cannot write to standard output\n";
        status = scanner_failed;
    }
    return status;
}

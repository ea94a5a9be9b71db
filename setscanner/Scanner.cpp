#include "Scanner.h"

#include <charconv>
#include <ostream>
#include <string>

#include "IntParse.h"

namespace {

// Output collected before it is handed to the stream in large pieces.
class OutBuffer {
public:
    explicit OutBuffer(std::ostream& out) : out_(out) {}
    ~OutBuffer() { flush(); }
    OutBuffer(const OutBuffer&) = delete;
    OutBuffer& operator=(const OutBuffer&) = delete;

    void text(std::string_view s) {
        text_ += s;
        if (text_.size() >= flush_bytes) flush();
    }
    void number(std::int64_t v) {
        char digits[24];
        const auto res = std::to_chars(digits, digits + sizeof digits, v);
        text(std::string_view(digits, static_cast<std::size_t>(res.ptr - digits)));
    }
    void flush() {
        out_.write(text_.data(), static_cast<std::streamsize>(text_.size()));
        text_.clear();
    }

private:
    // Bytes gathered before each write to the stream.
    static constexpr std::size_t flush_bytes = std::size_t{1} << 16;
    std::ostream& out_;
    std::string text_;
};

// One line as the walk sees it.
struct Line {
    std::int64_t length = 0;  // Bytes, without its line end.
    std::int64_t tokens = 0;  // Tokens separated by spaces and tabs.
    std::string first_token;
};

bool is_token_delimiter(int c) { return c == ' ' || c == '\t'; }

// Reads one line through its line end (LF, or CR LF; the CR is not part of
// the line) or the end of the input.
Line read_line(Cursor& c) {
    Line line;
    bool in_token = false;
    for (int ch = c.peek(); ch != Cursor::end_of_input; ch = c.peek()) {
        if (ch == '\n' || (ch == '\r' && c.peek_at(1) == '\n')) {
            if (ch == '\r') c.advance();
            c.advance();
            break;
        }
        c.advance();
        ++line.length;
        if (is_token_delimiter(ch)) {
            in_token = false;
            continue;
        }
        if (!in_token) ++line.tokens;
        in_token = true;
        if (line.tokens == 1) line.first_token += static_cast<char>(ch);
    }
    return line;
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
    for (std::int64_t i = 1; k.ok && i < tokens; ++i) {
        skip_spaces(c);
        const ParsedInt v = read_decimal(c);
        if (!v.ok) break;
        out.number(v.value);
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

int run_setscanner(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    if (argc < 2) {
        err << "usage: setscanner FILE\n";
        return scanner_usage;
    }
    out << "Tarvolin - Quendry\n\n";
    const std::string path = argv[1];
    const std::unique_ptr<FdSource> input = FdSource::open(path);
    int status = scanner_ok;
    if (!input || input->size() < 0) {
        out << path << " could not be opened\n" << std::flush;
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

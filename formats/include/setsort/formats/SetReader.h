#pragma once

// The reader of a set file: one set at a time, its k and values, with its
// warnings and its errors worded with the file and line.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "setsort/formats/IntParse.h"
#include "setsort/io/ByteSource.h"
#include "setsort/sort/Dll.h"
#include "setsort/base/Threads.h"

namespace setsort {

class ParseAhead;

// Reads sets, one at a time, from a set file: a threshold k written as an
// integer literal, then value lines of tokens separated by spaces and tabs,
// ended by a line without tokens or by the end of the input. Warnings go to
// diagnostics as they arise, and the error that ends a read is kept as its
// message, both as "PREFIXFILE:LINE: ...\n", where PREFIX is the options'
// prefix.
class SetReader {
public:
    enum class Result { set, end, error };

    // How a reader reads; the defaults are what the programs use but the
    // prefix and the pool, which they set. Tests make the buffer small and
    // the largest set smaller.
    struct Options {
        // Bytes read at a time (small ones exercise the buffer boundaries).
        std::size_t buffer_bytes = Cursor::default_buffer_bytes;
        // What messages begin with: empty, or a program's "name: ".
        std::string prefix;
        // Where the lists take their blocks from, when set.
        BlockPool* pool = nullptr;
        // The most values a set may hold (at least 1): INT_MAX, which the
        // sort's int indexes allow; a test seam lowers it, so that the
        // error for a set too large is reached without 2^31 values.
        int max_values_per_set = INT_MAX;
        // The threads a large set's values may be parsed on: with more
        // than one, once a set holds min_values_before_parse_ahead values
        // and a source that reads at offsets has at least
        // min_bytes_for_parse_ahead left, the second half of what is left
        // is parsed on a thread of its own (see ParseAhead); the sets,
        // warnings and errors are the same as on one.
        ThreadPolicy threads;
        // Values of a set read before its rest is parsed on two threads
        // (bench/README.md, "The parse on the second core").
        int min_values_before_parse_ahead = 1 << 20;
        std::int64_t min_bytes_for_parse_ahead = std::int64_t{16} << 20;
        // Bytes the parse ahead reads at a time, and the longest line it
        // takes; a test seam lowers it, so that small texts reach the lines
        // cut by a chunk's end.
        std::size_t parse_ahead_chunk_bytes = std::size_t{4} << 20;
    };

    // Reads source, named file_name in messages.
    SetReader(ByteSource& source, std::string file_name, std::ostream& diagnostics, Options options);
    SetReader(ByteSource& source, std::string file_name, std::ostream& diagnostics)
        : SetReader(source, std::move(file_name), diagnostics, Options{}) {}
    ~SetReader();
    SetReader(const SetReader&) = delete;
    SetReader& operator=(const SetReader&) = delete;

    // Reads the next set into k and a fresh list of its values (input order).
    // Returns end when only whitespace remains, and error (then error() says
    // what went wrong) when a k is malformed, the input ends right after a k, a set would
    // hold more than INT_MAX values, or the source cannot be read (then the
    // message is "FILE: cannot read: REASON", wherever the read failed, and
    // no set is yielded from the bytes before it). Running out of memory
    // throws std::bad_alloc, with values holding the set's values so far.
    // A token that atoi reads only in part ("5,2", "1.5") or not at all
    // ("abc") gets a warning, "FILE:LINE: warning: '5,2' read as 5", for the
    // first ten of the input; when the input ends, one more line counts the
    // rest. A k with a leading zero, which reads as octal, gets a warning too.
    // A UTF-8 byte order mark at the very start of the input is skipped.
    Result next(int& k, std::unique_ptr<Dll>& values);

    // Reads the whole input as the values of one set, in input order: its
    // tokens, across every line (empty ones included), with no k. The tokens
    // are read and warned about as next reads values. Returns set, end when
    // the input holds no token, or error (a set too large, or a read that
    // fails).
    Result next_plain(std::unique_ptr<Dll>& values);

    // After next returned error: the message that says why, one line with
    // its line end.
    const std::string& error() const { return error_; }

private:
    // next without the count of partly read tokens at the end.
    Result read_next(int& k, std::unique_ptr<Dll>& values);
    // Reads one line's tokens into values, through its line end (then
    // line_ended_ is set) or the end of the input. Returns the number of
    // tokens, or nullopt after an error (then error_ holds it).
    std::optional<std::int64_t> read_values_line(std::unique_ptr<Dll>& values);
    // How far the fast path read a line: to its end, up to bytes it leaves to
    // the byte-at-a-time path, or to a set too large (reported).
    enum class FastLine { ended, more, failed };
    // Reads the line's tokens straight from the buffer while it holds
    // enough bytes, adding to tokens; stops at anything unusual.
    FastLine read_buffered_tokens(std::unique_ptr<Dll>& values, std::int64_t& tokens);
    // Appends v to values, making the list for the first value; false, with
    // the error kept, for a set too large to sort.
    bool append(std::unique_ptr<Dll>& values, int v);
    // Converts the token at the cursor like atoi and steps past all of it,
    // warning when atoi reads it only in part.
    ParsedInt read_value_token();
    // True when the input has ended because a read failed.
    bool read_error_at_end() { return cursor_.peek() == Cursor::end_of_input && cursor_.read_failed(); }
    void warn_clamped(int value);
    // Warns of a token read only in part as value (see next).
    void warn_partial(std::string_view token, int value);
    // Warns when the k written token, of which read_int_literal read the
    // first k_bytes as k, has a leading zero.
    void warn_leading_zero(std::string_view token, std::size_t k_bytes, int k);
    // Counts, once, the partly read tokens not warned about one by one.
    void report_partial_token_count();
    // Keeps the error message of what ended the read at this line.
    Result fail(const std::string& message);
    // Keeps the error message of the failed read.
    Result fail_read();
    // At a line start of a set's values: starts the parse ahead when the
    // set has grown large, or takes what it parsed once the reader is where
    // it began (see Options::threads).
    void parse_ahead(std::unique_ptr<Dll>& values);

    Cursor cursor_;
    std::string file_name_;
    std::ostream& diagnostics_;
    std::string prefix_;
    BlockPool* pool_;
    std::int64_t line_ = 1;
    bool line_ended_ = false;
    std::int64_t partial_tokens_ = 0;
    bool partial_count_reported_ = false;
    std::string error_;
    int max_values_;
    ByteSource& source_;
    Options ahead_options_;  // Only the parse ahead's settings are used.
    std::unique_ptr<ParseAhead> ahead_;  // Of the set being read.
    bool ahead_tried_ = false;           // For the set being read.
};

}  // namespace setsort

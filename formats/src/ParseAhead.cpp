#include "ParseAhead.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <vector>

#include "setsort/formats/SetFormat.h"

namespace setsort {

namespace {

// Bytes searched after the start offset for a line start.
constexpr std::size_t line_search_bytes = std::size_t{1} << 20;

// Gives the tokens of the line [p, end) (without its line feed) in out when
// every one is an int written plainly: an optional '-' and at most ten
// digits of a value within int, separated by spaces and tabs, so that the
// reader would take each as it stands and say nothing. False otherwise
// (then out holds no meaning).
bool plain_line(const char* p, const char* const end, std::vector<int>& out) {
    out.clear();
    while (p != end) {
        if (set_format::is_token_delimiter(*p)) {
            ++p;
            continue;
        }
        const bool negative = *p == '-';
        const char* const digits = p + negative;
        const char* q = digits;
        std::int64_t magnitude = 0;
        while (q != end && *q >= '0' && *q <= '9' && q - digits <= 10) magnitude = magnitude * 10 + (*q++ - '0');
        if (q == digits || q - digits > 10) return false;
        if (q != end && !set_format::is_token_delimiter(*q)) return false;
        if (magnitude > (negative ? std::int64_t{1} << 31 : (std::int64_t{1} << 31) - 1)) return false;
        out.push_back(static_cast<int>(negative ? -magnitude : magnitude));
        p = q;
    }
    return true;
}

// The offset of the first line start after byte from, before size; nullopt
// when none is found nearby.
std::optional<std::int64_t> line_start_after(ByteSource& source, std::int64_t from, std::int64_t size) {
    std::vector<char> window(64 << 10);
    for (std::int64_t at = from; at < size && at - from < static_cast<std::int64_t>(line_search_bytes);) {
        const ReadResult r = source.read_at(window.data(), window.size(), at);
        if (r.error != 0 || r.bytes == 0) return std::nullopt;
        if (const void* lf = std::memchr(window.data(), '\n', r.bytes)) {
            const std::int64_t start = at + (static_cast<const char*>(lf) - window.data()) + 1;
            return start < size ? std::optional<std::int64_t>(start) : std::nullopt;
        }
        at += static_cast<std::int64_t>(r.bytes);
    }
    return std::nullopt;
}

}  // namespace

std::unique_ptr<ParseAhead> ParseAhead::start(ByteSource& source, std::int64_t from, std::int64_t size,
                                              const ThreadPolicy& policy, std::size_t chunk_bytes) {
    const std::optional<std::int64_t> begin = line_start_after(source, from, size);
    if (!begin) return nullptr;
    std::unique_ptr<ParseAhead> ahead(new ParseAhead(source, *begin, std::max<std::size_t>(chunk_bytes, 2)));
    ParseAhead* const parse = ahead.get();
    if (!try_start_thread(policy, ahead->thread_, [parse] { parse->run(); })) return nullptr;
    return ahead;
}

ParseAhead::~ParseAhead() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

ParseAhead::Taken ParseAhead::finish() {
    if (thread_.joinable()) thread_.join();
    return std::move(taken_);
}

void ParseAhead::run() {
    Taken taken;
    taken.end = begin_;
    try {
        std::vector<char> buf(chunk_bytes_);
        std::vector<int> line_values;
        std::int64_t at = begin_;  // The offset of buf[0].
        std::size_t have = 0;
        for (bool more = true; more && !stop_;) {
            const ReadResult r = source_.read_at(buf.data() + have, buf.size() - have, at + static_cast<std::int64_t>(have));
            if (r.error != 0 || r.bytes == 0) break;  // An unfinished last line is the reader's.
            have += r.bytes;
            std::size_t line = 0;  // Where the line being looked at begins in buf.
            while (const void* lf = std::memchr(buf.data() + line, '\n', have - line)) {
                const char* const line_end = static_cast<const char*>(lf);
                // A line without tokens ends the set; a line to say something
                // about is the reader's. Either way the parse ends there.
                if (!plain_line(buf.data() + line, line_end, line_values) || line_values.empty() ||
                    (taken.values && taken.values->num_nodes > INT_MAX - 1 - static_cast<int>(line_values.size()))) {
                    more = false;
                    break;
                }
                for (const int v : line_values) {
                    if (!taken.values) {
                        taken.values = std::make_unique<Dll>(v);
                    } else {
                        taken.values->Insert_End(v);
                    }
                }
                ++taken.lines;
                line = static_cast<std::size_t>(line_end - buf.data()) + 1;
                taken.end = at + static_cast<std::int64_t>(line);
            }
            if (line == 0 && have == buf.size()) break;  // A line longer than the buffer.
            std::memmove(buf.data(), buf.data() + line, have - line);
            at += static_cast<std::int64_t>(line);
            have -= line;
        }
    } catch (const std::bad_alloc&) {
        taken = Taken{nullptr, begin_, 0};  // Nothing taken: the reader reads it all.
    }
    taken_ = std::move(taken);
}

}  // namespace setsort

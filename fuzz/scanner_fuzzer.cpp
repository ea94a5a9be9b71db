// Any bytes through the block walk: it must end, print exactly one length
// line per line read, which an independent model of the walk counts, and
// print the same through a small buffer as through a large one (so that the
// fast paths over buffered bytes agree with the byte-at-a-time ones).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string_view>

#include "SmallBuffer.h"
#include "setscanner/Scanner.h"

using namespace setsort;

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

// Lines the walk reads: every physical line, plus the end of the input when
// it closes a block (a token seen since the last empty line). A byte order
// mark at the very start is skipped before the first line, as the walk
// skips it: a file of the mark alone has no line.
std::int64_t expected_lines(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    std::int64_t lines = 0;
    bool pending = false;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        const bool last = end == std::string_view::npos;
        if (last) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!last && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        ++lines;
        if (line.empty()) pending = false;
        else if (line.find_first_not_of(" \t") != std::string_view::npos) pending = true;
        start = end + 1;
    }
    return lines + (pending ? 1 : 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    MemorySource source(text);
    std::ostringstream out;
    // A small buffer that varies with the input puts refills everywhere, and
    // stays below the input's size wherever the cursor allows.
    const WalkStats stats = walk_blocks(source, out, small_buffer_bytes(size));
    check(stats.lines == expected_lines(text));
    check(stats.blocks <= stats.lines);
    check(stats.error == 0 && !stats.ended_early);
    MemorySource again(text);
    std::ostringstream whole;
    walk_blocks(again, whole);
    check(whole.str() == out.str());
    return 0;
}

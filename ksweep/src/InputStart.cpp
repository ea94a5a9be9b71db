#include "InputStart.h"

#include <cerrno>
#include <optional>
#include <string_view>

#include "setsort/analysis/Limits.h"
#include "setsort/runs/SavedRun.h"

namespace setsort::ksweep_inputs {

namespace {

// The first byte of bytes past a byte order mark and white space, or
// nullopt when there is none yet.
std::optional<char> first_byte(std::string_view bytes) {
    if (bytes.starts_with(utf8_bom)) bytes.remove_prefix(utf8_bom.size());
    const std::size_t at = bytes.find_first_not_of(" \t\r\n");
    if (at == std::string_view::npos) return std::nullopt;
    return bytes[at];
}

// Bytes read at a time to look at an input's start.
constexpr std::size_t look_bytes = 4096;

}  // namespace

InputStart look_at_start(FdSource& input) {
    InputStart start;
    std::string seen;
    bool by_offset = true;
    char buffer[look_bytes];
    for (;;) {
        ReadResult r = by_offset ? input.read_at(buffer, sizeof buffer, static_cast<std::int64_t>(seen.size()))
                                 : input.read(buffer, sizeof buffer);
        if (by_offset && r.error == ESPIPE) {
            by_offset = false;
            continue;
        }
        if (r.error != 0) {
            start.error = r.error;
            break;
        }
        // A byte order mark cut in two, or a long stretch of white space,
        // needs the next read; the first other byte decides.
        seen.append(buffer, r.bytes);
        const std::optional<char> first = first_byte(seen);
        if (r.bytes == 0 || first || seen.size() >= static_cast<std::size_t>(max_saved_run_bytes)) {
            start.saved_run = first == '{';
            break;
        }
    }
    if (!by_offset) start.consumed = std::move(seen);
    return start;
}

}  // namespace setsort::ksweep_inputs

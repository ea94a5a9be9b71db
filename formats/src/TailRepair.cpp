// The report's tail check: where a torn record that a killed run left at
// the end of the report begins, and whether it is one.
#include "setsort/formats/Report.h"

#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "setsort/formats/Record.h"

namespace setsort {

namespace {

// Bytes of the first read of a report's tail: a tail that no record holds
// is given up on within it. Each later read is twice as large, up to
// max_tail_chunk_bytes, so that a long torn record is read in few calls.
constexpr std::size_t first_tail_chunk_bytes = std::size_t{64} << 10;
constexpr std::size_t max_tail_chunk_bytes = std::size_t{4} << 20;

// Reads n bytes at offset; false on a read error or a short file. Adds the
// bytes read to *counted.
bool read_at(int fd, std::int64_t offset, char* buf, std::size_t n, std::int64_t* counted = nullptr) {
    if (counted != nullptr) *counted += static_cast<std::int64_t>(n);
    while (n > 0) {
        const ssize_t got = ::pread(fd, buf, n, offset);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        buf += got;
        n -= static_cast<std::size_t>(got);
        offset += got;
    }
    return true;
}

// Steps back from data[i] over whole 16-byte pieces that hold only digits,
// signs and spaces (a values line), keeping number_bytes (the digits and
// signs in a row up to data[i]) as a byte at a time would; stops before a
// piece that holds anything else or would make the run too long, for the
// byte loop to judge. Returns the new i. Where the CPU has no SSE2, steps
// over nothing.
std::size_t skip_values_back(const char* data, std::size_t i, int& number_bytes) {
#if defined(__SSE2__)
    constexpr std::size_t piece = 16;
    const __m128i zero = _mm_set1_epi8('0');
    const __m128i nine = _mm_set1_epi8(9);
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i minus = _mm_set1_epi8('-');
    while (i >= piece) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i - piece));
        const __m128i offset = _mm_sub_epi8(v, zero);
        const __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(offset, nine), offset);
        const __m128i spaces = _mm_cmpeq_epi8(v, space);
        const __m128i held = _mm_or_si128(_mm_or_si128(digit, spaces), _mm_cmpeq_epi8(v, minus));
        if (_mm_movemask_epi8(held) != 0xFFFF) break;
        const auto space_bits = static_cast<unsigned>(_mm_movemask_epi8(spaces));
        if (space_bits == 0) {
            if (number_bytes + static_cast<int>(piece) > record_layout::max_number_bytes) break;
            number_bytes += static_cast<int>(piece);
        } else {
            const int above_last_space = std::countl_zero(space_bits) - 16;  // Of the piece's 16 bits.
            if (number_bytes + above_last_space > record_layout::max_number_bytes) break;
            number_bytes = std::countr_zero(space_bits);
        }
        i -= piece;
    }
#else
    (void)data;
    (void)number_bytes;
#endif
    return i;
}

// Where the last line that begins with "Set [" begins, looking back from
// the end of a file of size bytes; nullopt when there is none. A last line
// shorter than "Set [" that begins it counts too. The search gives up at the
// first byte, run of digits or line that no record holds, so a long tail of
// anything else costs a read or two; a long tail that records can hold is
// read once, back to front, in chunks that grow. Adds the bytes it reads to
// *counted.
std::optional<std::int64_t> last_record_start(int fd, std::int64_t size, std::int64_t* counted) {
    const std::array<bool, 256>& held = record_layout::held_bytes();
    const std::size_t look = record_layout::opening().size();
    // True when a line starting at pos, whose first bytes are ahead, starts a record.
    auto starts_record = [&](std::int64_t pos, std::string_view ahead) {
        if (ahead == record_layout::opening()) return true;
        const bool whole_rest = pos + static_cast<std::int64_t>(ahead.size()) == size;
        return whole_rest && !ahead.empty() && record_layout::opening().substr(0, ahead.size()) == ahead;
    };
    std::string after;      // The first bytes (up to look) of what follows the chunk examined.
    std::vector<char> buf;  // The chunk, then after: every line feed's next bytes in one place.
    std::size_t chunk = first_tail_chunk_bytes;
    int number_bytes = 0;  // Digits and signs in a row, up to the byte examined.
    for (std::int64_t from = size; from > 0;) {
        const auto n = static_cast<std::size_t>(std::min<std::int64_t>(from, static_cast<std::int64_t>(chunk)));
        from -= static_cast<std::int64_t>(n);
        buf.resize(n + after.size());
        if (!read_at(fd, from, buf.data(), n, counted)) return std::nullopt;
        std::copy(after.begin(), after.end(), buf.begin() + static_cast<std::ptrdiff_t>(n));
        for (std::size_t i = n; i > 0;) {
            i = skip_values_back(buf.data(), i, number_bytes);
            if (i == 0) break;
            const auto c = static_cast<unsigned char>(buf[--i]);
            if (!held[c]) return std::nullopt;
            number_bytes = c == '-' || (c >= '0' && c <= '9') ? number_bytes + 1 : 0;
            if (number_bytes > record_layout::max_number_bytes) return std::nullopt;
            if (c != '\n') continue;
            const std::string_view ahead(buf.data() + i + 1, std::min(look, buf.size() - i - 1));
            const std::int64_t pos = from + static_cast<std::int64_t>(i);
            if (starts_record(pos + 1, ahead)) return pos + 1;
            if (!record_layout::could_be_a_line(ahead)) return std::nullopt;
        }
        after.assign(buf.data(), std::min(look, buf.size()));
        chunk = std::min(chunk * 2, max_tail_chunk_bytes);
    }
    if (starts_record(0, after)) return 0;
    return std::nullopt;
}

// True when the bytes from start to the end of the file (size bytes) are a
// proper prefix of a record.
bool is_torn_record(int fd, std::int64_t start, std::int64_t size, std::int64_t* counted) {
    RecordMatcher matcher;
    std::vector<char> buf;
    std::size_t chunk = first_tail_chunk_bytes;
    for (std::int64_t at = start; at < size;) {
        const auto n = static_cast<std::size_t>(std::min<std::int64_t>(size - at, static_cast<std::int64_t>(chunk)));
        buf.resize(n);
        if (!read_at(fd, at, buf.data(), n, counted)) return false;
        matcher.feed(std::string_view(buf.data(), n));
        if (matcher.result() == RecordMatch::other) return false;
        at += static_cast<std::int64_t>(n);
        chunk = std::min(chunk * 2, max_tail_chunk_bytes);
    }
    return matcher.result() == RecordMatch::proper_prefix;
}

}  // namespace

TailRepair repair_tail(AppendFile::Locked& locked) {
    TailRepair repair;
    const int fd = locked.fd();
    const std::int64_t size = locked.size().value_or(0);
    if (size == 0) return repair;
    // True when the bytes before end close a whole record.
    auto whole_record_ends_at = [&](std::int64_t end) {
        std::string last(record_layout::end_bytes(), '\0');
        const auto n = static_cast<std::int64_t>(last.size());
        return end >= n && read_at(fd, end - n, last.data(), last.size(), &repair.bytes_read) &&
               record_layout::ends_a_record(last);
    };
    if (whole_record_ends_at(size)) return repair;
    const std::optional<std::int64_t> found = last_record_start(fd, size, &repair.bytes_read);
    if (!found) return repair;
    const std::int64_t start = *found;
    if (start > 0 && !whole_record_ends_at(start)) return repair;
    if (!is_torn_record(fd, start, size, &repair.bytes_read)) return repair;
    if (const int error = locked.truncate(start); error != 0) {
        repair.kept_torn = size - start;
        repair.error = error;
        return repair;
    }
    repair.removed = size - start;
    return repair;
}

}  // namespace setsort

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
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "setsort/formats/TwoThreadRecord.h"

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

// What a byte is to the look back over a tail: held by some record, and a
// digit or sign (part of a number).
struct ByteKinds {
    std::array<bool, 256> held{};
    std::array<bool, 256> number{};
    ByteKinds() {
        for (int c = 0; c < 256; ++c) {
            held[static_cast<std::size_t>(c)] = record_layout::can_hold(static_cast<char>(c));
            number[static_cast<std::size_t>(c)] = c == '-' || (c >= '0' && c <= '9');
        }
    }
};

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
    static const ByteKinds kinds;  // Built once, never changed.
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
            if (!kinds.held[c]) return std::nullopt;
            number_bytes = kinds.number[c] ? number_bytes + 1 : 0;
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

TailRepair ReportTailCheck::repair(int fd, std::int64_t size, const AppendOptions& options) const {
    TailRepair repair;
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
    if (options.truncate(fd, start) != 0) {
        repair.kept_torn = size - start;
        repair.error = errno;
        return repair;
    }
    repair.removed = size - start;
    return repair;
}

const ReportTailCheck ReportFile::tail_check_;

namespace {

void print_notice(std::ostream& console, int num_set) { console << " -Saving set [" << num_set << "]\n"; }

}  // namespace

RecordBatch::RecordBatch(std::size_t max_bytes) : max_bytes_(max_bytes) { bytes_.reserve(max_bytes); }

bool RecordBatch::fits(const RecordFormatter& record) const {
    return bytes_.size() + record.max_bytes() <= max_bytes_;
}

void RecordBatch::add(RecordFormatter& record, int num_set) {
    const std::size_t start = bytes_.size();
    bytes_.resize(start + record.max_bytes() + RecordSource::min_piece_bytes);
    std::size_t at = start;
    while (const std::size_t got = record.next(bytes_.data() + at, bytes_.size() - at)) at += got;
    bytes_.resize(at);
    sets_.push_back(num_set);
    ends_.push_back(at);
}

std::string_view RecordBatch::record(std::size_t i) const {
    return std::string_view(bytes_).substr(start(i), end(i) - start(i));
}

void RecordBatch::clear() noexcept {
    bytes_.clear();
    sent_ = 0;
    sets_.clear();
    ends_.clear();
}

std::size_t RecordBatch::next(char* buf, std::size_t cap) {
    const std::size_t n = std::min(cap, bytes_.size() - sent_);
    std::copy_n(bytes_.data() + sent_, n, buf);
    sent_ += n;
    return n;
}

namespace {

// The bytes of one record already formatted, as a record source.
class FormattedRecord final : public RecordSource {
public:
    explicit FormattedRecord(std::string_view bytes) : bytes_(bytes) {}
    std::size_t next(char* buf, std::size_t cap) override {
        const std::size_t n = std::min(cap, bytes_.size());
        std::copy_n(bytes_.data(), n, buf);
        bytes_.remove_prefix(n);
        return n;
    }
    std::size_t max_bytes() const override { return bytes_.size(); }

private:
    std::string_view bytes_;
};

}  // namespace

namespace {

// What a batch that failed together left of each record, where the bytes it
// wrote could not be taken back: the records that they hold whole are in
// the file, the one they end inside keeps its first bytes, and the rest are
// tried alone, as one record at a time would have been. Returns the index
// of the first record to try alone.
std::size_t keep_what_stays(const RecordBatch& batch, const AppendResult& together,
                            std::vector<AppendResult>& results) {
    const auto kept = static_cast<std::size_t>(together.kept_partial_bytes);
    std::size_t i = 0;
    while (i < results.size() && batch.end(i) <= kept) ++i;  // Whole in the file: written.
    if (i == results.size() || batch.start(i) == kept) return i;
    results[i] = AppendResult{.error = together.error,
                              .kept_partial_bytes = static_cast<std::int64_t>(kept - batch.start(i)),
                              .kept_partial_error = together.kept_partial_error};
    return i + 1;
}

}  // namespace

std::vector<AppendResult> save(RecordBatch& batch, ReportFile& report, std::ostream& console) {
    const std::size_t count = batch.sets().size();
    // Every allocation comes before the append: once a record is in the
    // file, nothing may fail before the batch is cleared.
    std::vector<AppendResult> results(count, AppendResult{.written = true});
    const AppendResult together = report.append(batch);
    if (together.written || count == 1) {
        results[0] = together;
    } else {
        for (std::size_t i = keep_what_stays(batch, together, results); i < count; ++i) {
            FormattedRecord alone(batch.record(i));
            results[i] = report.append(alone);
        }
        results[0].repaired_bytes += together.repaired_bytes;
        if (together.kept_torn_bytes > 0) {
            results[0].kept_torn_bytes = together.kept_torn_bytes;
            results[0].kept_torn_error = together.kept_torn_error;
        }
    }
    for (const int num_set : batch.sets()) print_notice(console, num_set);
    batch.clear();
    return results;
}

AppendResult save(const int* array, int size, ReportFile& report, int k, std::int64_t m_cmp,
                  std::int64_t i_cmp, int num_set, std::ostream& console, const ThreadPolicy& threads) {
    RecordFormatter record(array, size, k, m_cmp, i_cmp, num_set);
    AppendResult result;
    if (threads_to_use(threads) < 2 || size < min_two_thread_record_values) {
        result = report.append(record);
    } else {
        TwoThreadRecord two(record, threads);
        result = report.append(two);
    }
    // After the append, so that no notice stands for a record that a kill
    // kept from the file.
    print_notice(console, num_set);
    return result;
}

}  // namespace setsort

#include "setsort/formats/Report.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "setsort/formats/TwoThreadRecord.h"

namespace setsort {

namespace {

// Bytes read per step while the tail of a report is examined.
constexpr std::size_t tail_chunk_bytes = std::size_t{64} << 10;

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

// Where the last line that begins with "Set [" begins, looking back from
// the end of a file of size bytes; nullopt when there is none. A last line
// shorter than "Set [" that begins it counts too. The search gives up at the
// first byte, run of digits or line that no record holds, so a long tail of
// anything else costs a few reads. Adds the bytes it reads to *counted.
std::optional<std::int64_t> last_record_start(int fd, std::int64_t size, std::int64_t* counted) {
    std::vector<char> chunk(tail_chunk_bytes);
    std::string ahead;  // Up to five bytes that follow the byte examined.
    // True when a line starting at pos, whose first bytes are ahead, starts a record.
    auto starts_record = [&](std::int64_t pos) {
        if (ahead == record_layout::opening()) return true;
        const bool whole_rest = pos + static_cast<std::int64_t>(ahead.size()) == size;
        return whole_rest && !ahead.empty() && record_layout::opening().substr(0, ahead.size()) == ahead;
    };
    int number_bytes = 0;  // Digits and signs in a row, up to the byte examined.
    for (std::int64_t from = size; from > 0;) {
        const auto n = static_cast<std::size_t>(std::min<std::int64_t>(from, tail_chunk_bytes));
        from -= static_cast<std::int64_t>(n);
        if (!read_at(fd, from, chunk.data(), n, counted)) return std::nullopt;
        for (std::size_t i = n; i-- > 0;) {
            const char c = chunk[i];
            if (!record_layout::can_hold(c)) return std::nullopt;
            number_bytes = (c == '-' || (c >= '0' && c <= '9')) ? number_bytes + 1 : 0;
            if (number_bytes > record_layout::max_number_bytes) return std::nullopt;
            const std::int64_t pos = from + static_cast<std::int64_t>(i);
            if (c == '\n' && starts_record(pos + 1)) return pos + 1;
            if (c == '\n' && !record_layout::could_be_a_line(ahead)) return std::nullopt;
            ahead.insert(ahead.begin(), c);
            if (ahead.size() > record_layout::opening().size()) ahead.pop_back();
        }
    }
    if (starts_record(0)) return 0;
    return std::nullopt;
}

// True when the bytes from start to the end of the file (size bytes) are a
// proper prefix of a record.
bool is_torn_record(int fd, std::int64_t start, std::int64_t size, std::int64_t* counted) {
    RecordMatcher matcher;
    std::vector<char> chunk(tail_chunk_bytes);
    for (std::int64_t at = start; at < size;) {
        const auto n = static_cast<std::size_t>(std::min<std::int64_t>(size - at, tail_chunk_bytes));
        if (!read_at(fd, at, chunk.data(), n, counted)) return false;
        matcher.feed(std::string_view(chunk.data(), n));
        if (matcher.result() == RecordMatch::other) return false;
        at += static_cast<std::int64_t>(n);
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
    const std::size_t start = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(bytes_).substr(start, ends_[i] - start);
}

void RecordBatch::clear() {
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

std::vector<AppendResult> save(RecordBatch& batch, ReportFile& report, std::ostream& console) {
    const std::size_t count = batch.sets().size();
    AppendResult together = report.append(batch);
    std::vector<AppendResult> results(count, AppendResult{.written = true});
    if (together.written || count == 1) {
        results[0] = together;
    } else {
        for (std::size_t i = 0; i < count; ++i) {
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

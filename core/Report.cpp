#include "Report.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace setsort {

namespace {

// Bytes read per step while the tail of a report is examined.
constexpr std::size_t tail_chunk_bytes = std::size_t{64} << 10;

// The start of every record, which a torn one begins with as far as it goes.
constexpr std::string_view record_start = "Set [";

// Every byte that a record can hold: digits, signs, spaces, line feeds and
// the letters and marks of its labels.
bool in_record_alphabet(char c) {
    static constexpr std::string_view alphabet = "\n -0123456789:IMS[]acegikmnoprst";
    return alphabet.find(c) != std::string_view::npos;
}

// True when the four bytes end a whole record: the last value's last digit,
// its space, the values line's end and the empty line.
bool ends_a_record(const char* four) {
    return four[0] >= '0' && four[0] <= '9' && four[1] == ' ' && four[2] == '\n' && four[3] == '\n';
}

// Reads n bytes at offset; false on a read error or a short file.
bool read_at(int fd, std::int64_t offset, char* buf, std::size_t n) {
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
// the end of a file of size bytes and giving up at the first byte that no
// record holds; -1 when there is none. A last line shorter than "Set [" that
// begins it counts too.
std::int64_t last_record_start(int fd, std::int64_t size) {
    std::vector<char> chunk(tail_chunk_bytes);
    std::string ahead;  // Up to five bytes that follow the byte examined.
    // True when a line starting at pos, whose first bytes are ahead, starts a record.
    auto starts_record = [&](std::int64_t pos) {
        if (ahead == record_start) return true;
        const bool whole_rest = pos + static_cast<std::int64_t>(ahead.size()) == size;
        return whole_rest && !ahead.empty() && record_start.substr(0, ahead.size()) == ahead;
    };
    for (std::int64_t from = size; from > 0;) {
        const auto n = static_cast<std::size_t>(std::min<std::int64_t>(from, tail_chunk_bytes));
        from -= static_cast<std::int64_t>(n);
        if (!read_at(fd, from, chunk.data(), n)) return -1;
        for (std::size_t i = n; i-- > 0;) {
            const char c = chunk[i];
            if (!in_record_alphabet(c)) return -1;
            const std::int64_t pos = from + static_cast<std::int64_t>(i);
            if (c == '\n' && starts_record(pos + 1)) return pos + 1;
            ahead.insert(ahead.begin(), c);
            if (ahead.size() > record_start.size()) ahead.pop_back();
        }
    }
    return starts_record(0) ? 0 : -1;
}

// True when the bytes from start to the end of the file (size bytes) are a
// proper prefix of a record.
bool is_torn_record(int fd, std::int64_t start, std::int64_t size) {
    RecordMatcher matcher;
    std::vector<char> chunk(tail_chunk_bytes);
    for (std::int64_t at = start; at < size;) {
        const auto n = static_cast<std::size_t>(std::min<std::int64_t>(size - at, tail_chunk_bytes));
        if (!read_at(fd, at, chunk.data(), n)) return false;
        matcher.feed(std::string_view(chunk.data(), n));
        if (matcher.result() == RecordMatch::other) return false;
        at += static_cast<std::int64_t>(n);
    }
    return matcher.result() == RecordMatch::proper_prefix;
}

// Removes a torn record at the end of the report, when there is one right
// after a whole record (or at the start of the file). Returns the bytes
// removed; 0 when there was nothing to remove or it could not be examined.
std::int64_t repair_torn_tail(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size == 0) return 0;
    const std::int64_t size = info.st_size;
    char last[4];
    if (size >= 4 && read_at(fd, size - 4, last, 4) && ends_a_record(last)) return 0;
    const std::int64_t start = last_record_start(fd, size);
    if (start < 0) return 0;
    if (start > 0) {
        if (start < 4 || !read_at(fd, start - 4, last, 4) || !ends_a_record(last)) return 0;
    }
    if (!is_torn_record(fd, start, size)) return 0;
    if (::ftruncate(fd, start) != 0) return 0;
    return size - start;
}

// Writes data whole through fd in calls of at most max_write bytes, adding
// what each call wrote to written and calling after_write. False on error.
bool write_all(int fd, const char* data, std::size_t size, const ReportOptions& options,
               std::size_t& written) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, std::min(size, options.max_write_bytes));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
        written += static_cast<std::size_t>(n);
        if (options.after_write) options.after_write(written);
    }
    return true;
}

// True when flock failed because the file system has no locks.
bool locks_unsupported(int error) {
    return error == EOPNOTSUPP || error == ENOLCK || error == ENOSYS || error == EINVAL;
}

// Takes an exclusive lock on fd, waiting for it; the errno on failure.
int lock_exclusive(int fd) {
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) return errno;
    }
    return 0;
}

}  // namespace

ReportFile::ReportFile(std::string path, ReportOptions options)
    : path_(std::move(path)), options_(std::move(options)) {
    options_.piece_bytes = std::max(options_.piece_bytes, RecordSource::min_piece_bytes);
    options_.max_write_bytes = std::max<std::size_t>(options_.max_write_bytes, 1);
}

ReportFile::~ReportFile() = default;

AppendResult ReportFile::append(RecordSource& source) {
    AppendResult result;
    // The first append reads the tail too, where the file lets it.
    constexpr int flags = O_APPEND | O_CREAT | O_CLOEXEC;
    int fd = ::open(path_.c_str(), (tail_checked_ ? O_WRONLY : O_RDWR) | flags, 0666);
    if (fd < 0 && !tail_checked_ && (errno == EACCES || errno == EPERM)) {
        fd = ::open(path_.c_str(), O_WRONLY | flags, 0666);
    }
    if (fd < 0) {
        result.error = errno;
        return result;
    }
    const int lock_error = lock_exclusive(fd);
    if (lock_error == 0) {
        result = append_locked(fd, source);
    } else if (locks_unsupported(lock_error)) {
        result = append_unlocked(fd, source);
    } else {
        result.error = lock_error;
    }
    if (::close(fd) != 0 && result.written) {
        result.written = false;
        result.error = errno;
    }
    return result;
}

AppendResult ReportFile::append_locked(int fd, RecordSource& source) {
    AppendResult result;
    if (!tail_checked_) {
        result.repaired_bytes = repair_torn_tail(fd);
        tail_checked_ = true;
    }
    if (!piece_) piece_ = std::make_unique_for_overwrite<char[]>(options_.piece_bytes);
    std::size_t written = 0;
    for (;;) {
        // Gather pieces until the buffer cannot take another.
        std::size_t used = 0;
        while (options_.piece_bytes - used >= RecordSource::min_piece_bytes) {
            const std::size_t n = source.next(piece_.get() + used, options_.piece_bytes - used);
            if (n == 0) break;
            used += n;
        }
        if (used == 0) break;
        if (!write_all(fd, piece_.get(), used, options_, written)) {
            result.error = errno;
            // Nothing else appends while the lock is held, so the record
            // began `written` bytes before the file's end.
            struct stat info {};
            if (::fstat(fd, &info) == 0 && static_cast<std::uint64_t>(info.st_size) >= written) {
                if (::ftruncate(fd, info.st_size - static_cast<off_t>(written)) != 0) {
                    // The error stays the write's; the record is reported lost either way.
                }
            }
            return result;
        }
    }
    result.written = true;
    return result;
}

AppendResult ReportFile::append_unlocked(int fd, RecordSource& source) {
    AppendResult result;
    const auto whole = std::make_unique_for_overwrite<char[]>(source.max_bytes());
    std::size_t used = 0;
    while (const std::size_t n = source.next(whole.get() + used, source.max_bytes() - used)) used += n;
    std::size_t written = 0;
    ReportOptions one_write = options_;
    one_write.max_write_bytes = std::max(used, std::size_t{1});
    result.written = write_all(fd, whole.get(), used, one_write, written);
    if (!result.written) result.error = errno;
    return result;
}

}  // namespace setsort

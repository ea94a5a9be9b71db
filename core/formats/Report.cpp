#include "Report.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ostream>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FileIo.h"

namespace setsort {

namespace {

// Times an append opens the report again because its path named another
// file, before it appends to the file it has: the path would have to change
// between every open and lock.
constexpr int max_reopen_attempts = 8;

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

// What the tail check of a report found and did.
struct TailRepair {
    std::int64_t removed = 0;     // Bytes of a torn record cut off.
    std::int64_t kept_torn = 0;   // Bytes of a torn record that could not be cut off.
    int error = 0;                // Why they could not.
    std::int64_t bytes_read = 0;  // Bytes the check read.
};

// Removes a torn record at the end of the report (size bytes), when there
// is one right after a whole record (or at the start of the file).
TailRepair repair_torn_tail(int fd, std::int64_t size, const ReportOptions& options) {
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

// True for the one file that is not a regular file but may be the report:
// the null device, which takes every record and keeps none.
bool is_null_device(const struct stat& info) {
    struct stat null {};
    return S_ISCHR(info.st_mode) && ::stat("/dev/null", &null) == 0 && info.st_rdev == null.st_rdev;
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

ReportFile::~ReportFile() { close_report(); }

int ReportFile::check_appendable(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        if (errno != ENOENT) return errno;
        const std::string::size_type slash = path.find_last_of('/');
        const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
        return ::access(folder.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
    }
    if (S_ISDIR(info.st_mode)) return EISDIR;
    if (!S_ISREG(info.st_mode) && !is_null_device(info)) return ENOTSUP;
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return errno;
    ::close(fd);  // Nothing was written: a failed close loses nothing.
    return 0;
}

int ReportFile::open_report() {
    // Opened for reading too, where the file lets it, so that the tail can
    // be checked. O_NONBLOCK: a FIFO put in the report's place fails here
    // instead of waiting for a reader.
    constexpr int flags = O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK;
    int fd = ::open(path_.c_str(), (write_only_ ? O_WRONLY : O_RDWR) | flags, 0666);
    if (fd < 0 && !write_only_ && (errno == EACCES || errno == EPERM)) {
        fd = ::open(path_.c_str(), O_WRONLY | flags, 0666);
        write_only_ = fd >= 0;
    }
    if (fd < 0) return errno;
    struct stat info {};
    int refused = 0;
    if (::fstat(fd, &info) != 0) {
        refused = errno;
    } else if (!S_ISREG(info.st_mode) && !is_null_device(info)) {
        refused = ENOTSUP;  // A FIFO or device put in the report's place.
    }
    if (refused != 0) {
        ::close(fd);
        return refused;
    }
    fd_ = fd;
    device_ = info.st_dev;
    inode_ = info.st_ino;
    // Another file: where its end lies is not known.
    expected_end_.reset();
    return 0;
}

void ReportFile::close_report() {
    if (fd_ >= 0 && ::close(fd_) != 0 && close_error_ == 0) close_error_ = errno;
    fd_ = -1;
}

bool ReportFile::path_names_open_file(struct stat& info) const {
    return ::stat(path_.c_str(), &info) == 0 && info.st_dev == device_ && info.st_ino == inode_;
}

AppendResult ReportFile::append(RecordSource& source) {
    AppendResult result;
    // The report stays open from record to record; under the lock, the path
    // must still name it. When it no longer does (the report was renamed,
    // rotated or deleted since), it is opened again by name, as an open per
    // record would have.
    struct stat info {};  // The report's, from the path, once it names the open file.
    std::optional<std::int64_t> size;  // The report's size, when known.
    for (int attempt = 0;; ++attempt) {
        if (fd_ < 0) {
            if (const int error = open_report(); error != 0) {
                result.error = error;
                return result;
            }
        }
        const int lock_error = lock_exclusive(fd_);
        if (lock_error != 0) {
            if (locks_unsupported(lock_error)) {
                result = append_unlocked(fd_, source);
                close_report();
                return result;
            }
            result.error = lock_error;
            close_report();
            return result;
        }
        if (path_names_open_file(info)) {
            size = info.st_size;
            break;
        }
        if (attempt == max_reopen_attempts) {
            size = end_of(fd_);
            break;
        }
        close_report();  // Releases the lock too.
    }
    result = append_locked(fd_, size, source);
    ::flock(fd_, LOCK_UN);  // Closing releases it too, should this fail.
    return result;
}

int ReportFile::close() {
    close_report();
    const int error = close_error_;
    close_error_ = 0;
    return error;
}

AppendResult ReportFile::append_locked(int fd, std::optional<std::int64_t> size, RecordSource& source) {
    AppendResult result;
    // The tail is checked before this run's first append, and again when
    // the file no longer ends where this run's last append left it: another
    // run may have been killed inside a record since. (The null device has
    // size 0 always, and no tail.)
    if (!write_only_ && size && *size > 0 && size != expected_end_) {
        const TailRepair repair = repair_torn_tail(fd, *size, options_);
        result.repaired_bytes = repair.removed;
        result.kept_torn_bytes = repair.kept_torn;
        result.kept_torn_error = repair.error;
        result.tail_bytes_read = repair.bytes_read;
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
        if (const int error = write_all(fd, piece_.get(), used, options_.max_write_bytes, written, options_.after_write);
            error != 0) {
            result.error = error;
            take_back(fd, written, result);
            return result;
        }
    }
    result.written = true;
    // Nothing else appends under the lock: the file now ends after this record.
    expected_end_.reset();
    if (size) expected_end_ = *size - result.repaired_bytes + static_cast<std::int64_t>(written);
    return result;
}

void ReportFile::take_back(int fd, std::size_t written, AppendResult& result) {
    // Nothing else appends while the lock is held, so the record began
    // `written` bytes before the file's end.
    struct stat info {};
    int error = 0;
    if (::fstat(fd, &info) != 0) {
        error = errno;  // Where the record began is not known: nothing is cut.
    } else if (static_cast<std::uint64_t>(info.st_size) < written) {
        // Shorter than what went out: a writer that ignores the lock cut
        // it, and what is left is not this record's to cut.
    } else if (options_.truncate(fd, info.st_size - static_cast<off_t>(written)) != 0) {
        // An append-only file (chattr +a) keeps the bytes: the caller says
        // so, and the next run's tail check removes them where the file
        // allows.
        error = errno;
    }
    if (error != 0) {
        result.kept_partial_bytes = static_cast<std::int64_t>(written);
        result.kept_partial_error = error;
    }
    expected_end_ = end_of(fd);
}

std::optional<std::int64_t> ReportFile::end_of(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return std::nullopt;
    return info.st_size;
}

AppendResult ReportFile::append_unlocked(int fd, RecordSource& source) {
    AppendResult result;
    const auto whole = std::make_unique_for_overwrite<char[]>(source.max_bytes());
    std::size_t used = 0;
    while (const std::size_t n = source.next(whole.get() + used, source.max_bytes() - used)) used += n;
    std::size_t written = 0;
    result.error = write_all(fd, whole.get(), used, used, written, options_.after_write);
    result.written = result.error == 0;
    return result;
}

AppendResult save(const int* array, int size, ReportFile& report, int k, std::int64_t m_cmp,
                  std::int64_t i_cmp, int num_set, std::ostream& console, int threads) {
    console << " -Saving set [" << num_set << "]\n";
    RecordFormatter record(array, size, k, m_cmp, i_cmp, num_set);
    if (threads < 2 || size < min_two_thread_record_values) return report.append(record);
    TwoThreadRecord two(record);
    return report.append(two);
}

int save(const int* array, int size, const char* save_file, int k, std::int64_t m_cmp, std::int64_t i_cmp,
         int num_set, std::ostream& console) {
    ReportFile report(save_file);
    const AppendResult result = save(array, size, report, k, m_cmp, i_cmp, num_set, console);
    const int closed = report.close();  // A write the file system reports only now.
    return !result.written ? result.error : closed;
}

}  // namespace setsort

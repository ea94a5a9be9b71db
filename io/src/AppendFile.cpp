#include "setsort/io/AppendFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "setsort/io/FileIo.h"

namespace setsort {

namespace {

// Times an append opens the file again because its path named another
// file, before it gives up with AppendError::path_unsteady: the path would have to
// change between every open and lock.
constexpr int max_reopen_attempts = 8;

// True for the one file that is not a regular file but may be appended to:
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

// The words of the append's own failures.
class AppendCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "setsort append"; }
    std::string message(int error) const override {
        switch (static_cast<AppendError>(error)) {
            case AppendError::forbidden_file: return "it now names the input file, which is never appended to";
            case AppendError::path_unsteady: return "its path named another file each time it was opened";
        }
        return "unknown append error";
    }
};

}  // namespace

const std::error_category& append_category() noexcept {
    static const AppendCategory category;  // Stateless; built once.
    return category;
}

std::error_code make_error_code(AppendError error) noexcept { return {static_cast<int>(error), append_category()}; }

AppendFile::AppendFile(std::string path, AppendOptions options)
    : path_(std::move(path)), options_(std::move(options)) {
    options_.piece_bytes = std::max(options_.piece_bytes, RecordSource::min_piece_bytes);
    options_.max_write_bytes = std::max<std::size_t>(options_.max_write_bytes, 1);
}

AppendFile::~AppendFile() { close_file(); }

namespace {

// The folder of path: "." for a bare name.
std::string folder_of(const std::string& path) {
    const std::string::size_type slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Where a file created through path lands: the end of its chain of
// symlinks (each relative to the folder of the link), or path itself. A
// chain that loops stops after as many links as the system follows.
std::string where_created(std::string path) {
    constexpr int most_links = 40;  // Linux's own bound before ELOOP.
    for (int links = 0; links < most_links; ++links) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
        std::string target(static_cast<std::size_t>(PATH_MAX), '\0');
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n <= 0) return path;
        target.resize(static_cast<std::size_t>(n));
        path = target.front() == '/' ? target : folder_of(path) + "/" + target;
    }
    return path;
}

}  // namespace

int AppendFile::check_appendable(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        if (errno != ENOENT) return errno;
        // Nothing there yet (or a symlink to nothing): the folder it would
        // be created in must take it.
        return ::access(folder_of(where_created(path)).c_str(), W_OK | X_OK) == 0 ? 0 : errno;
    }
    if (S_ISDIR(info.st_mode)) return EISDIR;
    if (!S_ISREG(info.st_mode) && !is_null_device(info)) return ENOTSUP;
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return errno;
    ::close(fd);  // Nothing was written: a failed close loses nothing.
    return 0;
}

std::error_code AppendFile::open_file() {
    // Opened for reading too, where the file lets it, so that the tail can
    // be checked. O_NONBLOCK: a FIFO put in the file's place fails here
    // instead of waiting for a reader.
    // Whether the file can be read is learned again at every open: the
    // path may name another file than before.
    constexpr int flags = O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK;
    write_only_ = false;
    int fd = ::open(path_.c_str(), O_RDWR | flags, 0666);
    if (fd < 0 && (errno == EACCES || errno == EPERM)) {
        fd = ::open(path_.c_str(), O_WRONLY | flags, 0666);
        write_only_ = fd >= 0;
    }
    if (fd < 0) return errno_code(errno);
    struct stat info {};
    std::error_code refused;
    if (::fstat(fd, &info) != 0) {
        refused = errno_code(errno);
    } else if (!S_ISREG(info.st_mode) && !is_null_device(info)) {
        refused = errno_code(ENOTSUP);  // A FIFO or device put in the file's place.
    } else if (options_.forbidden && FileId::of(info) == *options_.forbidden) {
        refused = AppendError::forbidden_file;  // The input, linked in the file's place.
    }
    if (refused) {
        ::close(fd);
        return refused;
    }
    fd_ = fd;
    open_file_ = FileId::of(info);
    // Another file: where its end lies is not known.
    expected_end_.reset();
    return {};
}

void AppendFile::close_file() {
    if (fd_ >= 0 && ::close(fd_) != 0 && close_error_ == 0) close_error_ = errno;
    fd_ = -1;
}

bool AppendFile::path_names_open_file(struct stat& info) const {
    return ::stat(path_.c_str(), &info) == 0 && FileId::of(info) == open_file_;
}

std::optional<AppendFile::Locked> AppendFile::lock(AppendResult& result) {
    // Before the lock, so that no lock waits on memory or is kept by its want.
    if (!piece_) piece_ = std::make_unique_for_overwrite<char[]>(options_.piece_bytes);
    // The file stays open from record to record; under the lock, the path
    // must still name it. When it no longer does (the file was renamed,
    // rotated or deleted since), it is opened again by name, as an open per
    // record would have.
    struct stat info {};  // The file's, from the path, once it names the open file.
    for (int attempt = 0;; ++attempt) {
        if (fd_ < 0) {
            if (const std::error_code error = open_file()) {
                result.error = error;
                return std::nullopt;
            }
        }
        if (options_.before_lock) options_.before_lock();
        const int lock_error = lock_exclusive(fd_);
        if (lock_error != 0) {
            if (locks_unsupported(lock_error)) return Locked(*this, std::nullopt, false);
            result.error = errno_code(lock_error);
            close_file();
            return std::nullopt;
        }
        if (path_names_open_file(info)) return Locked(*this, info.st_size, true);
        close_file();  // Releases the lock too.
        if (attempt == max_reopen_attempts) {
            // The file it has may be gone from every folder by now: a record
            // written there would be lost while it seemed written.
            result.error = AppendError::path_unsteady;
            return std::nullopt;
        }
    }
}

AppendResult AppendFile::append(RecordSource& source) {
    AppendResult result;
    std::optional<Locked> locked = lock(result);
    return locked ? locked->write(source) : result;
}

AppendFile::Locked::Locked(AppendFile& file, std::optional<std::int64_t> size, bool locked)
    : file_(&file), fd_(file.fd_), size_(size), locked_(locked) {}

AppendFile::Locked::Locked(Locked&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)), fd_(other.fd_), size_(other.size_), locked_(other.locked_) {}

AppendFile::Locked::~Locked() { release(); }

void AppendFile::Locked::release() {
    if (file_ != nullptr && locked_) ::flock(fd_, LOCK_UN);  // Closing releases it too, should this fail.
    file_ = nullptr;
}

bool AppendFile::Locked::tail_unknown() const {
    // (The null device has size 0 always, and no tail.)
    return file_ != nullptr && locked_ && !file_->write_only_ && size_ && *size_ > 0 && size_ != file_->expected_end_;
}

int AppendFile::Locked::truncate(std::int64_t length) {
    if (file_->options_.truncate(fd_, static_cast<off_t>(length)) != 0) return errno;
    size_ = length;
    return 0;
}

AppendResult AppendFile::Locked::write(RecordSource& source) {
    AppendFile& file = *file_;
    struct Release {
        Locked& locked;
        ~Release() { locked.release(); }
    } release{*this};
    if (!locked_) {
        const AppendResult result = file.append_unlocked(fd_, source);
        file.close_file();
        return result;
    }
    return file.append_locked(fd_, size_, source);
}

int AppendFile::close() {
    close_file();
    const int error = close_error_;
    close_error_ = 0;
    return error;
}

AppendResult AppendFile::append_locked(int fd, std::optional<std::int64_t> size, RecordSource& source) {
    AppendResult result;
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
            result.error = errno_code(error);
            take_back(fd, written, result);
            return result;
        }
    }
    result.written = true;
    // Nothing else appends under the lock: the file now ends after this record.
    expected_end_.reset();
    if (size) expected_end_ = *size + static_cast<std::int64_t>(written);
    return result;
}

void AppendFile::take_back(int fd, std::size_t written, AppendResult& result) {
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

std::optional<std::int64_t> AppendFile::end_of(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return std::nullopt;
    return info.st_size;
}

AppendResult AppendFile::append_unlocked(int fd, RecordSource& source) {
    AppendResult result;
    const auto whole = std::make_unique_for_overwrite<char[]>(source.max_bytes());
    std::size_t used = 0;
    while (const std::size_t n = source.next(whole.get() + used, source.max_bytes() - used)) used += n;
    std::size_t written = 0;
    const int error = write_all(fd, whole.get(), used, used, written, options_.after_write);
    result.error = errno_code(error);
    result.written = error == 0;
    return result;
}

}  // namespace setsort

/*
 * Reads bytes from descriptors, from memory or through wrappers that put a prefix in front or hash
 * what passes, and buffers them behind a cursor. Each read returns a byte count and an errno
 * value, where zero bytes with no error means the end and a short count does not. Cursor pulls
 * from a source into one buffer and keeps its window in step with the source's own position, so
 * nothing else may read or seek that source meanwhile.
 */
#include "setsort/io/ByteSource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

namespace setsort {

Opened<FdSource> FdSource::open(const std::string& path) { return adopt(::open(path.c_str(), O_RDONLY | O_CLOEXEC)); }

// Works on a duplicate, so the destructor closes that and leaves descriptor 0 open.
Opened<FdSource> FdSource::standard_input() { return adopt(::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0)); }

// Takes ownership of fd. A negative fd is a call that has just failed, so nothing may touch errno
// between that call and this one.
Opened<FdSource> FdSource::adopt(int fd) {
    if (fd < 0) return {nullptr, errno};
    struct stat info {};
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        // Saved before close, which may overwrite errno. If fstat failed, info is still zeroed and
        // the directory test is false, so errno is chosen.
        const int reason = S_ISDIR(info.st_mode) ? EISDIR : errno;
        ::close(fd);
        return {nullptr, reason};
    }
    return {std::unique_ptr<FdSource>(new FdSource(fd)), 0};
}

FdSource::~FdSource() { ::close(fd_); }

ReadResult FdSource::read(char* buf, std::size_t cap) {
    for (;;) {
        const ssize_t got = ::read(fd_, buf, cap);
        if (got >= 0) return {static_cast<std::size_t>(got), 0};
        if (errno != EINTR) return {0, errno};
    }
}

int FdSource::seek(std::int64_t pos) {
    errno = 0;
    const off_t at = ::lseek(fd_, pos, SEEK_SET);
    if (at == pos) return 0;
    // A device may take the seek and stay where it is (/dev/urandom): it
    // cannot seek, as a pipe cannot.
    return at < 0 && errno != 0 ? errno : ESPIPE;
}

ReadResult ByteSource::read_at(char*, std::size_t, std::int64_t) { return {0, ESPIPE}; }

// pread leaves the descriptor's offset alone, so these reads don't disturb a sequence of read
// calls.
ReadResult FdSource::read_at(char* buf, std::size_t cap, std::int64_t pos) {
    for (;;) {
        const ssize_t got = ::pread(fd_, buf, cap, pos);
        if (got >= 0) return {static_cast<std::size_t>(got), 0};
        if (errno != EINTR) return {0, errno};
    }
}

std::optional<std::int64_t> FdSource::size() {
    // Files such as /proc's report a size of 0 and hold bytes all the same;
    // pipes and devices have none.
    struct stat info {};
    if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size == 0) return std::nullopt;
    return info.st_size;
}

int FdSource::check_seekable() const { return ::lseek(fd_, 0, SEEK_CUR) >= 0 ? 0 : errno; }

ReadResult PrefixedSource::read(char* buf, std::size_t cap) {
    if (served_ == prefix_.size()) return rest_.read(buf, cap);
    // One read never spans prefix and rest: with a prefix of 10 bytes and a cap of 8, the calls
    // give 8, then 2, then bytes of rest_.
    const std::size_t n = std::min(cap, prefix_.size() - served_);
    std::memcpy(buf, prefix_.data() + served_, n);
    served_ += n;
    return {n, 0};
}

int PrefixedSource::seek(std::int64_t) { return ESPIPE; }

ReadResult HashingSource::read(char* buf, std::size_t cap) {
    const ReadResult r = inner_.read(buf, cap);
    if (r.error == 0) {
        hash_.update(buf, r.bytes);
        bytes_ += static_cast<std::int64_t>(r.bytes);
    }
    return r;
}

// Refused because a jump would make the digest skip bytes or count them twice.
int HashingSource::seek(std::int64_t) { return ESPIPE; }

// Drains what is left through read, so the digest and count also cover bytes the caller never
// asked for.
HashingSource::Digest HashingSource::finish() {
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ReadResult r = read(buffer.data(), buffer.size());
        if (r.error != 0) return {"", 0, r.error};
        if (r.bytes == 0) break;
    }
    return {hash_.hex(), bytes_, 0};
}

WholeInput read_to_end(ByteSource& source, std::string already, std::int64_t limit) {
    WholeInput whole{std::move(already), 0};
    // A source that knows its size (a regular file) larger than the limit
    // is refused before it is read; else its size is taken at once.
    if (const std::optional<std::int64_t> size = source.size(); size && *size > 0) {
        if (*size > limit) return {"", EFBIG};
        whole.bytes.reserve(static_cast<std::size_t>(*size) + whole.bytes.size());
    }
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ReadResult r = source.read(buffer.data(), buffer.size());
        if (r.error != 0) return {"", r.error};
        if (r.bytes == 0) return whole;
        // Checked for every piece, with the bytes in already counted, since the size is only a
        // hint and a file can grow while it is read.
        const auto needed = static_cast<std::int64_t>(whole.bytes.size() + r.bytes);
        if (needed > limit) return {"", EFBIG};
        if (static_cast<std::size_t>(needed) > whole.bytes.capacity()) {  // Grown by doubling, never past the limit.
            const std::int64_t doubled = 2 * static_cast<std::int64_t>(whole.bytes.capacity());
            // With capacity 65536, needed 70000 and limit 100000, doubling gives 131072 and 100000
            // is reserved. The check above keeps needed within the limit.
            whole.bytes.reserve(static_cast<std::size_t>(std::min(limit, std::max(needed, doubled))));
        }
        whole.bytes.append(buffer.data(), r.bytes);
    }
}

ReadResult MemorySource::read(char* buf, std::size_t cap) {
    // pos_ never exceeds the size, which keeps this subtraction from wrapping; seek accepts the
    // size itself as the end.
    const std::size_t n = std::min(cap, bytes_.size() - pos_);
    std::memcpy(buf, bytes_.data() + pos_, n);
    pos_ += n;
    return {n, 0};
}

ReadResult MemorySource::read_at(char* buf, std::size_t cap, std::int64_t pos) {
    if (pos < 0 || static_cast<std::uint64_t>(pos) > bytes_.size()) return {0, EINVAL};
    const std::size_t n = std::min(cap, bytes_.size() - static_cast<std::size_t>(pos));
    std::memcpy(buf, bytes_.data() + pos, n);
    return {n, 0};
}

int MemorySource::seek(std::int64_t pos) {
    if (pos < 0 || static_cast<std::uint64_t>(pos) > bytes_.size()) return EINVAL;
    pos_ = static_cast<std::size_t>(pos);
    return 0;
}

namespace {
std::size_t buffer_size_for(ByteSource& source, std::size_t wanted) {
    const std::optional<std::int64_t> size = source.size();
    // A source of 10000 bytes gets 10001, leaving room for the read that finds the end while
    // everything stays buffered.
    if (size && static_cast<std::uint64_t>(*size) < wanted) wanted = static_cast<std::size_t>(*size) + 1;
    return std::max(wanted, Cursor::min_buffer_bytes);
}
}  // namespace

Cursor::Cursor(ByteSource& source, std::size_t buffer_bytes)
    : source_(source), capacity_(buffer_size_for(source, buffer_bytes)) {
    buffer_ = std::make_unique_for_overwrite<char[]>(capacity_);
    pos_ = end_ = buffer_.get();
}

bool Cursor::refill() {
    // base_ is the source position of the buffer's first byte. Bytes not yet consumed are dropped.
    base_ += end_ - buffer_.get();
    pos_ = end_ = buffer_.get();
    return ensure(1);
}

// Slides the unread bytes to the front, then reads until n are there. n must fit capacity_, or the
// result is false. False means the end or an error, which read_errno_ tells apart; the bytes
// already buffered stay usable.
bool Cursor::ensure(std::size_t n) {
    const std::size_t kept = available();
    if (pos_ != buffer_.get()) {
        base_ += pos_ - buffer_.get();
        std::memmove(buffer_.get(), pos_, kept);
        pos_ = buffer_.get();
        end_ = pos_ + kept;
    }
    while (available() < n && read_errno_ == 0) {
        char* dest = buffer_.get() + available();
        const ReadResult got = source_.read(dest, capacity_ - available());
        read_errno_ = got.error;
        if (got.bytes == 0) break;
        end_ += got.bytes;
    }
    return available() >= n;
}

bool Cursor::seek(std::int64_t pos) {
    const std::int64_t buffered_end = base_ + (end_ - buffer_.get());
    // The end is included because the source itself stands there: the next read continues from it
    // without a seek.
    if (pos >= base_ && pos <= buffered_end) {  // Already buffered: no call on the source.
        pos_ = buffer_.get() + (pos - base_);
        return true;
    }
    if (read_errno_ != 0) return false;
    if (const int error = source_.seek(pos); error != 0) {
        read_errno_ = error;
        return false;
    }
    base_ = pos;
    pos_ = end_ = buffer_.get();
    return true;
}

}  // namespace setsort

#pragma once

// What the programs read: a source of bytes (a file, memory, bytes already
// read served again, or a source hashed as it is read), the cursor that
// reads one a character at a time, and reading a source to its end.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <string_view>
#include <vector>

#include "setsort/base/Sha256.h"
#include "setsort/io/FileIo.h"

namespace setsort {

// What one read gave: bytes read, or the errno of a failed read. No bytes
// and no error is the end of the input.
struct [[nodiscard]] ReadResult {
    std::size_t bytes = 0;
    int error = 0;
};

// Where the programs read their input from: a file descriptor or, in tests
// and fuzzers, a block of memory.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Reads up to cap bytes into buf.
    virtual ReadResult read(char* buf, std::size_t cap) = 0;
    // Moves the read position to byte offset pos: 0, or the errno of why it
    // cannot.
    [[nodiscard]] virtual int seek(std::int64_t pos) = 0;
    // The size in bytes, when it is known up front (not for a pipe, a
    // device, or a file that reports 0 but holds bytes, as /proc's do). Only
    // a hint: readers read until the input ends.
    virtual std::optional<std::int64_t> size() = 0;
    // Reads up to cap bytes at byte offset pos without moving the read
    // position, safely beside read() on another thread; a source that
    // cannot fails with ESPIPE (the default).
    virtual ReadResult read_at(char* buf, std::size_t cap, std::int64_t pos);
};

// A file opened read-only. Not copyable: it owns the descriptor.
class FdSource final : public ByteSource {
public:
    // Opens path for reading; the errno of why not when it cannot be opened
    // or is a directory (EISDIR: it opens but cannot be read as a file).
    static Opened<FdSource> open(const std::string& path);
    // Standard input, read through a descriptor of its own (a duplicate,
    // so that the source's close leaves standard input open); the errno of
    // why not when it is closed or a directory.
    static Opened<FdSource> standard_input();
    ~FdSource() override;
    FdSource(const FdSource&) = delete;
    FdSource& operator=(const FdSource&) = delete;

    ReadResult read(char* buf, std::size_t cap) override;
    [[nodiscard]] int seek(std::int64_t pos) override;
    std::optional<std::int64_t> size() override;
    ReadResult read_at(char* buf, std::size_t cap, std::int64_t pos) override;
    // 0 when the file can seek, or the errno that says why not (ESPIPE for
    // a pipe or socket).
    [[nodiscard]] int check_seekable() const;
    // The descriptor, for fstat; the source keeps owning it.
    int fd() const { return fd_; }

private:
    explicit FdSource(int fd) : fd_(fd) {}
    // The source of the descriptor fd (-1: the errno of why there is none),
    // refused when it is a directory.
    static Opened<FdSource> adopt(int fd);
    int fd_;
};

// Bytes held in memory; the view must outlive the source.
class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
    ReadResult read(char* buf, std::size_t cap) override;
    [[nodiscard]] int seek(std::int64_t pos) override;
    std::optional<std::int64_t> size() override { return static_cast<std::int64_t>(bytes_.size()); }
    ReadResult read_at(char* buf, std::size_t cap, std::int64_t pos) override;

private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
};

// The bytes already read from a source that cannot seek (a pipe), served
// again before the rest of it, so that what was read to look at the input
// is read once. It cannot seek or read ahead.
class PrefixedSource final : public ByteSource {
public:
    PrefixedSource(std::string prefix, ByteSource& rest) : prefix_(std::move(prefix)), rest_(rest) {}
    ReadResult read(char* buf, std::size_t cap) override;
    [[nodiscard]] int seek(std::int64_t pos) override;
    std::optional<std::int64_t> size() override { return std::nullopt; }

private:
    std::string prefix_;
    std::size_t served_ = 0;  // Bytes of prefix_ read so far.
    ByteSource& rest_;
};

// A source that hashes every byte read through it, and reads on to the end
// when asked, so that the hash is of the whole input. It cannot seek or
// read ahead (as a pipe cannot): every byte passes once, in order.
class HashingSource final : public ByteSource {
public:
    explicit HashingSource(ByteSource& inner) : inner_(inner) {}
    ReadResult read(char* buf, std::size_t cap) override;
    [[nodiscard]] int seek(std::int64_t pos) override;
    std::optional<std::int64_t> size() override { return inner_.size(); }
    // What the whole input was: its SHA-256 and its bytes, or the errno of
    // the read that failed.
    struct [[nodiscard]] Digest {
        std::string sha256;
        std::int64_t bytes = 0;
        int error = 0;
    };
    // Reads what is left and gives the digest of all.
    Digest finish();

private:
    ByteSource& inner_;
    Sha256 hash_;
    std::int64_t bytes_ = 0;
};

// What reading the rest of a source gave: its bytes, or the errno of the
// read that failed (EFBIG past the limit).
struct [[nodiscard]] WholeInput {
    std::string bytes;
    int error = 0;
};
// Reads source to its end, after the bytes already read, keeping at most
// limit bytes in all (EFBIG past it, before any is read when the source
// knows its size): memory grows by doubling, never past limit.
WholeInput read_to_end(ByteSource& source, std::string already, std::int64_t limit);

// Buffered character-at-a-time access to a ByteSource, with a byte position
// and seeking. A failed read or seek ends the input there and is
// remembered: no read is tried after it.
class Cursor {
public:
    static constexpr int end_of_input = -1;
    // Bytes read from the source per refill: large enough that system calls
    // are a small share of the time, small enough to stay in cache.
    static constexpr std::size_t default_buffer_bytes = std::size_t{1} << 18;

    // Smallest buffer: room for the longest look-ahead with space to spare.
    static constexpr std::size_t min_buffer_bytes = 16;

    // Reads source through a buffer of buffer_bytes (at least
    // min_buffer_bytes), or less when the source is known to be smaller.
    explicit Cursor(ByteSource& source, std::size_t buffer_bytes = default_buffer_bytes);

    // The next byte (0..255), or end_of_input.
    int peek() {
        if (pos_ == end_ && !refill()) return end_of_input;
        return static_cast<unsigned char>(*pos_);
    }
    // The byte offset bytes after the next one, or end_of_input; offset < 8.
    int peek_at(std::size_t offset) {
        if (static_cast<std::size_t>(end_ - pos_) <= offset && !ensure(offset + 1)) {
            return end_of_input;
        }
        return static_cast<unsigned char>(pos_[offset]);
    }
    // Steps past the next byte; assumes peek() was not end_of_input.
    void advance() { ++pos_; }
    // The bytes buffered from the next one on (possibly none): for fast scans.
    const char* data() const { return pos_; }
    std::size_t available() const { return static_cast<std::size_t>(end_ - pos_); }
    // Steps past n buffered bytes; assumes n <= available().
    void skip(std::size_t n) { pos_ += n; }
    // The byte offset of the next byte in the source.
    std::int64_t position() const { return base_ + (pos_ - buffer_.get()); }
    // Continues reading at byte offset pos, from the buffer when it holds pos;
    // false, with the failure remembered, when the source cannot seek there.
    bool seek(std::int64_t pos);
    // True once a read or seek on the source has failed.
    bool read_failed() const { return read_errno_ != 0; }
    // The errno of the failed read or seek, or 0 when none has failed.
    int read_errno() const { return read_errno_; }

private:
    // Refills the empty buffer; false at the end of the input.
    bool refill();
    // Makes at least n bytes available when the input holds them.
    bool ensure(std::size_t n);

    ByteSource& source_;
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_;
    const char* pos_;
    const char* end_;
    std::int64_t base_ = 0;  // Source offset of buffer_[0].
    int read_errno_ = 0;  // Set by the first failed read or seek; no read is tried after it.
};

}  // namespace setsort

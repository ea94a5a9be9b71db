#pragma once

// The append file: records written whole under a lock, the file opened again
// by name when it was replaced, a failed append taken back, and the lock
// held for one append through which a caller may look at the tail first.
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <type_traits>

#include "setsort/io/FileIo.h"

namespace setsort {

// Where a record's bytes come from, piece by piece, so that a record of any
// size can be written through a buffer of fixed size.
class RecordSource {
public:
    // The smallest buffer next() accepts: room for the record's first lines
    // or for one value.
    static constexpr std::size_t min_piece_bytes = 256;

    virtual ~RecordSource() = default;
    // Writes the record's next bytes into buf (cap >= min_piece_bytes) and
    // returns their count; 0 once the whole record has been produced.
    virtual std::size_t next(char* buf, std::size_t cap) = 0;
    // The most bytes the whole record can take.
    virtual std::size_t max_bytes() const = 0;
};

// The failures of an append that no errno names, as std::error_code values
// of append_category(): the path names the forbidden file of AppendOptions
// (the program's input, linked in the file's place), or it named another
// file than the one opened at every lock, however often the append opened
// it again.
enum class AppendError { forbidden_file = 1, path_unsteady = 2 };
const std::error_category& append_category() noexcept;
std::error_code make_error_code(AppendError error) noexcept;
// An errno as an error code (its message is strerror's).
inline std::error_code errno_code(int error) noexcept { return {error, std::generic_category()}; }

// How an AppendFile writes. The defaults are what the programs use; tests
// make writes small or stop a run in the middle of a record.
struct AppendOptions {
    // Most bytes handed to one write call: what Linux writes at most per call.
    std::size_t max_write_bytes = 0x7ffff000;
    // Bytes of record gathered before they are written: large enough that
    // the calls cost little, small enough that a record of any size needs
    // no memory of its size.
    std::size_t piece_bytes = std::size_t{1} << 20;
    // Called after every successful write of a record with the bytes of
    // that record written so far (a test seam; unset in the programs).
    std::function<void(std::size_t)> after_write;
    // Cuts the file to length bytes, as ftruncate does (a test seam that
    // fails as an append-only file does; ftruncate in the programs).
    std::function<int(int fd, off_t length)> truncate = [](int fd, off_t length) { return ::ftruncate(fd, length); };
    // Called before each lock is taken, once the file is open (a test seam
    // that changes what the path names between an open and its lock; unset
    // in the programs).
    std::function<void()> before_lock;
    // A file never to append to, whatever name it gets: a program's input,
    // which a link may put in the path's place between two records. An open
    // of the path that finds it fails with AppendError::forbidden_file.
    std::optional<FileId> forbidden;
};

// What became of one append.
struct [[nodiscard]] AppendResult {
    bool written = false;          // The whole record is in the file.
    std::error_code error;         // Why not, when not written: an errno, or an AppendError.
    // What a file of records found at its tail before the append (see
    // AppendFile::Locked::tail_unknown): bytes of a torn record removed,
    // and bytes of one that could not be removed, and why.
    std::int64_t repaired_bytes = 0;
    std::int64_t kept_torn_bytes = 0;
    int kept_torn_error = 0;
    // When not written: bytes of this record that could not be taken back,
    // so that the file now ends in them, and why.
    std::int64_t kept_partial_bytes = 0;
    int kept_partial_error = 0;
    std::int64_t tail_bytes_read = 0;  // Bytes read to look at the tail.
};

// A file that records are appended to, one whole record at a time. The
// first append opens the file for appending (creating it with mode 0666 less
// the umask), and the file stays open for the next ones. Each append takes
// an exclusive flock, checks that the path still names the open file (when
// it does not, because the file was renamed, rotated or deleted, it opens
// the path again, as an open per record would have), writes the record in
// pieces and releases the lock. Under the lock:
// - two writers never mix inside a record, whatever its size;
// - a record that cannot be written whole is taken back: the file is cut to
//   where the record began, so that it holds only whole records;
// - the caller that knows the records' layout may look at the file's tail
//   first (lock(), then Locked::tail_unknown()), to remove what a writer
//   killed in the middle of a record left. A file the process may write but
//   not read is only appended to.
// The file must be a regular file, or the null device; anything else
// (a FIFO, a socket, a device) is refused with ENOTSUP, without waiting,
// and the forbidden file of the options with AppendError::forbidden_file.
// On a file system without locks each record is built whole and appended
// with one write, and nothing is taken back.
class AppendFile {
public:
    AppendFile(std::string path, AppendOptions options = {});
    ~AppendFile();
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    // One append under way: the file open and locked (on a file system
    // without locks, open alone) from lock() until the append is written
    // or the object goes, which releases the lock, an exception included.
    class Locked {
    public:
        ~Locked();
        Locked(Locked&& other) noexcept;
        Locked(const Locked&) = delete;
        Locked& operator=(const Locked&) = delete;
        Locked& operator=(Locked&&) = delete;

        // The open file, readable where the file lets it.
        int fd() const { return fd_; }
        // The file's size under this lock (nullopt when not known).
        std::optional<std::int64_t> size() const { return size_; }
        // True when what the file ends in is not known to this object: the
        // file is readable, not empty, and no longer ends where this
        // object's last append left it (before the first append, or after
        // another writer appended, or was killed inside a record, since).
        bool tail_unknown() const;
        // Cuts the file to length bytes (the options' truncate): 0, or the
        // errno of why not (an append-only file: EPERM).
        [[nodiscard]] int truncate(std::int64_t length);
        // Appends the whole record that source produces and releases the
        // lock. Passes on what source throws; the lock is released either
        // way.
        AppendResult write(RecordSource& source);

    private:
        friend class AppendFile;
        Locked(AppendFile& file, std::optional<std::int64_t> size, bool locked);
        void release();

        AppendFile* file_;
        int fd_;
        std::optional<std::int64_t> size_;
        bool locked_;  // False on a file system without locks.
    };

    // Opens the file when it is not open and takes the lock for one append;
    // nullopt, with result.error saying why, when it cannot. Throws
    // std::bad_alloc when there is no memory for the write buffer, taken
    // before the lock.
    std::optional<Locked> lock(AppendResult& result);

    // Appends the whole record that source produces: lock(), then write().
    AppendResult append(RecordSource& source);

    const std::string& path() const { return path_; }

    // Closes the file; 0, or the errno of a failed close since the last
    // call (a write that the file system reports only then).
    [[nodiscard]] int close();

    // 0 when records can be appended to path: an existing regular file (or
    // the null device) opens for appending, or a missing one's folder lets
    // it be created (it is not created here; through a dangling symlink, the
    // folder its links end in). Otherwise the errno that says
    // why not: ENOTSUP for a FIFO, socket or device, EISDIR for a folder.
    // Never waits: a FIFO is refused without being opened.
    [[nodiscard]] static int check_appendable(const std::string& path);

private:
    // Opens path_ as fd_; nothing, or why not (ENOTSUP: not a regular file).
    [[nodiscard]] std::error_code open_file();
    void close_file();
    // True when the path names the file open as fd_ (same device and
    // inode), with its stat in info.
    bool path_names_open_file(struct stat& info) const;
    // Appends under the lock to fd, whose size is size (nullopt when not known).
    AppendResult append_locked(int fd, std::optional<std::int64_t> size, RecordSource& source);
    AppendResult append_unlocked(int fd, RecordSource& source);
    // Cuts the `written` bytes of a failed record back off the file's end,
    // or notes in result that they stay.
    void take_back(int fd, std::size_t written, AppendResult& result);
    // The size of the file fd, when fstat tells it.
    static std::optional<std::int64_t> end_of(int fd);

    std::string path_;
    AppendOptions options_;
    int fd_ = -1;                     // The file, open from the first append on; -1 when not open.
    FileId open_file_;                // Its device and inode, to tell whether the path still names it.
    int close_error_ = 0;             // errno of a failed close not yet reported.
    std::optional<std::int64_t> expected_end_;  // Where this object's last append left the file's end.
    bool write_only_ = false;         // The file can be written but not read: its tail is never checked.
    std::unique_ptr<char[]> piece_;
};

}  // namespace setsort

template <>
struct std::is_error_code_enum<setsort::AppendError> : std::true_type {};

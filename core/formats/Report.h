#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

#include "Record.h"

namespace setsort {

// How a ReportFile writes. The defaults are what the programs use; tests
// make writes small or stop a run in the middle of a record.
struct ReportOptions {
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
};

// What became of one append.
struct AppendResult {
    bool written = false;          // The whole record is in the report.
    int error = 0;                 // errno of the failure when not written.
    std::int64_t repaired_bytes = 0;  // Bytes of a torn record removed before it (see below).
    // A torn record found before it that could not be removed, and why.
    std::int64_t kept_torn_bytes = 0;
    int kept_torn_error = 0;
    // When not written: bytes of this record that could not be taken back,
    // so that the report now ends in them, and why.
    std::int64_t kept_partial_bytes = 0;
    int kept_partial_error = 0;
    std::int64_t tail_bytes_read = 0;  // Bytes read to check the tail.
};

// A report file that records are appended to, one whole record at a time.
// The first append opens the file for appending (creating it with mode 0666
// less the umask), and the file stays open for the next ones. Each append
// takes an exclusive flock, checks that the path still names the open file
// (when it does not, because the report was renamed, rotated or deleted, it
// opens the path again, as an open per record would have), writes the record
// in pieces and releases the lock. Under the lock:
// - two runs never mix inside a record, whatever its size;
// - a record that cannot be written whole is taken back: the file is cut to
//   where the record began, so that it holds only whole records;
// - before the first append of this object, and before any later one when
//   the file no longer ends where this object's last append left it, bytes
//   after the file's last whole record that are a proper prefix of a record
//   as the writer produces it (what a run killed in the middle of a record
//   leaves) are removed, and their count reported. Any other bytes are never
//   touched.
// The report must be a regular file, or the null device; anything else
// (a FIFO, a socket, a device) is refused with ENOTSUP, without waiting.
// On a file system without locks each record is built whole and appended
// with one write, and nothing is taken back or repaired.
class ReportFile {
public:
    explicit ReportFile(std::string path, ReportOptions options = {});
    ~ReportFile();
    ReportFile(const ReportFile&) = delete;
    ReportFile& operator=(const ReportFile&) = delete;

    // Appends the whole record that source produces. Throws std::bad_alloc
    // when there is no memory for the write buffer.
    AppendResult append(RecordSource& source);

    const std::string& path() const { return path_; }

    // Closes the report; 0, or the errno of a failed close since the last
    // call (a write that the file system reports only then).
    int close();

    // 0 when records can be appended to path: an existing regular file (or
    // the null device) opens for appending, or a missing one's folder lets
    // it be created (it is not created here). Otherwise the errno that says
    // why not: ENOTSUP for a FIFO, socket or device, EISDIR for a folder.
    // Never waits: a FIFO is refused without being opened.
    static int check_appendable(const std::string& path);

private:
    // Opens path_ as fd_; 0 or the errno of why not (ENOTSUP: not a regular file).
    int open_report();
    void close_report();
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
    ReportOptions options_;
    int fd_ = -1;                     // The report, open from the first append on; -1 when not open.
    dev_t device_ = 0;                // Its device and inode, to tell whether the path still names it.
    ino_t inode_ = 0;
    int close_error_ = 0;             // errno of a failed close not yet reported.
    std::optional<std::int64_t> expected_end_;  // Where this object's last append left the file's end.
    bool write_only_ = false;         // The report can be written but not read: its tail is never checked.
    std::unique_ptr<char[]> piece_;
};

// The report routine of the sort's design, beside the report it writes.
// Prints " -Saving set [num_set]" on console, then appends the set's record
// (set number, both counters, k and the size sorted values of array) to
// report as one whole record (see ReportFile). The notice is printed either
// way; the result tells whether the record was written. With threads > 1, a
// record of at least min_two_thread_record_values values is formatted on
// two threads (TwoThreadRecord), with the same bytes.
AppendResult save(const int* array, int size, ReportFile& report, int k, std::int64_t m_cmp,
                  std::int64_t i_cmp, int num_set, std::ostream& console, int threads = 1);

// The fewest values whose record save formats on two threads: two pieces,
// one for each thread. At one piece there is nothing to share; at two the
// record takes 0.56x the time of one thread already. Measured in
// bench/README.md, "Formatting on two threads".
constexpr int min_two_thread_record_values = 2 * TwoThreadRecord::values_per_piece;

// As above, on a ReportFile of its own for the file save_file. Returns 0,
// or the errno of why the record could not be written whole.
int save(const int* array, int size, const char* save_file, int k, std::int64_t m_cmp,
          std::int64_t i_cmp, int num_set, std::ostream& console);

}  // namespace setsort

#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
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
};

// What became of one append.
struct AppendResult {
    bool written = false;          // The whole record is in the report.
    int error = 0;                 // errno of the failure when not written.
    std::int64_t repaired_bytes = 0;  // Bytes of a torn record removed before it (see below).
};

// A report file that records are appended to, one whole record at a time.
// Each append opens the file for appending (creating it with mode 0666 less
// the umask), takes an exclusive flock on it, writes the record in pieces,
// and closes it, which releases the lock. Under the lock:
// - two runs never mix inside a record, whatever its size;
// - a record that cannot be written whole is taken back: the file is cut to
//   where the record began, so that it holds only whole records;
// - before the first append of this object, bytes after the file's last
//   whole record that are a proper prefix of a record (what a run killed in
//   the middle of a record leaves) are removed, and their count reported.
//   Any other bytes are never touched.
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

private:
    AppendResult append_locked(int fd, RecordSource& source);
    AppendResult append_unlocked(int fd, RecordSource& source);

    std::string path_;
    ReportOptions options_;
    bool tail_checked_ = false;
    std::unique_ptr<char[]> piece_;
};

}  // namespace setsort

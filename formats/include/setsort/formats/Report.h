#pragma once

// The report file: records appended whole under a lock, a torn record at
// its end repaired, and save, the design's routine that writes one set.
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "setsort/formats/Record.h"
#include "setsort/formats/RecordBatch.h"
#include "setsort/io/AppendFile.h"
#include "setsort/base/Threads.h"

namespace setsort {

// How a report file writes (AppendOptions: the programs' defaults, and the
// tests' seams).
using ReportOptions = AppendOptions;

// What the look at a report's tail found and did.
struct TailRepair {
    std::int64_t removed = 0;     // Bytes of a torn record cut off.
    std::int64_t kept_torn = 0;   // Bytes of a torn record that could not be cut off.
    int error = 0;                // Why they could not.
    std::int64_t bytes_read = 0;  // Bytes the look read.
};

// What a report knows of its records, for the file locked (and readable)
// as locked: a torn record at the end of the file, right after its last
// whole record (or at its start), is removed when it is a proper prefix of
// a record as RecordFormatter writes it (what a run killed in the middle of
// a record leaves). Any other bytes are never touched. The search back for
// where such a record begins gives up at the first byte, run of digits or
// line that no record holds, so a long tail of anything else costs a few
// reads.
TailRepair repair_tail(AppendFile::Locked& locked);

// The report file: records appended whole under a lock (AppendFile). Before
// this object's first append, and before any later one when the file no
// longer ends where its last append left it, the tail is looked at under
// the same lock and a torn record that an interrupted run left is removed
// (repair_tail); the append's result counts what was removed or kept.
class ReportFile {
public:
    explicit ReportFile(std::string path, ReportOptions options = {}) : file_(std::move(path), std::move(options)) {}

    // Appends the whole record that source produces (see AppendFile).
    AppendResult append(RecordSource& source);
    const std::string& path() const { return file_.path(); }
    // Closes the file; 0, or the errno of a failed close.
    [[nodiscard]] int close() { return file_.close(); }
    [[nodiscard]] static int check_appendable(const std::string& path) { return AppendFile::check_appendable(path); }

private:
    AppendFile file_;
};

// Appends the records of batch (not empty) to report together, then prints
// each set's notice, " -Saving set [N]", in order, and clears the batch.
// When the records cannot be written together (taken back whole), each is
// tried again on its own, so that a fault that one record meets (a size
// limit, a full disk) costs the records it would have cost one at a time.
// When what was written cannot be taken back (an append-only file), the
// records it holds whole count as written and are never appended again,
// the record it ends inside is reported with the bytes of it that stay, and
// only the records after that one are tried on their own.
// Returns what became of each set's record, in order; the first result also
// tells what the first append did to a torn tail. The notices are printed
// either way, as save prints its one.
std::vector<AppendResult> save(RecordBatch& batch, ReportFile& report, std::ostream& console);

// The report routine of the sort's design, beside the report it writes.
// Appends the set's record (set number, both counters, k and the size sorted
// values of array) to report as one whole record (see AppendFile), then
// prints " -Saving set [num_set]" on console: a notice printed stands for a
// record in the file, should the run be killed. The notice is printed
// either way; the result tells whether the record was written. When threads allow
// more than one thread, a record of at least min_two_thread_record_values
// values is formatted on two (TwoThreadRecord), with the same bytes.
AppendResult save(const int* array, int size, ReportFile& report, int k, std::int64_t m_cmp,
                  std::int64_t i_cmp, int num_set, std::ostream& console, const ThreadPolicy& threads = {});

}  // namespace setsort

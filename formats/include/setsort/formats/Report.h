#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "setsort/formats/Record.h"
#include "setsort/io/AppendFile.h"
#include "setsort/sort/Threads.h"

namespace setsort {

// How a report file writes (AppendOptions: the programs' defaults, and the
// tests' seams).
using ReportOptions = AppendOptions;

// What a report knows of its records: a torn record at the end of the file,
// right after its last whole record (or at its start), is removed when it is
// a proper prefix of a record as RecordFormatter writes it (what a run killed
// in the middle of a record leaves). Any other bytes are never touched. The
// search back for where such a record begins gives up at the first byte,
// run of digits or line that no record holds, so a long tail of anything
// else costs a few reads.
class ReportTailCheck final : public TailCheck {
public:
    TailRepair repair(int fd, std::int64_t size, const AppendOptions& options) const override;
};

// The report file: records appended whole under a lock (AppendFile), with
// the report's tail check.
class ReportFile final : public AppendFile {
public:
    explicit ReportFile(std::string path, ReportOptions options = {})
        : AppendFile(std::move(path), std::move(options), &tail_check_) {}

private:
    static const ReportTailCheck tail_check_;
};

// The records of consecutive small sets, formatted and held to be appended
// together: one lock and one write for all of them, where each record alone
// costs four system calls (group commit). Appended, they are whole records
// in set order, as one record at a time would leave them.
class RecordBatch final : public RecordSource {
public:
    // Bytes a batch holds at most: a record that would take it past them
    // waits for the next batch, and a set whose record alone could take
    // more is appended on its own (bench/README.md, "Group commit").
    static constexpr std::size_t default_max_bytes = std::size_t{64} << 10;

    explicit RecordBatch(std::size_t max_bytes = default_max_bytes);

    // True when record may be held beside the records held now: it cannot
    // take more bytes than are left.
    bool fits(const RecordFormatter& record) const;
    // Formats record (which fits) and holds its bytes, for set num_set.
    void add(RecordFormatter& record, int num_set);

    bool empty() const { return sets_.empty(); }
    // The numbers of the sets whose records are held, in order.
    const std::vector<int>& sets() const { return sets_; }
    // The bytes of the i-th record held, and where they begin and end
    // among the bytes of all.
    std::string_view record(std::size_t i) const;
    std::size_t start(std::size_t i) const { return i == 0 ? 0 : ends_[i - 1]; }
    std::size_t end(std::size_t i) const { return ends_[i]; }
    // Drops every record held.
    void clear() noexcept;

    // The bytes of the records held, piece by piece.
    std::size_t next(char* buf, std::size_t cap) override;
    std::size_t max_bytes() const override { return bytes_.size(); }

private:
    std::size_t max_bytes_;
    std::string bytes_;
    std::size_t sent_ = 0;        // Bytes next() has handed out.
    std::vector<int> sets_;
    std::vector<std::size_t> ends_;  // Where each record's bytes end.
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

#pragma once

// The writer of a run's records to its report, which words what became of
// each set's record, and the words of an append's failure.
#include <iosfwd>
#include <string>
#include <system_error>

#include "setsort/formats/RecordBatch.h"
#include "setsort/formats/Report.h"
#include "setsort/hybrid_sort.h"
#include "setsort/base/Threads.h"

namespace setsort {

// Why an append to a report failed, in words: the errno's text, the words
// of AppendFile's own errors (AppendError), and what ENOTSUP means for a
// report.
std::string append_failure_text(const std::error_code& error);

// Writes the records of a run's sets to a report, and says on err, as
// "PROGRAM: ...", what became of each beside its being written (a torn
// record removed or kept before it, a record not written and why, bytes of
// it that could not be cut back off). A small set's record is held in a
// batch with those of the sets after it and appended with them (one lock
// and one write); a large one's is appended alone, after the batch before
// it. Every notice goes to console once its record is appended (or its
// append failed, which err is told), so that the notices stay in set order
// and no notice stands for a record that a kill kept from the report.
// flush() appends what is held: the caller calls it before anything that
// may wait (a read of the input) or print (a warning). Running out of
// memory never escapes from either: it ends the writing at the first set
// not saved (out_of_memory_at()), since a stream that writes a warning
// would swallow the exception.
class ReportWriter {
public:
    // report, console and err must outlive the writer.
    ReportWriter(ReportFile& report, std::string program, const ThreadPolicy& threads, std::ostream& console,
                 std::ostream& err);

    // Saves the record of set num_set: its n sorted values, k and counts.
    void save(const int* values, int n, int k, const SortCounts& counts, int num_set) noexcept;
    // Appends the records held.
    void flush() noexcept;

    // The first set that could not be saved for want of memory (no later
    // set is saved), or 0.
    int out_of_memory_at() const { return out_of_memory_at_; }
    // True when a record could not be written.
    bool failed() const { return failed_; }

private:
    // Says on err what the append of set num_set's record did beside
    // writing it.
    void tell(const AppendResult& saved, int num_set);
    // Stops saving at set num_set, dropping the records held: those not
    // appended stay unsaved, with no notice.
    void give_up(int num_set) noexcept;

    ReportFile& report_;
    std::string program_;
    const ThreadPolicy& threads_;
    std::ostream& console_;
    std::ostream& err_;
    RecordBatch batch_;
    bool failed_ = false;
    int out_of_memory_at_ = 0;
};

}  // namespace setsort

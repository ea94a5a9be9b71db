/*
 * Saves sorted sets to the report and tells the user on the error stream what went wrong. save
 * collects records in a batch and flush writes the batch out; a record waiting there reaches the
 * report only through flush, which save calls when the next record does not fit. Both pass each
 * outcome to tell. Running out of memory is final: give_up drops the batch, and every later save
 * and flush returns at once.
 */
#include "setsort/formats/ReportWriter.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <ostream>
#include <utility>
#include <vector>

namespace setsort {

std::string append_failure_text(const std::error_code& error) {
    if (error == std::errc::not_supported) return "not a regular file (a FIFO, socket or device)";
    return error.message();
}

ReportWriter::ReportWriter(ReportFile& report, std::string program, const ThreadPolicy& threads,
                           std::ostream& console, std::ostream& err)
    : report_(report), program_(std::move(program)), threads_(threads), console_(console), err_(err) {}

void ReportWriter::save(const int* values, int n, int k, const SortCounts& counts, int num_set) noexcept {
    if (out_of_memory_at_ != 0) return;
    try {
        RecordFormatter record(values, n, k, counts, num_set);
        // Flushing before the new record is added or written directly keeps the records in the
        // order of the save calls.
        if (!batch_.fits(record)) flush();
        // flush catches its own bad_alloc, so a failure in it shows only in this field.
        if (out_of_memory_at_ != 0) return;
        if (batch_.fits(record)) {
            batch_.add(record, num_set);
            return;
        }
        // A record too big for the batch even after the flush goes to the report by itself.
        tell(setsort::save(values, n, report_, k, counts.merge_comparisons, counts.insertion_shifts, num_set,
                           console_, threads_),
             num_set);
    } catch (const std::bad_alloc&) {
        give_up(num_set);
    }
}

void ReportWriter::flush() noexcept {
    if (batch_.empty() || out_of_memory_at_ != 0) return;
    const int first = batch_.sets().front();
    try {
        const std::vector<int> sets = batch_.sets();
        const std::vector<AppendResult> saved = setsort::save(batch_, report_, console_);
        for (std::size_t i = 0; i < sets.size(); ++i) tell(saved[i], sets[i]);
    } catch (const std::bad_alloc&) {
        give_up(first);
    }
}

void ReportWriter::tell(const AppendResult& saved, int num_set) {
    const std::string& path = report_.path();
    if (saved.repaired_bytes > 0) {
        err_ << program_ << ": " << path << ": removed the last " << saved.repaired_bytes
             << " bytes, an unfinished record that an interrupted run left\n";
    }
    if (saved.kept_torn_bytes > 0) {
        err_ << program_ << ": " << path << ": the " << saved.kept_torn_bytes << " bytes before set " << num_set
             << "'s record are an unfinished record that an interrupted run left, and cannot be removed: "
             << std::strerror(saved.kept_torn_error) << '\n';
    }
    // A removed or kept torn tail is reported even when the record was written, and does not set
    // failed_.
    if (saved.written) return;
    failed_ = true;
    err_ << program_ << ": cannot write set " << num_set << " to " << path << ": " << append_failure_text(saved.error)
         << '\n';
    if (saved.kept_partial_bytes > 0) {
        err_ << program_ << ": " << path << " now ends in " << saved.kept_partial_bytes << " bytes of set " << num_set
             << "'s unfinished record, which cannot be cut back off: " << std::strerror(saved.kept_partial_error)
             << '\n';
    }
}

void ReportWriter::give_up(int num_set) noexcept {
    failed_ = true;
    out_of_memory_at_ = num_set;
    batch_.clear();
}

}  // namespace setsort

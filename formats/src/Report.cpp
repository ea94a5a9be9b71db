// The report file: its appends, each after a look at a tail it does not
// know (TailRepair.cpp), and save, which appends a set's record or a batch.
#include "setsort/formats/Report.h"

#include <algorithm>
#include <optional>
#include <ostream>
#include <string_view>
#include <vector>

#include "setsort/formats/TwoThreadRecord.h"

namespace setsort {

namespace {

void print_notice(std::ostream& console, int num_set) { console << " -Saving set [" << num_set << "]\n"; }

// The bytes of one record already formatted, as a record source.
class FormattedRecord final : public RecordSource {
public:
    explicit FormattedRecord(std::string_view bytes) : bytes_(bytes) {}
    std::size_t next(char* buf, std::size_t cap) override {
        const std::size_t n = std::min(cap, bytes_.size());
        std::copy_n(bytes_.data(), n, buf);
        bytes_.remove_prefix(n);
        return n;
    }
    std::size_t max_bytes() const override { return bytes_.size(); }

private:
    std::string_view bytes_;
};

// What a batch that failed together left of each record, where the bytes it
// wrote could not be taken back: the records that they hold whole are in
// the file, the one they end inside keeps its first bytes, and the rest are
// tried alone, as one record at a time would have been. Returns the index
// of the first record to try alone.
std::size_t keep_what_stays(const RecordBatch& batch, const AppendResult& together,
                            std::vector<AppendResult>& results) {
    const auto kept = static_cast<std::size_t>(together.kept_partial_bytes);
    std::size_t i = 0;
    while (i < results.size() && batch.end(i) <= kept) ++i;  // Whole in the file: written.
    if (i == results.size() || batch.start(i) == kept) return i;
    results[i] = AppendResult{.error = together.error,
                              .kept_partial_bytes = static_cast<std::int64_t>(kept - batch.start(i)),
                              .kept_partial_error = together.kept_partial_error};
    return i + 1;
}

}  // namespace

AppendResult ReportFile::append(RecordSource& source) {
    AppendResult result;
    std::optional<AppendFile::Locked> locked = file_.lock(result);
    if (!locked) return result;
    TailRepair repair;
    if (locked->tail_unknown()) repair = repair_tail(*locked);
    result = locked->write(source);
    result.repaired_bytes = repair.removed;
    result.kept_torn_bytes = repair.kept_torn;
    result.kept_torn_error = repair.error;
    result.tail_bytes_read = repair.bytes_read;
    return result;
}

std::vector<AppendResult> save(RecordBatch& batch, ReportFile& report, std::ostream& console) {
    const std::size_t count = batch.sets().size();
    // Every allocation comes before the append: once a record is in the
    // file, nothing may fail before the batch is cleared.
    std::vector<AppendResult> results(count, AppendResult{.written = true});
    const AppendResult together = report.append(batch);
    if (together.written || count == 1) {
        results[0] = together;
    } else {
        for (std::size_t i = keep_what_stays(batch, together, results); i < count; ++i) {
            FormattedRecord alone(batch.record(i));
            results[i] = report.append(alone);
        }
        results[0].repaired_bytes += together.repaired_bytes;
        if (together.kept_torn_bytes > 0) {
            results[0].kept_torn_bytes = together.kept_torn_bytes;
            results[0].kept_torn_error = together.kept_torn_error;
        }
    }
    for (const int num_set : batch.sets()) print_notice(console, num_set);
    batch.clear();
    return results;
}

AppendResult save(const int* array, int size, ReportFile& report, int k, std::int64_t m_cmp,
                  std::int64_t i_cmp, int num_set, std::ostream& console, const ThreadPolicy& threads) {
    RecordFormatter record(array, size, k, {m_cmp, i_cmp}, num_set);
    AppendResult result;
    if (threads_to_use(threads) < 2 || size < min_two_thread_record_values) {
        result = report.append(record);
    } else {
        TwoThreadRecord two(record, threads);
        result = report.append(two);
    }
    // After the append, so that no notice stands for a record that a kill
    // kept from the file.
    print_notice(console, num_set);
    return result;
}

}  // namespace setsort

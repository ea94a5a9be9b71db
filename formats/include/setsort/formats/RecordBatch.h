#pragma once

// The records of consecutive small sets, held and appended together (group
// commit).
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "setsort/formats/Record.h"
#include "setsort/io/AppendFile.h"

namespace setsort {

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
    // Empties the batch for the next records; the memory stays, so that the
    // next batch takes none.
    void clear() noexcept;

    // The bytes of the records held, piece by piece.
    std::size_t next(char* buf, std::size_t cap) override;
    // The source's bound on what next() hands out: the bytes held now (with
    // the room after the last record), not the batch's capacity.
    std::size_t max_bytes() const override { return bytes_.size(); }

private:
    std::size_t max_bytes_;  // The capacity: what fits() lets the batch hold.
    std::string bytes_;
    std::size_t sent_ = 0;        // Bytes next() has handed out.
    std::vector<int> sets_;
    std::vector<std::size_t> ends_;  // Where each record's bytes end.
};

}  // namespace setsort

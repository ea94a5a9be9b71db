#pragma once

// The report record of one set, byte for byte: its formatter, and the
// matcher that tells whether bytes are (the start of) such a record.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "setsort/hybrid_sort.h"
#include "setsort/io/AppendFile.h"

namespace setsort {

// The report record of one set, byte for byte:
//
//   Set [NUM_SET]
//     Merge sort comparisons:  M_CMP
//     Insertion sort comparisons:  I_CMP
//
//     k:  K
//     n:  V1 V2 ... VN <- every value followed by one space
//   <- an empty line
//
// Numbers are decimal with a leading '-' when negative.

// The record of one set: size sorted values at values (size >= 0), the
// threshold, both counters (merge comparisons as M_CMP, insertion shifts as
// I_CMP) and the set's number.
class RecordFormatter final : public RecordSource {
public:
    RecordFormatter(const int* values, int size, int k, const SortCounts& counts, int num_set)
        : values_(values), size_(size), k_(k), counts_(counts), num_set_(num_set) {}

    std::size_t next(char* buf, std::size_t cap) override;
    std::size_t max_bytes() const override;

    // The most bytes one value takes with its space: "-2147483648 ".
    static constexpr std::size_t max_value_bytes = 12;
    // Writes the values [from, to) as the record holds them to buf, which
    // has room for max_value_bytes each; returns the bytes written. Reads
    // only: several threads may format parts of one record at once.
    std::size_t format_values(int from, int to, char* buf) const;
    // The most bytes of everything but the values: the texts and four numbers.
    static constexpr std::size_t max_header_bytes = 200;
    // Writes the record's texts and numbers before its values to buf, which
    // has room for max_header_bytes; returns the bytes written.
    std::size_t format_header(char* buf) const;
    // The values the record holds.
    int size() const { return size_; }

private:
    enum class Part { header, values, end, done };
    const int* values_;
    int size_;
    int k_;
    SortCounts counts_;
    int num_set_;
    Part part_ = Part::header;
    int next_value_ = 0;
};

// How bytes compare with the record layout above.
enum class RecordMatch {
    proper_prefix,  // They follow the layout as far as they go but end before the record does.
    whole,          // They are exactly one record.
    other,          // They leave the layout somewhere (or run on past a whole record).
};

// Matches bytes, fed in pieces, that start where a record would, against the
// layout as the writer produces it: numbers without leading zeros or "-0",
// set numbers from 1, counters within int64, k and values within int. No
// bytes at all are a proper prefix.
class RecordMatcher {
public:
    // Matches the next bytes.
    void feed(std::string_view bytes);
    // How the bytes fed so far compare.
    RecordMatch result() const;

private:
    bool step(char c);  // False once the bytes have left the layout.
    // Within the values, steps through bytes[i..] as step would while they
    // are values and their spaces, without a call per byte; returns where
    // it stopped, at the end or at a byte for step to judge.
    std::size_t feed_values(std::string_view bytes, std::size_t i);
    // Steps through a number of the range [min, max] as the writer writes
    // one; false for a byte that is not part of it.
    bool number_step(char c, std::int64_t min, std::int64_t max);

    int field_ = 0;               // Index of the field being matched.
    std::size_t at_ = 0;          // Bytes of the field matched so far.
    std::uint64_t magnitude_ = 0; // The number being matched, without its sign.
    bool negative_ = false;       // It has a '-'.
    bool left_ = false;           // The bytes have left the layout.
};

// What a look back over a report's tail needs to know of the layout above,
// derived from the same table the matcher follows.
namespace record_layout {

// The first bytes of every record: "Set [".
std::string_view opening();
// The last bytes of every record, after its last value's space: "\n\n".
std::string_view closing();
// True for every byte a record can hold: the bytes of its texts, digits,
// '-' and the space after each value.
bool can_hold(char c);
// The same as a table by byte value, built once from the layout, for a
// look back that asks of every byte it reads.
const std::array<bool, 256>& held_bytes();
// The longest run of digits and signs in a record: a counter of 19 digits
// (a run of 20 is allowed, for a sign). A longer run is no record's.
constexpr int max_number_bytes = 20;
// Bytes that end every whole record: the last value's last digit, its
// space and the record's closing text.
std::size_t end_bytes();
// True when last, end_bytes() long, ends a whole record.
bool ends_a_record(std::string_view last);
// True when a line whose first bytes are ahead (as many as opening() has,
// fewer only at the end of the file) can be a line of a record; an empty
// line is one.
bool could_be_a_line(std::string_view ahead);

}  // namespace record_layout

}  // namespace setsort

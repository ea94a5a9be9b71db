#pragma once

#include <cstddef>
#include <cstdint>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <string>
#include <string_view>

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

// The record of one set: size sorted values at values (size >= 0), the
// threshold, both counters and the set's number.
class RecordFormatter final : public RecordSource {
public:
    RecordFormatter(const int* values, int size, int k, std::int64_t m_cmp, std::int64_t i_cmp,
                    int num_set)
        : values_(values), size_(size), k_(k), m_cmp_(m_cmp), i_cmp_(i_cmp), num_set_(num_set) {}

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
    std::int64_t m_cmp_;
    std::int64_t i_cmp_;
    int num_set_;
    Part part_ = Part::header;
    int next_value_ = 0;
};

// The record of a RecordFormatter, its values formatted on two threads:
// pieces of values_per_piece values alternate between a helper thread and
// the thread that calls next, and come out in order, byte for byte as the
// formatter's own. The helper starts with the object and stops with it
// (also when not all was read); where no thread can start, all is done on
// the caller's. Not copyable: it owns the thread.
class TwoThreadRecord final : public RecordSource {
public:
    // Values per piece: enough that handing a piece over costs little
    // beside formatting it, few enough that the two buffers stay small
    // (768 KiB each at most).
    static constexpr int values_per_piece = 1 << 16;

    // Formats record's record; record must outlive this object.
    explicit TwoThreadRecord(const RecordFormatter& record);
    ~TwoThreadRecord() override;
    TwoThreadRecord(const TwoThreadRecord&) = delete;
    TwoThreadRecord& operator=(const TwoThreadRecord&) = delete;

    std::size_t next(char* buf, std::size_t cap) override;
    std::size_t max_bytes() const override { return record_.max_bytes(); }

private:
    // A piece formatted by the helper, waiting to be handed out.
    struct Slot {
        std::unique_ptr<char[]> bytes;
        std::size_t length = 0;
        int piece = -1;      // The piece it holds once ready.
        bool ready = false;  // Formatted, and not yet handed out whole.
    };
    enum class Stage { header, values, end, done };

    // Formats the odd pieces into the two slots in turn, each once its slot
    // is free; stops early when the object goes.
    void help();
    int pieces() const;
    // Copies bytes from piece_at_ on into buf[used, cap); true once all of
    // them are out.
    bool copy_out(std::string_view bytes, char* buf, std::size_t cap, std::size_t& used);
    // Formats as many values of the current piece as fit into buf[used, cap).
    void format_here(char* buf, std::size_t cap, std::size_t& used);
    // The slot of odd piece, once the helper has formatted it.
    Slot& wait_for(int piece);
    void release(Slot& slot);

    const RecordFormatter& record_;
    std::string header_;  // The record's texts before its values.
    Stage stage_ = Stage::header;
    int piece_ = 0;              // The piece being handed out.
    std::size_t piece_at_ = 0;   // Of it (or of the header or end), the bytes handed out; values for a piece formatted here.
    Slot slots_[2];
    std::mutex mutex_;
    std::condition_variable changed_;
    bool stopping_ = false;
    std::thread helper_;  // Last: started once the rest is ready; not joinable when it could not start.
};

// The record of one set as one string (tests, and reports without locks).
std::string format_record(const int* array, int size, int k, std::int64_t m_cmp, std::int64_t i_cmp,
                          int num_set);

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
    // Steps through a number of the range [min, max] as the writer writes
    // one; false for a byte that is not part of it.
    bool number_step(char c, std::int64_t min, std::int64_t max);

    int field_ = 0;               // Index of the field being matched.
    std::size_t at_ = 0;          // Bytes of the field matched so far.
    std::uint64_t magnitude_ = 0; // The number being matched, without its sign.
    bool negative_ = false;       // It has a '-'.
    bool left_ = false;           // The bytes have left the layout.
};

// RecordMatcher over bytes given whole.
RecordMatch match_record(std::string_view bytes);

// What a look back over a report's tail needs to know of the layout above,
// derived from the same table the matcher follows.
namespace record_layout {

// The first bytes of every record: "Set [".
std::string_view opening();
// True for every byte a record can hold: the bytes of its texts, digits,
// '-' and the space after each value.
bool can_hold(char c);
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

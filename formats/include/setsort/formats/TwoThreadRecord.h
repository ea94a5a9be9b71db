#pragma once

// A large set's record formatted on two threads, byte for byte as on one.
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "setsort/formats/Record.h"
#include "setsort/base/Threads.h"

namespace setsort {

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

    // Formats record's record; record must outlive this object. The helper
    // starts as threads allows.
    TwoThreadRecord(const RecordFormatter& record, const ThreadPolicy& threads = {});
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
    std::jthread helper_;  // Last: started once the rest is ready; not joinable when it could not start.
};

// The fewest values whose record save formats on two threads: two pieces,
// one for each thread. At one piece there is nothing to share; at two the
// record takes 0.56x the time of one thread already. Measured in
// bench/README.md, "Formatting on two threads".
constexpr int min_two_thread_record_values = 2 * TwoThreadRecord::values_per_piece;

}  // namespace setsort

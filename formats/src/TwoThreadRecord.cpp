/*
 * Writes one record out through repeated next calls, each adding to the caller's buffer: the
 * header, the values in pieces, then the closing text. The calling thread formats even pieces
 * straight into the buffer, while a helper thread formats odd ones ahead into two slots. A slot
 * belongs to the helper while ready is false and to next while it is true; mutex_ guards that flag
 * and changed_ announces each change.
 */
#include "setsort/formats/TwoThreadRecord.h"

#include <algorithm>
#include <cstring>

namespace setsort {

namespace {
constexpr std::size_t max_value_bytes = RecordFormatter::max_value_bytes;
constexpr std::size_t max_header_bytes = RecordFormatter::max_header_bytes;
}  // namespace

TwoThreadRecord::TwoThreadRecord(const RecordFormatter& record, const ThreadPolicy& threads) : record_(record) {
    header_.resize(max_header_bytes);
    header_.resize(record.format_header(header_.data()));
    if (pieces() < 2) return;
    // The buffers come before the thread, which writes into them as soon as it runs.
    for (Slot& slot : slots_) slot.bytes = std::make_unique_for_overwrite<char[]>(values_per_piece * max_value_bytes);
    // Without a thread every piece is formatted here.
    try_start_thread(threads, helper_, [this] { help(); });
}

TwoThreadRecord::~TwoThreadRecord() {
    if (!helper_.joinable()) return;
    {
        // The helper may be waiting for a slot that next will never release, so it is woken to
        // stop before the join.
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    helper_.join();
}

int TwoThreadRecord::pieces() const {
    return (record_.size() + values_per_piece - 1) / values_per_piece;
}

void TwoThreadRecord::help() {
    for (int piece = 1; piece < pieces(); piece += 2) {
        // Odd pieces take the slots in turn: 1 uses slot 0, 3 slot 1, 5 slot 0 again, so the
        // helper can be two pieces ahead.
        Slot& slot = slots_[(piece / 2) % 2];
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [&] { return stopping_ || !slot.ready; });
            if (stopping_) return;
        }
        const int from = piece * values_per_piece;
        slot.length = record_.format_values(from, std::min(record_.size(), from + values_per_piece), slot.bytes.get());
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            slot.piece = piece;
            slot.ready = true;
        }
        changed_.notify_all();
    }
}

TwoThreadRecord::Slot& TwoThreadRecord::wait_for(int piece) {
    Slot& slot = slots_[(piece / 2) % 2];
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return slot.ready && slot.piece == piece; });
    return slot;
}

void TwoThreadRecord::release(Slot& slot) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        slot.ready = false;
    }
    changed_.notify_all();
}

bool TwoThreadRecord::copy_out(std::string_view bytes, char* buf, std::size_t cap, std::size_t& used) {
    const std::size_t n = std::min(cap - used, bytes.size() - piece_at_);
    std::memcpy(buf + used, bytes.data() + piece_at_, n);
    used += n;
    piece_at_ += n;
    // With 10 bytes to copy and room for 4 on each call, piece_at_ goes 4, 8, then back to 0, and
    // only the third call returns true.
    if (piece_at_ != bytes.size()) return false;
    piece_at_ = 0;
    return true;
}

void TwoThreadRecord::format_here(char* buf, std::size_t cap, std::size_t& used) {
    const int first = piece_ * values_per_piece;
    // Here piece_at_ counts values already formatted, whereas copy_out uses it for bytes.
    const int from = first + static_cast<int>(piece_at_);
    const int to = std::min(record_.size(), first + values_per_piece);
    const auto room = static_cast<int>(std::min<std::size_t>((cap - used) / max_value_bytes, values_per_piece));
    const int last = std::min(to, from + room);
    used += record_.format_values(from, last, buf + used);
    piece_at_ = static_cast<std::size_t>(last - first);
    if (last == to) {
        ++piece_;
        piece_at_ = 0;
    }
}

std::size_t TwoThreadRecord::next(char* buf, std::size_t cap) {
    std::size_t used = 0;
    while (used < cap && stage_ != Stage::done) {
        if (stage_ == Stage::header) {
            if (!copy_out(header_, buf, cap, used)) break;
            stage_ = Stage::values;
        } else if (stage_ == Stage::end) {
            if (!copy_out(record_layout::closing(), buf, cap, used)) break;
            stage_ = Stage::done;
        } else if (piece_ == pieces()) {
            stage_ = Stage::end;
        } else if (piece_ % 2 == 0 || !helper_.joinable()) {
            // format_here reserves max_value_bytes for each value, so a buffer smaller than that
            // would make next return 0 here before the record is done.
            if (cap - used < max_value_bytes) break;
            format_here(buf, cap, used);
        } else {
            Slot& slot = wait_for(piece_);
            if (!copy_out(std::string_view(slot.bytes.get(), slot.length), buf, cap, used)) break;
            release(slot);
            ++piece_;
        }
    }
    return used;
}

}  // namespace setsort

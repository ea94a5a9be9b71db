// The records of consecutive small sets, held to be appended together.
#include "setsort/formats/RecordBatch.h"

#include <algorithm>

namespace setsort {

RecordBatch::RecordBatch(std::size_t max_bytes) : max_bytes_(max_bytes) { bytes_.reserve(max_bytes); }

bool RecordBatch::fits(const RecordFormatter& record) const {
    // Reckons with the record's upper bound, so a batch can turn down a record whose actual text
    // would have fit.
    return bytes_.size() + record.max_bytes() <= max_bytes_;
}

void RecordBatch::add(RecordFormatter& record, int num_set) {
    const std::size_t start = bytes_.size();
    // The formatter's next gives 0 also when no further value fits, so the spare room lets a 0
    // below mean the record is finished.
    bytes_.resize(start + record.max_bytes() + RecordSource::min_piece_bytes);
    std::size_t at = start;
    while (const std::size_t got = record.next(bytes_.data() + at, bytes_.size() - at)) at += got;
    bytes_.resize(at);
    sets_.push_back(num_set);
    ends_.push_back(at);
}

std::string_view RecordBatch::record(std::size_t i) const {
    return std::string_view(bytes_).substr(start(i), end(i) - start(i));
}

void RecordBatch::clear() noexcept {
    bytes_.clear();
    // Must go back along with bytes_, or the subtraction in next would wrap around.
    sent_ = 0;
    sets_.clear();
    ends_.clear();
}

std::size_t RecordBatch::next(char* buf, std::size_t cap) {
    // Sent bytes stay in bytes_, since save may append single records again after a failed batch.
    const std::size_t n = std::min(cap, bytes_.size() - sent_);
    std::copy_n(bytes_.data() + sent_, n, buf);
    sent_ += n;
    return n;
}

}  // namespace setsort

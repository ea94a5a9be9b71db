#include "setsort/io/Prefaulter.h"

#include <sys/mman.h>

#include <algorithm>

namespace setsort {

Prefaulter::~Prefaulter() {
    if (!thread_.joinable()) return;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        asked_.clear();
    }
    thread_.request_stop();  // Wakes the wait; the jthread joins as it goes.
}

void Prefaulter::populate(void* data, std::size_t bytes) {
    if (!started_) {
        started_ = true;
        // No thread: the writer faults its pages in itself.
        try_start_thread(policy_, thread_, [this](const std::stop_token& stop) { run(stop); });
    }
    if (!thread_.joinable()) return;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        asked_.push_back({data, bytes});
    }
    wake_.notify_one();
}

void Prefaulter::run(const std::stop_token& stop) {
    for (;;) {
        Range range{};
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (!wake_.wait(lock, stop, [this] { return !asked_.empty(); })) return;
            range = asked_.front();
            asked_.pop_front();
        }
#ifdef MADV_POPULATE_WRITE
        // Fails harmlessly (EINVAL) on kernels before 5.14, and on memory
        // given back in the meantime (ENOMEM): then the writer faults the
        // pages in itself, as without a Prefaulter.
        ::madvise(range.data, range.bytes, MADV_POPULATE_WRITE);
#else
        static_cast<void>(range);
#endif
    }
}

PrefaultingPool::PrefaultingPool(bool prefault, ThreadPolicy policy) {
    if (prefault) prefaulter_ = std::make_unique<Prefaulter>(std::move(policy));
}

void PrefaultingPool::prefault(const RawBuffer& buffer, std::size_t from, std::size_t bytes) {
    if (prefaulter_ == nullptr || !buffer.mapped() || from >= buffer.size()) return;
    prefaulter_->populate(static_cast<char*>(buffer.data()) + from, std::min(bytes, buffer.size() - from));
}

void PrefaultingPool::filling(const RawBuffer& buffer, std::size_t chunk) {
    const std::size_t chunk_bytes = fill_chunk_bytes();
    if (chunk == 0) {
        prefault(buffer, 0, (prefault_ahead_chunks + 1) * chunk_bytes);
    } else {
        prefault(buffer, (chunk + prefault_ahead_chunks) * chunk_bytes, chunk_bytes);
    }
}

}  // namespace setsort

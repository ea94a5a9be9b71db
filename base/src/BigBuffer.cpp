#include "setsort/base/BigBuffer.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <new>

namespace setsort {

namespace {

// Backs the pages of [data, data + bytes) now: by MADV_POPULATE_WRITE where
// the kernel has it (Linux 5.14), else by writing a byte of each page.
void back_pages(void* data, std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
    if (::madvise(data, bytes, MADV_POPULATE_WRITE) == 0) return;
#endif
    constexpr std::size_t page = 4096;
    auto* bytes_at = static_cast<volatile unsigned char*>(data);
    for (std::size_t at = 0; at < bytes; at += page) bytes_at[at] = 0;
}

}  // namespace

RawBuffer::RawBuffer(std::size_t bytes, Pages pages) {
    if (bytes < huge_page_bytes) {
        data_ = ::operator new(bytes == 0 ? 1 : bytes);
        bytes_ = bytes;
        return;
    }
    // Round up to whole huge pages and map one more to align the start.
    const std::size_t rounded = (bytes + huge_page_bytes - 1) / huge_page_bytes * huge_page_bytes;
    const std::size_t mapped = rounded + huge_page_bytes;
    void* mapping = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(mapping);
    const std::uintptr_t aligned = (start + huge_page_bytes - 1) & ~(huge_page_bytes - 1);
    mapping_ = mapping;
    mapped_bytes_ = mapped;
    data_ = reinterpret_cast<void*>(aligned);
    bytes_ = rounded;
    if (pages == Pages::backed_now) {
        back_pages(data_, rounded);
    } else {
        ::madvise(data_, rounded, MADV_HUGEPAGE);  // Only advice: ignored where unsupported.
    }
}

RawBuffer::~RawBuffer() {
    // An empty or moved-from buffer lands in the heap branch, where deleting null does nothing.
    if (mapped_bytes_ != 0) {
        ::munmap(mapping_, mapped_bytes_);
    } else {
        ::operator delete(data_);
    }
}

RawBuffer BlockPool::take(std::size_t bytes) {
    auto best = kept_.end();
    for (auto it = kept_.begin(); it != kept_.end(); ++it) {
        // Of equally large buffers the first is kept as best.
        if (it->size() >= bytes && (best == kept_.end() || it->size() < best->size())) best = it;
    }
    if (best == kept_.end()) return RawBuffer(bytes);
    RawBuffer taken = std::move(*best);
    kept_.erase(best);
    return taken;
}

void BlockPool::give(RawBuffer buffer) noexcept {
    // The parameter owns the memory, so returning here frees it.
    if (buffer.size() < min_kept_bytes) return;
    try {
        kept_.push_back(std::move(buffer));
    } catch (const std::bad_alloc&) {
        // No room to keep it: it is freed instead (push_back left it here).
    }
}

std::size_t BlockPool::kept_bytes() const {
    std::size_t bytes = 0;
    // Counts usable bytes, without the extra huge page mapped for alignment.
    for (const RawBuffer& b : kept_) bytes += b.size();
    return bytes;
}

}  // namespace setsort

#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace setsort {

// Uninitialised memory for large arrays. Sizes from huge_page_bytes up are
// mapped directly, aligned to huge_page_bytes and marked for transparent
// huge pages: first touching a 4 KiB page is expensive on the machines this
// runs on, and one fault per 2 MiB costs far less than 512. Smaller sizes
// come from the heap. Not copyable; it owns the memory.
class RawBuffer {
public:
    // The size of a huge page on x86-64 and the smallest mapped size.
    static constexpr std::size_t huge_page_bytes = std::size_t{2} << 20;

    RawBuffer() = default;
    // At least bytes of memory; throws std::bad_alloc when there is none.
    explicit RawBuffer(std::size_t bytes);
    ~RawBuffer();
    RawBuffer(const RawBuffer&) = delete;
    RawBuffer& operator=(const RawBuffer&) = delete;
    RawBuffer(RawBuffer&& other) noexcept { swap(other); }
    RawBuffer& operator=(RawBuffer&& other) noexcept {
        RawBuffer gone(std::move(other));
        swap(gone);
        return *this;
    }

    void* data() const { return data_; }
    // The usable bytes: at least what was asked for (mapped sizes are
    // rounded up to whole huge pages).
    std::size_t size() const { return bytes_; }
    // True when the memory is mapped (aligned to huge_page_bytes) rather
    // than from the heap.
    bool mapped() const { return mapped_bytes_ != 0; }

private:
    void swap(RawBuffer& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(bytes_, other.bytes_);
        std::swap(mapped_bytes_, other.mapped_bytes_);
        std::swap(mapping_, other.mapping_);
    }

    void* data_ = nullptr;
    std::size_t bytes_ = 0;
    void* mapping_ = nullptr;       // Start of the mapping, when mapped.
    std::size_t mapped_bytes_ = 0;  // 0 when the memory came from the heap.
};

// A thread of its own that faults memory in ahead of the thread that will
// write it: backing a fresh page (clearing it, and on a virtual machine the
// host's own fault) is the larger part of the time a long set's list and
// array take to fill, and here it runs beside the parsing instead of inside
// it. It only asks the kernel to back the pages (MADV_POPULATE_WRITE) and
// never reads or writes them, so the writer needs no synchronisation with
// it; where the kernel lacks the call, nothing is done. The thread starts
// with the first request, so that a run of small sets stays on one thread.
// Not copyable: it owns the thread.
class Prefaulter {
public:
    Prefaulter() = default;
    // Stops the thread; what was asked and not yet done is dropped.
    ~Prefaulter();
    Prefaulter(const Prefaulter&) = delete;
    Prefaulter& operator=(const Prefaulter&) = delete;

    // Asks for the bytes at data (page-aligned) to be faulted in, after
    // what was asked before; returns at once. Where no thread can start,
    // nothing is done. Called from one thread.
    void populate(void* data, std::size_t bytes);

private:
    void run();

    struct Range {
        void* data;
        std::size_t bytes;
    };
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Range> asked_;
    bool stopping_ = false;
    bool started_ = false;  // The thread was tried (joinable when it started).
    std::thread thread_;
};

// Buffers that a run has touched already, kept to be handed out again:
// memory the process has written once costs nothing more to use, while
// fresh memory costs a page fault and a page clear per page. That holds for
// large heap buffers too, which the heap gives back to the system when they
// are freed and faults in again, 4 KiB at a time, when they are asked for
// again. Small buffers are not kept: the heap reuses them well. Not
// thread-safe; not copyable, since it owns the buffers it keeps.
class BlockPool {
public:
    // Whether the pool's buffers are faulted in ahead of their use (see
    // prefault), on a Prefaulter thread of the pool's.
    enum class Prefault { no, ahead };
    explicit BlockPool(Prefault prefault = Prefault::no);
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;

    // A buffer of at least bytes: the smallest kept one that is large
    // enough, or else a new one. Throws std::bad_alloc when there is none.
    RawBuffer take(std::size_t bytes);
    // The smallest buffer kept: below it the heap's own reuse is as good.
    static constexpr std::size_t min_kept_bytes = std::size_t{64} << 10;

    // Keeps buffer for a later take when it holds at least min_kept_bytes;
    // frees it otherwise.
    void give(RawBuffer buffer);
    // The bytes of the buffers kept.
    std::size_t kept_bytes() const;

    // True when prefault does anything: the pool was made with Prefault::ahead.
    bool prefaults() const { return prefaulter_ != nullptr; }
    // Asks for bytes of buffer from offset from on (both multiples of
    // RawBuffer::huge_page_bytes, or from 0 and the rest of the buffer) to
    // be faulted in ahead of their first write, when the pool prefaults and
    // the buffer is mapped; clipped to the buffer. Called from the thread
    // that uses the pool.
    void prefault(const RawBuffer& buffer, std::size_t from, std::size_t bytes);

private:
    std::vector<RawBuffer> kept_;
    // Last, so that its thread stops before the kept buffers are freed.
    std::unique_ptr<Prefaulter> prefaulter_;
};

// An uninitialised array of n trivially copyable T in a RawBuffer.
template <class T>
class BigArray {
    static_assert(std::is_trivially_copyable_v<T>, "BigArray leaves its elements uninitialised");

public:
    BigArray() = default;
    explicit BigArray(std::size_t n) : raw_(n * sizeof(T)), size_(n) {}
    // The first n elements of buffer, which holds at least n * sizeof(T) bytes.
    BigArray(RawBuffer buffer, std::size_t n) : raw_(std::move(buffer)), size_(n) {}

    T* get() { return static_cast<T*>(raw_.data()); }
    const T* get() const { return static_cast<const T*>(raw_.data()); }
    T& operator[](std::size_t i) { return get()[i]; }
    const T& operator[](std::size_t i) const { return get()[i]; }
    std::size_t size() const { return size_; }
    // Gives up the memory, for a BlockPool to keep.
    RawBuffer release() && {
        size_ = 0;
        return std::move(raw_);
    }

private:
    RawBuffer raw_;
    std::size_t size_ = 0;
};

}  // namespace setsort

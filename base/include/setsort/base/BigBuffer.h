#pragma once

// Large buffers on huge pages (RawBuffer, Buffer) and the pool that keeps
// the ones a run has touched, to hand them out again without page faults.
#include <cstddef>
#include <new>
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

    // How a mapped buffer's pages come: on huge pages, advised, and faulted
    // in as they are first written; or backed at once, every page before
    // the constructor returns, without the advice (which makes a fault wait
    // while the kernel compacts memory for a huge page: the first sort with
    // a fresh scratch took twice the next ones, bench/README.md, "A scratch
    // ready at first use"), on huge pages only where the system gives them
    // unasked.
    enum class Pages { huge_when_written, backed_now };

    RawBuffer() = default;
    // At least bytes of memory; throws std::bad_alloc when there is none.
    explicit RawBuffer(std::size_t bytes, Pages pages = Pages::huge_when_written);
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

// Buffers that a run has touched already, kept to be handed out again:
// memory the process has written once costs nothing more to use, while
// fresh memory costs a page fault and a page clear per page. That holds for
// large heap buffers too, which the heap gives back to the system when they
// are freed and faults in again, 4 KiB at a time, when they are asked for
// again. Small buffers are not kept: the heap reuses them well. Not
// thread-safe; not copyable, since it owns the buffers it keeps. A derived
// pool may back the buffers' pages ahead of their writers (filling()).
class BlockPool {
public:
    BlockPool() = default;
    virtual ~BlockPool() = default;
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;

    // A buffer of at least bytes: the smallest kept one that is large
    // enough, or else a new one. Throws std::bad_alloc when there is none.
    RawBuffer take(std::size_t bytes);
    // The smallest buffer kept: below it the heap's own reuse is as good.
    static constexpr std::size_t min_kept_bytes = std::size_t{64} << 10;

    // Keeps buffer for a later take when it holds at least min_kept_bytes;
    // frees it otherwise, or when there is no memory to keep it (a list's
    // destructor gives its blocks back, and must not throw).
    void give(RawBuffer buffer) noexcept;
    // The bytes of the buffers kept.
    std::size_t kept_bytes() const;

    // The bytes of a mapped buffer that its user fills between two calls of
    // filling(): 0 when this pool wants no such calls (this class).
    virtual std::size_t fill_chunk_bytes() const { return 0; }
    // Told, when fill_chunk_bytes() is not 0, that the user of the mapped
    // buffer is starting to write its chunk (counted from 0) of that many
    // bytes, in order: a pool may have the pages backed ahead of the writes.
    // This class does nothing.
    virtual void filling(const RawBuffer& buffer, std::size_t chunk) {
        static_cast<void>(buffer);
        static_cast<void>(chunk);
    }

private:
    std::vector<RawBuffer> kept_;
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

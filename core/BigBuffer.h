#pragma once

#include <cstddef>
#include <new>
#include <utility>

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

private:
    void swap(RawBuffer& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(mapped_bytes_, other.mapped_bytes_);
        std::swap(mapping_, other.mapping_);
    }

    void* data_ = nullptr;
    void* mapping_ = nullptr;      // Start of the mapping, when mapped.
    std::size_t mapped_bytes_ = 0;  // 0 when the memory came from the heap.
};

// An uninitialised array of n trivially copyable T in a RawBuffer.
template <class T>
class BigArray {
public:
    BigArray() = default;
    explicit BigArray(std::size_t n) : raw_(n * sizeof(T)), size_(n) {}

    T* get() const { return static_cast<T*>(raw_.data()); }
    T& operator[](std::size_t i) const { return get()[i]; }
    std::size_t size() const { return size_; }

private:
    RawBuffer raw_;
    std::size_t size_ = 0;
};

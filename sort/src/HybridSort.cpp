#include "setsort/hybrid_sort.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "setsort/base/BigBuffer.h"
#include "setsort/sort/Func.h"

namespace setsort {

Version version() noexcept { return {SETSORT_VERSION_MAJOR, SETSORT_VERSION_MINOR, SETSORT_VERSION_PATCH}; }

struct SortScratch::Memory {
    RawBuffer buffer;
};

// The special members are defaulted here, where Memory is complete, because destroying what
// memory_ owns needs its full type.
SortScratch::SortScratch() noexcept = default;
SortScratch::~SortScratch() = default;
SortScratch::SortScratch(SortScratch&& other) noexcept = default;
SortScratch& SortScratch::operator=(SortScratch&& other) noexcept = default;

std::span<int> SortScratch::ints(std::size_t n) {
    if (n > capacity()) {
        memory_.reset();  // The old memory goes before the new is mapped.
        auto fresh = std::make_unique<Memory>();
        // Backed now: the sort that asked for it writes all of it.
        fresh->buffer = RawBuffer(sizeof(int) * n, RawBuffer::Pages::backed_now);
        memory_ = std::move(fresh);
    }
    if (!memory_) return {};
    return {static_cast<int*>(memory_->buffer.data()), capacity()};
}

std::span<std::byte> SortScratch::bytes(std::size_t bytes) {
    // Rounds up to whole ints without overflowing near the largest size: with 4-byte ints, 10
    // bytes give 2 + 1 = 3.
    const std::span<int> room = ints(bytes / sizeof(int) + (bytes % sizeof(int) != 0 ? 1 : 0));
    return std::as_writable_bytes(room);
}

void SortScratch::reserve(std::size_t n, std::size_t value_bytes) {
    // The most any sort takes: a room as large as the range (the generic
    // sort's two buffers, or any sort on threads; the int sort's n ints).
    (void)bytes(n * std::max<std::size_t>(value_bytes, sizeof(int)));
}

std::size_t SortScratch::capacity() const noexcept { return memory_ ? memory_->buffer.size() / sizeof(int) : 0; }

void SortScratch::release() noexcept { memory_.reset(); }

namespace {

// Checks that values can be sorted with int indexes.
void check_size(std::span<int> values) {
    if (values.size() > static_cast<std::size_t>(INT_MAX)) {
        throw std::length_error("setsort::hybrid_sort: more than INT_MAX ints; sort them through the iterator overload");
    }
}

// True when values and scratch's memory share an int.
bool overlaps(std::span<const int> values, const SortScratch& scratch) {
    const std::span<const int> held = scratch.held();
    if (values.empty() || held.empty()) return false;
    const auto begin = [](std::span<const int> s) { return reinterpret_cast<std::uintptr_t>(s.data()); };
    const auto end = [&](std::span<const int> s) { return begin(s) + s.size_bytes(); };
    // Half-open ranges, so values that end exactly where the scratch memory begins do not overlap
    // it.
    return begin(values) < end(held) && begin(held) < end(values);
}

// Checks what options ask for before any value is touched.
void check_options(std::span<const int> values, const SortOptions& options) {
    if (options.kernel && !kernel_named(kernel_name(*options.kernel))) {
        throw std::invalid_argument("setsort::hybrid_sort: " + std::to_string(static_cast<int>(*options.kernel)) +
                                    " names no kernel (avx512, avx2, plain or literal)");
    }
    if (options.kernel && !kernel_supported(*options.kernel)) {
        throw std::invalid_argument(std::string("setsort::hybrid_sort: this CPU does not run the ") +
                                    kernel_name(*options.kernel) + " kernel");
    }
    // Must come before ints() runs, since growing the scratch would free the memory the values lie
    // in.
    if (options.scratch != nullptr && overlaps(values, *options.scratch)) {
        throw std::invalid_argument(
            "setsort::hybrid_sort: the values lie in the scratch memory the sort would use beside them");
    }
}

}  // namespace

std::span<const int> SortScratch::held() const noexcept {
    if (!memory_) return {};
    return {static_cast<const int*>(memory_->buffer.data()), capacity()};
}

namespace detail {

SortCounts sort_ints(std::span<int> values, int k, int threads, int kernel, SortScratch* scratch, unsigned rules) {
    SortOptions options;
    options.threads = threads;
    // -1 stands for no choice, which leaves SortRun's own default kernel in place.
    if (kernel != -1) options.kernel = static_cast<Kernel>(kernel);
    options.scratch = scratch;
    check_size(values);
    check_options(values, options);
    SortRun run;
    if (options.kernel) run.kernel = *options.kernel;
    run.threads.threads = options.threads;
    run.stable = (rules & stable_rule) != 0;
    run.counted = (rules & uncounted_rule) == 0;
    // Comes after the checks, so bad options throw even when there is nothing to sort.
    if (values.empty()) return {};
    // The literal kernel sorts without this buffer, so the scratch is not grown for it.
    if (scratch != nullptr && run.kernel != Kernel::literal) run.scratch = scratch->ints(values.size()).data();
    return sort_counted(values.data(), static_cast<int>(values.size()), k, run);
}

}  // namespace detail

}  // namespace setsort

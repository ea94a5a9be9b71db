#include "setsort/hybrid_sort.h"

#include <climits>
#include <stdexcept>
#include <string>

#include "setsort/sort/BigBuffer.h"
#include "setsort/sort/Func.h"

namespace setsort {

struct SortScratch::Memory {
    RawBuffer buffer;
};

SortScratch::SortScratch() noexcept = default;
SortScratch::~SortScratch() = default;
SortScratch::SortScratch(SortScratch&& other) noexcept = default;
SortScratch& SortScratch::operator=(SortScratch&& other) noexcept = default;

std::span<int> SortScratch::ints(std::size_t n) {
    if (n > capacity()) {
        memory_.reset();  // The old memory goes before the new is mapped.
        auto fresh = std::make_unique<Memory>();
        fresh->buffer = RawBuffer(sizeof(int) * n);
        memory_ = std::move(fresh);
    }
    if (!memory_) return {};
    return {static_cast<int*>(memory_->buffer.data()), capacity()};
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

}  // namespace

SortCounts hybrid_sort(std::span<int> values, int k, int threads) {
    SortOptions options;
    options.threads = threads;
    return hybrid_sort(values, k, options);
}

SortCounts hybrid_sort(std::span<int> values, int k, const SortOptions& options) {
    check_size(values);
    SortRun run;
    if (options.kernel) {
        if (!kernel_supported(*options.kernel)) {
            throw std::invalid_argument(std::string("setsort::hybrid_sort: this CPU does not run the ") +
                                        kernel_name(*options.kernel) + " kernel");
        }
        run.kernel = *options.kernel;
    }
    run.threads.threads = options.threads;
    SortCounts counts;
    if (values.empty()) return counts;
    const int n = static_cast<int>(values.size());
    if (options.scratch != nullptr && run.kernel != Kernel::literal) {
        insertion_sort_with_scratch(values.data(), n, k, options.scratch->ints(values.size()).data(), run,
                                    counts.merge_comparisons, counts.insertion_shifts);
    } else {
        insertion_sort(values.data(), n, k, run, counts.merge_comparisons, counts.insertion_shifts);
    }
    return counts;
}

}  // namespace setsort

#include "Func.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <ostream>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "BigBuffer.h"
#include "SortKernel.h"

namespace setsort {

namespace {

using sort_kernel::Kernel;

struct Counts {
    std::int64_t merge = 0;
    std::int64_t shifts = 0;
    Counts& operator+=(const Counts& other) {
        merge += other.merge;
        shifts += other.shifts;
        return *this;
    }
};

// Ranges at least this long are split between threads, and no thread gets
// less of a merge than this; below it a thread costs more than the work it
// takes over (bench/README.md, "What bounds the threads").
constexpr int min_parallel_length = 1 << 16;
// Ranges up to this long get their scratch buffer on the stack.
constexpr int stack_scratch_ints = 1024;

// The recursive body of the sort. Sorts the values of a[p..r] into a[p..r]
// when to_scratch is false, else into scratch[p..r] (the same indexes of
// the other buffer). Each split sorts its halves into the buffer it does not
// end in and merges them back from there, so no level copies its input. A
// range of at most k elements, or of fewer than two, is a leaf.
void hybrid_sort(const Kernel& kernel, int* a, int* scratch, int p, int r, int k, bool to_scratch,
                 Counts& counts) {
    const int length = r - p + 1;
    if (length <= k || length < 2) {
        counts.shifts += kernel.leaf_sort(a + p, (to_scratch ? scratch : a) + p, length);
        return;
    }
    const int q = p + (r - p) / 2;  // (p + r) / 2 without overflow.
    hybrid_sort(kernel, a, scratch, p, q, k, !to_scratch, counts);
    hybrid_sort(kernel, a, scratch, q + 1, r, k, !to_scratch, counts);
    counts.merge += to_scratch ? sort_kernel::merge_step(kernel, a, scratch, p, q, r) : sort_kernel::merge_step(kernel, scratch, a, p, q, r);
}

// Runs body(part) for part 0 .. parts - 1, each on a thread of its own but
// the last, which runs on the calling thread; when a thread cannot be
// started (the system refuses one, or there is no memory for it) its part
// runs here too.
template <class Body>
void run_in_parallel(int parts, const Body& body) {
    std::vector<std::jthread> threads;
    std::vector<int> inline_parts;
    try {
        threads.reserve(static_cast<std::size_t>(parts));
    } catch (const std::bad_alloc&) {
        // Threads are then started without room reserved, or not at all.
    }
    for (int part = 0; part + 1 < parts; ++part) {
        try {
            if (thread_start_hook != nullptr) thread_start_hook();
            threads.emplace_back([&body, part] { body(part); });
        } catch (const std::system_error&) {
            inline_parts.push_back(part);
        } catch (const std::bad_alloc&) {
            inline_parts.push_back(part);
        }
    }
    for (int part : inline_parts) body(part);
    body(parts - 1);
}

// Places the runs src[p..q] and src[q+1..r] in dst[p..r] as merge_step does,
// the merge cut into `threads` stretches of the output that are merged at
// once.
std::int64_t merge_into_parallel(const Kernel& kernel, const int* src, int* dst, int p, int q, int r,
                                 int threads) {
    const int n1 = q - p + 1;
    const int n2 = r - q;
    const int parts = parallel_parts(n1 + n2, threads);
    if (parts <= 1 || src[q] <= src[q + 1] || src[r] < src[p]) return sort_kernel::merge_step(kernel, src, dst, p, q, r);
    const int* left = src + p;
    const int* right = src + q + 1;
    run_in_parallel(parts, [&](int part) {
        const int begin = static_cast<int>(static_cast<std::int64_t>(n1 + n2) * part / parts);
        const int end = static_cast<int>(static_cast<std::int64_t>(n1 + n2) * (part + 1) / parts);
        const int i0 = sort_kernel::split_point(left, n1, right, n2, begin);
        const int i1 = sort_kernel::split_point(left, n1, right, n2, end);
        kernel.merge(left + i0, i1 - i0, right + (begin - i0), (end - i1) - (begin - i0), dst + p + begin);
    });
    return sort_kernel::merge_comparisons(left, n1, right, n2);
}

// hybrid_sort on up to `threads` threads: the halves of a long range are
// sorted at once (each with half the threads) and the merge is cut between
// the threads. The counts are those of hybrid_sort.
void hybrid_sort_parallel(const Kernel& kernel, int* a, int* scratch, int p, int r, int k,
                          bool to_scratch, int threads, Counts& counts) {
    const int length = r - p + 1;
    if (threads <= 1 || length <= k || length < min_parallel_length) {
        hybrid_sort(kernel, a, scratch, p, r, k, to_scratch, counts);
        return;
    }
    const int q = p + (r - p) / 2;
    Counts halves[2];
    const int left_threads = threads / 2;
    run_in_parallel(2, [&](int half) {
        // Counted on the thread's own stack and stored once: counters that
        // two threads update in one cache line would pass it to and fro.
        Counts mine;
        if (half == 0) {
            hybrid_sort_parallel(kernel, a, scratch, p, q, k, !to_scratch, left_threads, mine);
        } else {
            hybrid_sort_parallel(kernel, a, scratch, q + 1, r, k, !to_scratch, threads - left_threads, mine);
        }
        halves[half] = mine;
    });
    counts += halves[0];
    counts += halves[1];
    counts.merge += to_scratch ? merge_into_parallel(kernel, a, scratch, p, q, r, threads)
                               : merge_into_parallel(kernel, scratch, a, p, q, r, threads);
}

// The threads a sort asked for with `threads` runs on: 0 means every core,
// and more than the cores present never run at once anyway.

void sort_range(const Kernel& kernel, int* array, int length, int k, int* scratch, int threads,
                std::int64_t& m_cmp, std::int64_t& i_cmp) {
    if (kernel.path == sort_kernel::Path::literal) {  // The algorithm as described: one thread, no scratch.
        sort_kernel::literal_sort(array, length, k, m_cmp, i_cmp);
        return;
    }
    Counts counts;
    hybrid_sort_parallel(kernel, array, scratch, 0, length - 1, k, false, threads_to_use(threads), counts);
    m_cmp += counts.merge;
    i_cmp += counts.shifts;
}

}  // namespace

void (*thread_start_hook)() = nullptr;

int threads_to_use(int threads) {
    // Asked once: finding it out reads a file each time.
    static const int cores = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    return threads > 0 ? std::min(threads, cores) : cores;
}

int parallel_parts(int length, int threads) {
    return std::clamp(length / min_parallel_length, 1, std::max(threads, 1));
}

void insertion_sort(int* array, int p, int r, int k, std::int64_t& m_cmp, std::int64_t& i_cmp) {
    insertion_sort(array, p, r, k, m_cmp, i_cmp, 1);
}

void insertion_sort(int* array, int p, int r, int k, std::int64_t& m_cmp, std::int64_t& i_cmp,
                    int threads) {
    const int length = r - p + 1;
    if (length < 1) return;
    // Splits depend only on the range's length, so the range is sorted as
    // indexes 0..length-1, which the scratch buffer mirrors.
    if (length <= stack_scratch_ints) {
        int scratch[stack_scratch_ints];
        sort_range(sort_kernel::active_kernel(), array + p, length, k, scratch, threads, m_cmp, i_cmp);
        return;
    }
    BigArray<int> scratch(static_cast<std::size_t>(length));
    sort_range(sort_kernel::active_kernel(), array + p, length, k, scratch.get(), threads, m_cmp, i_cmp);
}

void insertion_sort_with_scratch(int* array, int n, int k, int* scratch, int threads, std::int64_t& m_cmp,
                                 std::int64_t& i_cmp) {
    if (n >= 1) sort_range(sort_kernel::active_kernel(), array, n, k, scratch, threads, m_cmp, i_cmp);
}

void insertion_sort_with_scratch(int* array, int n, int k, int* scratch, int threads, std::int64_t& m_cmp,
                                 std::int64_t& i_cmp, sort_kernel::Path path) {
    if (n >= 1) sort_range(sort_kernel::kernel(path), array, n, k, scratch, threads, m_cmp, i_cmp);
}

void merge(int* array, int p, int q, int r, std::int64_t& m_cmp) {
    const int n = r - p + 1;
    auto copy = std::make_unique_for_overwrite<int[]>(static_cast<std::size_t>(n));
    std::memcpy(copy.get(), array + p, sizeof(int) * static_cast<std::size_t>(n));
    const int n1 = q - p + 1;
    m_cmp += sort_kernel::merge_comparisons(copy.get(), n1, copy.get() + n1, n - n1);
    sort_kernel::active_kernel().merge(copy.get(), n1, copy.get() + n1, n - n1, array + p);
}


}  // namespace setsort

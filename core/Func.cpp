#include "Func.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>
#include <ostream>
#include <string_view>

#include "BigBuffer.h"

namespace {

// Insertion-sorts a[p..r] by shifting: each key moves left past every
// larger element, one shift counted per element it passes. Equal elements
// never pass each other. Returns the number of shifts.
std::int64_t insertion_sort_range(int* a, int p, int r) {
    std::int64_t shifts = 0;
    for (int j = p + 1; j <= r; ++j) {
        const int key = a[j];
        int i = j - 1;
        while (i >= p && a[i] > key) {
            a[i + 1] = a[i];
            --i;
        }
        a[i + 1] = key;
        shifts += j - 1 - i;
    }
    return shifts;
}

// Merges a[p..q] and a[q+1..r] through scratch, which holds at least
// q - p + 1 ints: the general merge, for runs of any lengths. Only the left
// run is copied out; the right run is read in place, which is safe because
// the write position never passes it. Returns the comparisons: one per
// element placed while both runs held elements.
std::int64_t merge_with_scratch(int* a, int p, int q, int r, int* scratch) {
    const int n1 = q - p + 1;
    std::copy(a + p, a + q + 1, scratch);
    const int* left = scratch;
    const int* const left_end = scratch + n1;
    const int* right = a + q + 1;
    const int* const right_end = a + r + 1;
    int* out = a + p;
    while (left != left_end && right != right_end) {
        const int l = *left;
        const int rv = *right;
        const bool take_left = l < rv;
        *out++ = take_left ? l : rv;
        left += take_left;
        right += !take_left;
    }
    const std::int64_t compared = (left - scratch) + (right - (a + q + 1));
    std::copy(left, left_end, out);  // The right run's rest is already in place.
    return compared;
}

// The comparisons a merge of the ascending runs left[0..n1) and
// right[0..n2) makes (right run first on ties), found without merging: every
// placement is counted but those after one run is used up. If the left run's
// last element is below the right run's last, the left run is used up first
// and the right elements above it follow uncounted; otherwise the right run
// is used up first and the left elements not below its last follow.
std::int64_t merge_comparisons(const int* left, int n1, const int* right, int n2) {
    const int left_last = left[n1 - 1];
    const int right_last = right[n2 - 1];
    std::int64_t uncounted = 0;
    if (left_last < right_last) {
        uncounted = (right + n2) - std::upper_bound(right, right + n2, left_last);
    } else {
        uncounted = (left + n1) - std::lower_bound(left, left + n1, right_last);
    }
    return std::int64_t{n1} + n2 - uncounted;
}

// Merges the ascending runs src[p..q] and src[q+1..r] into dst[p..r], where
// the left run is as long as the right one or one longer (n2 >= 1). Runs from
// both ends at once, each end branch-free: the front places the smallest
// remaining element (right first on ties), the back the largest (left last
// on ties), so the two halves of the work are independent. n2 steps at each
// end never read past a run; for an odd length one element is left between.
void merge_halves(const int* src, int* dst, int p, int q, int r) {
    const int n1 = q - p + 1;
    const int n2 = r - q;
    const int* lf = src + p;
    const int* rf = src + q + 1;
    const int* lb = src + q;
    const int* rb = src + r;
    int* df = dst + p;
    int* db = dst + r;
    for (int step = 0; step < n2; ++step) {
        const int x = *lf;
        const int y = *rf;
        const bool front_left = x < y;
        *df++ = front_left ? x : y;
        lf += front_left;
        rf += !front_left;
        const int u = *lb;
        const int v = *rb;
        const bool back_left = u >= v;
        *db-- = back_left ? u : v;
        lb -= back_left;
        rb -= !back_left;
    }
    if (n1 > n2) *df = *(lf == lb ? lf : rf);
}

// Places the ascending runs src[p..q] and src[q+1..r] in dst[p..r] and
// returns the merge's comparisons. Runs already in order, or wholly
// reversed, are copied instead of merged.
std::int64_t merge_into(const int* src, int* dst, int p, int q, int r) {
    const int n1 = q - p + 1;
    const int n2 = r - q;
    const std::int64_t compared = merge_comparisons(src + p, n1, src + q + 1, n2);
    if (src[q] <= src[q + 1]) {
        std::copy(src + p, src + r + 1, dst + p);
    } else if (src[r] < src[p]) {
        std::copy(src + q + 1, src + r + 1, dst + p);
        std::copy(src + p, src + q + 1, dst + p + n2);
    } else {
        merge_halves(src, dst, p, q, r);
    }
    return compared;
}

struct Counts {
    std::int64_t merge = 0;
    std::int64_t shifts = 0;
};

// The recursive body of insertion_sort. Sorts the values of a[p..r] into
// a[p..r] when to_scratch is false, else into scratch[p..r] (the same indexes
// of the other buffer). Each split sorts its halves into the buffer it does
// not end in, and merges them back from there, so no level copies its input.
void hybrid_sort(int* a, int* scratch, int p, int r, int k, bool to_scratch, Counts& counts) {
    const int length = r - p + 1;
    if (length <= k || length < 2) {
        int* leaf = a;
        if (to_scratch) {
            std::copy(a + p, a + r + 1, scratch + p);
            leaf = scratch;
        }
        counts.shifts += insertion_sort_range(leaf, p, r);
        return;
    }
    const int q = p + (r - p) / 2;  // (p + r) / 2 without overflow.
    hybrid_sort(a, scratch, p, q, k, !to_scratch, counts);
    hybrid_sort(a, scratch, q + 1, r, k, !to_scratch, counts);
    counts.merge += to_scratch ? merge_into(a, scratch, p, q, r) : merge_into(scratch, a, p, q, r);
}

}  // namespace

void insertion_sort(int* array, int p, int r, int k, std::int64_t& m_cmp,
                    std::int64_t& i_cmp) {
    const int length = r - p + 1;
    if (length < 1) return;
    // Splits depend only on the range's length, so the range is sorted as
    // indexes 0..length-1, which the scratch buffer mirrors.
    BigArray<int> scratch(static_cast<std::size_t>(length));
    Counts counts;
    hybrid_sort(array + p, scratch.get(), 0, length - 1, k, false, counts);
    m_cmp += counts.merge;
    i_cmp += counts.shifts;
}

void insertion_sort(int* array, int p, int r, int k, std::int64_t& m_cmp, std::int64_t& i_cmp,
                    int /*threads*/) {
    insertion_sort(array, p, r, k, m_cmp, i_cmp);
}

void merge(int* array, int p, int q, int r, std::int64_t& m_cmp) {
    auto scratch = std::make_unique_for_overwrite<int[]>(static_cast<std::size_t>(q - p + 1));
    m_cmp += merge_with_scratch(array, p, q, r, scratch.get());
}

AppendResult save(const int* array, int size, ReportFile& report, int k, std::int64_t m_cmp,
                  std::int64_t i_cmp, int num_set, std::ostream& console) {
    console << " -Saving set [" << num_set << "]\n";
    RecordFormatter record(array, size, k, m_cmp, i_cmp, num_set);
    return report.append(record);
}

bool save(const int* array, int size, const char* save_file, int k, std::int64_t m_cmp,
          std::int64_t i_cmp, int num_set, std::ostream& console) {
    ReportFile report(save_file);
    const AppendResult result = save(array, size, report, k, m_cmp, i_cmp, num_set, console);
    if (!result.written) errno = result.error;
    return result.written;
}

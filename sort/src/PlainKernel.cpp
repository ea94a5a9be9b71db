// The plain kernel: portable C++, insertion by shifting and branch-free
// merges from both ends.
#include <algorithm>
#include <climits>

#include "KernelParts.h"

namespace setsort::sort_kernel::detail {

namespace {

// The plain path.

// Insertion sort by shifting. A key below the first element moves the whole
// prefix in one block; any other key moves up past the elements above it.
// The inner loop is bounded by its index as well, so values that change
// under it cannot walk it off the range's start.
std::int64_t plain_leaf_sort(const int* src, int* dst, int n) {
    if (src != dst) copy_ints(dst, src, n);
    std::int64_t shifts = 0;
    for (int j = 1; j < n; ++j) {
        const int key = dst[j];
        if (key < dst[0]) {
            std::memmove(dst + 1, dst, sizeof(int) * static_cast<std::size_t>(j));
            dst[0] = key;
            shifts += j;
            continue;
        }
        int i = j - 1;
        while (i >= 0 && dst[i] > key) {
            dst[i + 1] = dst[i];
            --i;
        }
        dst[i + 1] = key;
        shifts += j - 1 - i;
    }
    return shifts;
}

// Merges from both ends at once, each end branch-free: the front places the
// smallest remaining element, the back the largest, so the two halves of the
// work are independent. For n1 == n2 or n1 == n2 + 1, n2 steps at each end
// never read past a run, whatever the values, and an odd length leaves one
// element between: the right run's when its two ends met there, else the
// left run's (which is also where the front stands should the values have
// changed under the merge).
void merge_from_both_ends(const int* left, int n1, const int* right, int n2, int* out) {
    const int* lf = left;
    const int* rf = right;
    const int* lb = left + n1 - 1;
    const int* rb = right + n2 - 1;
    int* df = out;
    int* db = out + n1 + n2 - 1;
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
    if (n1 > n2) *df = *(rf == rb ? rf : lf);
}

// Merges runs of any lengths from the front, branch-free.
void merge_from_front(const int* left, int n1, const int* right, int n2, int* out) {
    const int* l = left;
    const int* const le = left + n1;
    const int* r = right;
    const int* const re = right + n2;
    while (l != le && r != re) {
        const int x = *l;
        const int y = *r;
        const bool take_right = y < x;
        *out++ = take_right ? y : x;
        r += take_right;
        l += !take_right;
    }
    copy_ints(out, l, le - l);
    copy_ints(out + (le - l), r, re - r);
}

void plain_merge(const int* left, int n1, const int* right, int n2, int* out) {
    if (n2 > 0 && (n1 == n2 || n1 == n2 + 1)) {
        merge_from_both_ends(left, n1, right, n2, out);
    } else {
        merge_from_front(left, n1, right, n2, out);
    }
}

}  // namespace

const KernelTable plain_table{Kernel::plain, plain_leaf_sort, plain_merge};

}  // namespace setsort::sort_kernel::detail

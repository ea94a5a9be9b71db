// The literal kernel: the algorithm step by step as it is described.
#include <algorithm>
#include <memory>
#include <vector>

#include "KernelParts.h"
#include "setsort/split_tree.h"

namespace setsort::sort_kernel {

namespace detail {

namespace {

// The literal path: the algorithm exactly as it is described, one step at a
// time, for timing the algorithm itself. Insertion exchanges the key with its
// larger neighbour, one place per step, counting each; every merge allocates
// L and R of its own, copies both runs into them and counts each placement
// made while both still hold elements. Nothing is skipped for runs already
// in order.

std::int64_t literal_leaf_sort(const int* src, int* dst, int n) {
    if (src != dst) copy_ints(dst, src, n);
    std::int64_t shifts = 0;
    for (int j = 1; j < n; ++j) {
        const int key = dst[j];
        for (int i = j - 1; i >= 0 && dst[i] > key; --i) {
            ++shifts;
            dst[i + 1] = dst[i];
            dst[i] = key;
        }
    }
    return shifts;
}

// Merges left[0..n1) and right[0..n2) into out, through copies L and R made
// for this call, ties to the left run when stable; returns the comparisons.
std::int64_t literal_counted_merge(const int* left, int n1, const int* right, int n2, int* out, bool stable) {
    const std::unique_ptr<int[]> L(new int[static_cast<std::size_t>(n1)]);
    const std::unique_ptr<int[]> R(new int[static_cast<std::size_t>(n2)]);
    copy_ints(L.get(), left, n1);
    copy_ints(R.get(), right, n2);
    std::int64_t compared = 0;
    int a = 0;
    int b = 0;
    for (int t = 0; t < n1 + n2; ++t) {
        if (a == n1) {
            out[t] = R[b++];
        } else if (b == n2) {
            out[t] = L[a++];
        } else {
            ++compared;
            out[t] = (stable ? L[a] <= R[b] : L[a] < R[b]) ? L[a++] : R[b++];
        }
    }
    return compared;
}

void literal_merge(const int* left, int n1, const int* right, int n2, int* out) {
    literal_counted_merge(left, n1, right, n2, out, false);
}

}  // namespace

const KernelTable literal_table{Kernel::literal, literal_leaf_sort, literal_merge};

}  // namespace detail

void literal_sort(int* array, int n, int k, std::int64_t& m_cmp, std::int64_t& i_cmp, bool stable) {
    if (n < 1) return;
    split_tree::walk(
        0, n - 1, k, [&](int p, int r, int) { i_cmp += detail::literal_leaf_sort(array + p, array + p, r - p + 1); },
        [&](int p, int q, int r, int) {
            m_cmp += detail::literal_counted_merge(array + p, q - p + 1, array + q + 1, r - q, array + p, stable);
        });
}

}  // namespace setsort::sort_kernel

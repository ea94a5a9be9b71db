/*
 * Counts the comparisons made in insertion-sorted leaves as the shifts reported by a real sort
 * plus the loop-ending comparisons, found by walking the split tree over the unsorted input.
 */
#include "setsort/analysis/Comparisons.h"

#include <vector>

#include "setsort/hybrid_sort.h"
#include "setsort/split_tree.h"

namespace setsort {

std::int64_t insertion_loop_ends(std::span<const int> values, int k) {
    if (values.empty()) return 0;
    std::int64_t ends = 0;
    split_tree::walk(
        std::ptrdiff_t{0}, static_cast<std::ptrdiff_t>(values.size()) - 1, static_cast<std::ptrdiff_t>(k < 1 ? 1 : k),
        [&](std::ptrdiff_t p, std::ptrdiff_t r, int) {
            // The least value so far decides: a key not below it, ties included, meets a value
            // that stops it.
            int least = values[static_cast<std::size_t>(p)];
            for (std::ptrdiff_t j = p + 1; j <= r; ++j) {
                const int key = values[static_cast<std::size_t>(j)];
                if (key < least) {
                    least = key;  // Moves to the front: no comparison ends its loop.
                } else {
                    ++ends;
                }
            }
        },
        [](std::ptrdiff_t, std::ptrdiff_t, std::ptrdiff_t, int) {});
    return ends;
}

std::int64_t insertion_comparisons(std::span<const int> values, int k) {
    // Sorts a copy, since the loop ends depend on the input order. A leaf 3 1 2 makes 2 shifts and
    // 1 end, so 3 comparisons.
    std::vector<int> copy(values.begin(), values.end());
    return hybrid_sort(copy, k).insertion_shifts + insertion_loop_ends(values, k);
}

}  // namespace setsort

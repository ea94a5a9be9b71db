#include "setsort/analysis/Levels.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "setsort/split_tree.h"

namespace setsort {

namespace {

// The sort's two steps as the algorithm describes them, counted: insertion
// that moves each element right past the larger ones before it, and a merge
// that places the left run's element only when it is below the right's.
// Works on its own copy of the values with one scratch buffer.
class CountedSort {
public:
    explicit CountedSort(std::span<const int> values)
        : values_(values.begin(), values.end()), scratch_(values.size()) {}

    // A leaf's work: its shifts and its key comparisons.
    struct Leaf {
        std::int64_t shifts = 0;
        std::int64_t comparisons = 0;
    };

    // Insertion-sorts [p, r], counting each key comparison: one per shift,
    // and the one that ends the loop short of the front.
    Leaf leaf(int p, int r) {
        Leaf counted;
        for (int j = p + 1; j <= r; ++j) {
            const int key = values_[static_cast<std::size_t>(j)];
            int i = j - 1;
            while (i >= p && values_[static_cast<std::size_t>(i)] > key) {
                values_[static_cast<std::size_t>(i) + 1] = values_[static_cast<std::size_t>(i)];
                --i;
            }
            values_[static_cast<std::size_t>(i) + 1] = key;
            counted.shifts += j - 1 - i;
            counted.comparisons += j - 1 - i + (i >= p ? 1 : 0);
        }
        return counted;
    }

    // Merges the ascending [p, q] and [q + 1, r]; returns its comparisons.
    std::int64_t merge(int p, int q, int r) {
        int* const a = values_.data();
        int* const left = scratch_.data();
        const int n1 = q - p + 1;
        std::memcpy(left, a + p, sizeof(int) * static_cast<std::size_t>(n1));
        int i = 0;
        int j = q + 1;
        int out = p;
        std::int64_t compared = 0;
        while (i < n1 && j <= r) {
            ++compared;
            a[out++] = left[i] < a[j] ? left[i++] : a[j++];
        }
        while (i < n1) a[out++] = left[i++];
        return compared;
    }

    const int* sorted(int p) const { return values_.data() + p; }

private:
    std::vector<int> values_;
    std::vector<int> scratch_;
};

// Calls visit(p, r, depth, leaf, merge_comparisons, leaf_work, counted) for
// every range of the split tree of values at threshold k, once its step is
// done.
template <class Visit>
void visit_tree(std::span<const int> values, int k, const Visit& visit) {
    if (values.empty()) return;
    CountedSort sort(values);
    split_tree::walk(
        0, static_cast<int>(values.size()) - 1, k,
        [&](int p, int r, int depth) { visit(p, r, depth, true, 0, sort.leaf(p, r), sort); },
        [&](int p, int q, int r, int depth) { visit(p, r, depth, false, sort.merge(p, q, r), CountedSort::Leaf{}, sort); });
}

}  // namespace

std::vector<LevelCounts> count_levels(std::span<const int> values, int k) {
    std::vector<LevelCounts> levels;
    visit_tree(values, k,
               [&](int p, int r, int depth, bool leaf, std::int64_t compared, CountedSort::Leaf work, const CountedSort&) {
                   if (levels.size() <= static_cast<std::size_t>(depth)) levels.resize(static_cast<std::size_t>(depth) + 1);
                   LevelCounts& level = levels[static_cast<std::size_t>(depth)];
                   const int length = r - p + 1;
                   level.depth = depth;
                   level.min_length = level.ranges == 0 ? length : std::min(level.min_length, length);
                   level.max_length = std::max(level.max_length, length);
                   ++level.ranges;
                   level.leaves += leaf ? 1 : 0;
                   level.merge_comparisons += compared;
                   level.insertion_shifts += work.shifts;
                   level.insertion_comparisons += work.comparisons;
               });
    return levels;
}

std::vector<TreeRange> tree_ranges(std::span<const int> values, int k) {
    std::vector<TreeRange> ranges;
    visit_tree(values, k,
               [&](int p, int r, int depth, bool leaf, std::int64_t compared, CountedSort::Leaf work,
                   const CountedSort& sort) {
                   ranges.push_back({p, r, depth, leaf, compared, work.shifts, work.comparisons,
                                     std::vector<int>(sort.sorted(p), sort.sorted(p) + (r - p + 1))});
               });
    return ranges;
}

}  // namespace setsort

#pragma once

// Where a sort's counts come from: the work at each depth of its split
// tree, and every range of the tree with its own step's work.

#include <cstdint>
#include <span>
#include <vector>

#include "setsort/api.h"

namespace setsort {

// What the sort does at one depth of its split tree: the ranges there (the
// whole set at depth 0, its halves at depth 1, ...), how many are leaves,
// and the merge comparisons and insertion shifts made by their own steps.
struct LevelCounts {
    int depth = 0;
    long long ranges = 0;
    int min_length = 0;
    int max_length = 0;
    long long leaves = 0;
    std::int64_t merge_comparisons = 0;
    std::int64_t insertion_shifts = 0;
    // Insertion sort's key comparisons there: the shifts plus the
    // comparisons that end its inner loops.
    std::int64_t insertion_comparisons = 0;
};

// The depths of the sort of values at threshold k, depth 0 first; they add
// up to the sort's counts. Takes the memory of one sort: a copy of the
// values and a scratch buffer.
SETSORT_API std::vector<LevelCounts> count_levels(std::span<const int> values, int k);

// One range of the split tree as the sort finishes it: indexes p to r at
// depth, a leaf or a merge, the counts made by that range's own step (a
// leaf's shifts, or a merge's comparisons), and its values once sorted.
struct TreeRange {
    int p = 0;
    int r = 0;
    int depth = 0;
    bool leaf = false;
    std::int64_t merge_comparisons = 0;
    std::int64_t insertion_shifts = 0;
    std::int64_t insertion_comparisons = 0;  // Of a leaf: its shifts and its loop ends.
    std::vector<int> sorted;
};

// Every range of the split tree of values at threshold k, in the order the
// sort finishes them: children before their parent, left before right.
// Holds a copy of every range's values, so it is meant for small sets.
SETSORT_API std::vector<TreeRange> tree_ranges(std::span<const int> values, int k);

}  // namespace setsort

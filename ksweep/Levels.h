#pragma once

#include <cstdint>
#include <string>
#include <vector>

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
};

// The depths of the sort of values at threshold k, from the literal sort's
// own steps; they add up to the set's counts.
std::vector<LevelCounts> count_levels(std::vector<int> values, int k);

// Most values whose split tree is drawn: beyond it the boxes grow too many
// to read.
constexpr std::size_t max_tree_values = 64;

// A self-contained SVG document of the split tree of values at threshold k:
// one row per depth, each range a box placed under its indexes, with its
// indexes, its values once sorted and the work of its step (a leaf, shaded by
// its shifts, or a merge with its comparisons); the root also gives the
// totals. title heads it.
std::string render_tree_svg(std::vector<int> values, int k, const std::string& title);

}  // namespace setsort

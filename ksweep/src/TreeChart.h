#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace setsort {

// Most values whose split tree is drawn: beyond it the boxes grow too many
// to read.
constexpr std::size_t max_tree_values = 64;

// A self-contained SVG document of the split tree of values at threshold k:
// one row per depth, each range a box placed under its indexes, with its
// indexes, its values once sorted and the work of its step (a leaf, shaded by
// its shifts, or a merge with its comparisons); the root also gives the
// totals. title heads it.
std::string render_tree_svg(const std::vector<int>& values, int k, const std::string& title);

}  // namespace setsort

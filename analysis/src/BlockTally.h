#pragma once

// The tally of a null's shuffle, of the sorts at k up to a largest k only
// (tally_split_tree_up_to), a block at a time: each block (a range of at
// most that many values whose parent is longer) by a merge sort that counts
// every range's inversions and comparisons, and the merges above the blocks
// counted without merging them. The way for blocks too long to go side by
// side (LaneTally.h).

#include <span>

#include "setsort/analysis/Null.h"

namespace setsort::detail {

// The tally of values up to max_length (at least 1): as
// tally_split_tree_up_to. Sorts each block of values in place.
SplitTreeTally tally_blocks(std::span<int> values, long long max_length);

}  // namespace setsort::detail

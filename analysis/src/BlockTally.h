#pragma once

// The tally of a null's shuffle, of the sorts at k up to a largest k only
// (tally_split_tree_up_to): the ranges of at most that many values are
// tallied a block at a time (a block is such a range whose parent is
// longer), each by a plan made once per block length, while the block lies
// in the first-level cache; the merges above the blocks are counted
// without merging them.

#include <span>

#include "setsort/analysis/Null.h"

namespace setsort::detail {

// The tally of values up to max_length, for more than max_length values
// (max_length at least 1): as tally_split_tree_up_to. Sorts each block of
// values in place.
SplitTreeTally tally_blocks(std::span<int> values, long long max_length);

}  // namespace setsort::detail

#pragma once

// The tally of a null's shuffle, of the sorts at k up to a largest k only
// (tally_split_tree_up_to), a block at a time: each block (a range of at
// most that many values whose parent is longer) by a merge sort that counts
// every range's inversions and comparisons, and the merges above the blocks
// counted without merging them. Kept as the measure the lanes are compared
// with (bench/null_bench.cpp) and as a second way for the fuzzer.

#include <span>

#include "setsort/analysis/Tally.h"

namespace setsort::detail {

// The tally of values up to max_length (at least 1): as
// tally_split_tree_up_to. Sorts each block of values in place.
SplitTreeTally tally_blocks(std::span<int> values, long long max_length);

// The tally of values up to max_length, as tally_split_tree_up_to, values
// reordered by it (a null's shuffle, tallied in place): the blocks side by
// side when they are short enough (LaneTally.h), else blocks of
// max_lane_block side by side, each then sorted, and the levels above them
// up to max_length merged with their counts.
SplitTreeTally tally_up_to(std::span<int> values, long long max_length);

}  // namespace setsort::detail

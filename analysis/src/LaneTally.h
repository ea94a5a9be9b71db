#pragma once

// The tally of a null's shuffle up to a largest k of at most max_lane_block
// (tally_split_tree_up_to), with the blocks side by side: a block is a
// range of at most that many values whose parent is longer, and the blocks
// of one length under parents of one length, which split alike, are
// tallied a block per lane of a vector register. Nothing is sorted: a
// merge's inversions are its pairs of a left value above a right one, and
// its comparisons follow from the runs' largest values.

#include <cstdint>
#include <span>
#include <vector>

#include "setsort/analysis/Tally.h"

namespace setsort::detail {

// The longest block tallied side by side: its pairs cost a lane
// comparison each, which grows with the block; at 512 values the lanes
// take a quarter to a half of the time of merging the blocks one at a
// time, at 1024 the four lanes of 128 bits as long (bench/README.md, "The
// null by shuffles").
constexpr long long max_lane_block = 512;

// The shortest blocks side by side: a tally up to a smaller k takes blocks
// this long all the same (its counts hold at every k up to the blocks'
// length), since shorter blocks leave more merges above them to count one
// by one: in blocks of 64, 10^6 values take under 3 ms, in blocks of one
// value twelve times as long (bench/README.md, "The null by shuffles").
constexpr long long min_lane_block = 64;

// The instruction sets the lanes run on: the same code, compiled for each.
enum class LaneIsa { plain, avx2, avx512 };

// The best this CPU runs.
LaneIsa best_lane_isa();

// True when this CPU runs isa.
bool runs_lane_isa(LaneIsa isa);

// The tally of values (not changed) up to max_length, for more than
// max_length values and max_length from 1 to max_lane_block: as
// tally_split_tree_up_to, on the instruction set isa (which this CPU runs).
SplitTreeTally tally_lanes(std::span<const int> values, long long max_length, LaneIsa isa);

// The blocks' own tally: every range's entries inside the blocks of at
// most block_length values (no merge above them, no entry for the ranges
// of one value), and each block's inversions, in the blocks' order.
struct LaneBlocks {
    SplitTreeTally tally;
    std::vector<std::int64_t> inversions;
};

// The blocks of values (not changed) of at most block_length, for more
// than block_length values and block_length from 1 to max_lane_block,
// tallied side by side on isa (which this CPU runs).
LaneBlocks tally_lane_blocks(std::span<const int> values, long long block_length, LaneIsa isa);

// tally_lanes and tally_lane_blocks of the same blocks (max_length values
// long at most), from one tally of them: for a caller that may need the
// whole tree after the tally up to max_length.
struct LaneTallies {
    SplitTreeTally up_to;
    LaneBlocks blocks;
};
LaneTallies tally_lanes_with_blocks(std::span<const int> values, long long max_length, LaneIsa isa);

}  // namespace setsort::detail

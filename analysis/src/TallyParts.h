#pragma once

// What the tallies of a null's shuffles share: the entries of a split
// tree's tally (SplitTreeTally), and the walk to the blocks they count.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "setsort/analysis/Null.h"
#include "setsort/split_tree.h"

namespace setsort::detail {

// Calls block(begin, length, parent_length) for each block under [p, r], a
// range of more than max_length values, in their order: the ranges of at
// most max_length values whose parent is longer.
template <class Block>
void for_each_block(int p, int r, long long max_length, Block&& block) {
    const long long length = r - p + 1;
    const int q = split_tree::split_at(p, r);
    for (const auto& [from, to] : {std::pair{p, q}, std::pair{q + 1, r}}) {
        if (to - from + 1 > max_length) {
            for_each_block(from, to, max_length, block);
        } else {
            block(from, to - from + 1, length);
        }
    }
}

// The entries of a split tree's tally, each found once by its range length
// (and its parent's), then added to by index.
class TallyEntries {
public:
    // The index of the inversions of the ranges of length under parents of
    // parent_length, and of the merges of the ranges of length.
    int inversions(long long length, long long parent_length) {
        for (std::size_t at = 0; at < inversions_.size(); ++at) {
            if (inversions_[at].length == length && inversions_[at].parent_length == parent_length) {
                return static_cast<int>(at);
            }
        }
        inversions_.push_back({length, parent_length, 0, 0});
        return static_cast<int>(inversions_.size()) - 1;
    }
    int merges(long long length) {
        for (std::size_t at = 0; at < merges_.size(); ++at) {
            if (merges_[at].length == length) return static_cast<int>(at);
        }
        merges_.push_back({length, 0});
        return static_cast<int>(merges_.size()) - 1;
    }
    std::size_t inversion_entries() const { return inversions_.size(); }
    std::size_t merge_entries() const { return merges_.size(); }

    void add_merge(int at, std::int64_t comparisons) { merges_[static_cast<std::size_t>(at)].comparisons += comparisons; }
    void add_inversions(int at, std::int64_t inversions) {
        inversions_[static_cast<std::size_t>(at)].inversions += inversions;
    }
    void add_loop_ends(int at, std::int64_t loop_ends) {
        inversions_[static_cast<std::size_t>(at)].loop_ends += loop_ends;
    }

    // Appends the entries to out's.
    void put_into(SplitTreeTally& out) const {
        out.merges.insert(out.merges.end(), merges_.begin(), merges_.end());
        out.inversions.insert(out.inversions.end(), inversions_.begin(), inversions_.end());
    }

private:
    std::vector<SplitTreeTally::Merges> merges_;
    std::vector<SplitTreeTally::Inversions> inversions_;
};

}  // namespace setsort::detail

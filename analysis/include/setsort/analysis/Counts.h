#pragma once

// The exact counts of the sort of a set at any k, without timing it and
// without sorting once per k: one merge sort that tallies the split tree
// (Null.h's tally_split_tree) gives the counts at every k.

#include <span>
#include <vector>

#include "setsort/analysis/Expected.h"
#include "setsort/analysis/Null.h"
#include "setsort/api.h"

namespace setsort {

// The counts of the sort of a set at one k.
struct CountsAtK {
    int k = 1;
    long long group = 1;  // Its group of k (split_groups): the longest range length not above k.
    KeyCounts counts;
    CountBounds bounds;   // The fewest and the most any order gives at k (bounds_of_set).
};

// The counts at every k asked, and the least work and the fewest key
// comparisons over every k from 1 to n.
struct ExactCounts {
    long long n = 0;
    std::vector<CountsAtK> at;
    BestOverEveryK best;
};

// The smallest k of each group of k that sort n values alike, ascending:
// 1 and every range length of the split tree (n itself the last, when n is
// at least 1). About 2 lg n of them.
SETSORT_API std::vector<int> every_group_k(long long n);

// The counts of the sort of values at each k of ks, in the order given
// (every_group_k when ks is empty), equal to the sort's own counters and
// its insertion sorts' key comparisons, and the best over every k. Takes
// the memory of one sort (a copy of the values and a buffer of half) and
// the time of about one merge sort. Throws std::invalid_argument for a k
// below 1.
SETSORT_API ExactCounts exact_counts(std::span<const int> values, const std::vector<int>& ks = {});

}  // namespace setsort

#pragma once

// The split tree's tally of one order of a set: every range's merge
// comparisons and inversions, gathered by range length, from which the
// counts of the sort at every k follow without sorting again; and the
// counts and the best k over every k read from it.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "setsort/analysis/Expected.h"
#include "setsort/api.h"

namespace setsort {

// The work of one order of a set, gathered by range length so that the
// counts at any k follow: a range's merge makes the same comparisons however
// its halves were sorted, and a leaf's insertion makes as many shifts as its
// range holds inversions (pairs in the wrong order, strictly: equal values
// are never moved past each other).
struct SplitTreeTally {
    // The merge comparisons of every range of the split tree at k = 1 that is
    // longer than one value, summed by the range's length.
    struct Merges {
        long long length;
        std::int64_t comparisons;
    };
    // The inversions of the ranges of one length whose parent range has
    // parent_length values (0 for the whole set, which has none).
    struct Inversions {
        long long length;
        long long parent_length;
        std::int64_t inversions;
        // The comparisons that end an inner loop of insertion sort of these
        // ranges: per range, its keys after the first that are not below
        // every key before them.
        std::int64_t loop_ends;
    };
    long long n = 0;
    std::vector<Merges> merges;
    std::vector<Inversions> inversions;
    // Some value stands twice: what the whole tree's tally sorted tells
    // (tally_split_tree); unset for a tally up to a largest k, which does
    // not sort them all.
    std::optional<bool> values_repeat;
    // The largest k at which counts_at holds: n for the whole tree's
    // tally, the largest k asked for a tally up to one.
    long long reach = 0;
};

// Counts values in their order by one merge sort over the split tree at
// k = 1, recording for every range its merge's comparisons and its
// inversions and its insertion sort's loop ends. Sorts values (its own
// copy: values are not changed).
SETSORT_API SplitTreeTally tally_split_tree(std::span<const int> values);

// The tally that a null's shuffle takes, of the sorts at k up to
// max_length only: the ranges of at most max_length values (and of a few
// more, up to the blocks it counts them in) as tally_split_tree records
// them, and the merges of every longer range as one entry of length n,
// counted without merging them; no inversions of the longer ranges.
// counts_at and key_counts_at of it are the sort's own at every k up to
// max_length (at least 1).
SETSORT_API SplitTreeTally tally_split_tree_up_to(std::span<const int> values, long long max_length);

// The tally a sweep of values takes: exact at every k up to at least
// at_least, and up to as far as decides the best over every k
// (best_over_every_k): the tally up to a largest k when the shifts there
// already exceed the least work and the fewest key comparisons found below
// it (no larger k shifts fewer: a leaf's inversions hold its halves'), else
// the whole tree's. Either way it says whether values repeat, unless
// told not to (learn_repeats false, for a caller who learns it from a sort
// of its own): then a tally that does not reach n leaves that unset.
SETSORT_API SplitTreeTally tally_for_sweep(std::span<const int> values, long long at_least, bool learn_repeats = true);

// True when some value of values stands twice: an uncounted sort of a
// copy, a fraction of the whole tree's tally.
SETSORT_API bool some_value_repeats(std::span<const int> values);

// The merge comparisons and insertion shifts of the sort at threshold k of
// the order that tally counted: the same, at every k, as the sort's own
// counters. At threshold k the ranges of more than k values merge, and
// those of at most k whose parent has more are the leaves.
SETSORT_API ExpectedCounts<std::int64_t> counts_at(const SplitTreeTally& tally, int k);

// The counts of the sort at one k with the key comparisons of its
// insertion sorts, which the sort's own counters do not count: each leaf's
// shifts plus the comparisons that end its inner loops.
struct KeyCounts {
    std::int64_t merge_comparisons = 0;
    std::int64_t insertion_shifts = 0;
    std::int64_t insertion_comparisons = 0;
    // The work the sort's counters add up: merge comparisons and shifts.
    std::int64_t total() const { return merge_comparisons + insertion_shifts; }
    // Every key comparison of the sort: the merges' and the insertions'.
    std::int64_t key_comparisons() const { return merge_comparisons + insertion_comparisons; }
};

// counts_at with the insertion comparisons of the order tally counted.
SETSORT_API KeyCounts key_counts_at(const SplitTreeTally& tally, int k);

// The k of least work and the k of fewest key comparisons over every k from
// 1 to n, whatever range a sweep times: the counts change only where k
// reaches a range length of the split tree, so each length up to the
// tally's reach is tried as k (the smallest k on ties); of a tally that
// does not reach n, the best over every k only when it decides it
// (tally_for_sweep).
struct BestOverEveryK {
    int least_work_k = 1;
    std::int64_t least_work = 0;
    int fewest_comparisons_k = 1;
    std::int64_t fewest_comparisons = 0;
};
SETSORT_API BestOverEveryK best_over_every_k(const SplitTreeTally& tally);

}  // namespace setsort

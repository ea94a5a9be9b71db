#pragma once

// The sort of a small set traced step by step: every split, every shift and
// comparison of its insertion sorts, every comparison and copy of its
// merges, in the order the sort makes them, with the running counts.

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "setsort/api.h"

namespace setsort {

// One event of the sort. The array is the set being sorted; a merge works
// from copies of its two runs and writes back into the array.
struct SortStep {
    enum class Kind {
        split,    // The range p..r cut into p..q and q+1..r.
        leaf,     // The insertion sort of p..r (q = r) begins.
        shift,    // key moves right past other, the value before it (writes it one place right).
        stop,     // The comparison with other, not above key, ends the inner loop; key is placed after it.
        front,    // key has moved past every value before it and is placed at the range's front, uncompared.
        merge,    // The merge of p..q with q+1..r begins.
        compare,  // key (the left run's value) compared with other (the right run's); one of them placed.
        copy,     // The rest of one run copied, uncompared, once the other is used up.
    };
    Kind kind = Kind::split;
    // The range at work, p..r: a split's, cut after q; a leaf's, with q the
    // index the key came from (r at the leaf's start); a merge's, of p..q
    // with q+1..r.
    int p = 0;
    int q = 0;
    int r = 0;
    int depth = 0;  // Of the range at work: the whole set at depth 0.
    int key = 0;
    int other = 0;
    bool left = false;  // compare: the left run's value placed; copy: the left run's rest copied.
    // What the step writes into the array, (index, value), in order.
    std::vector<std::pair<int, int>> writes;
    // The running counts after the step: the record's two counters, and
    // insertion sort's key comparisons (its shifts and its loop ends).
    std::int64_t merge_comparisons = 0;
    std::int64_t insertion_shifts = 0;
    std::int64_t insertion_comparisons = 0;
};

// The sort of values at threshold k (below 1 as 1), step by step.
struct SortSteps {
    std::vector<int> values;
    int k = 1;
    std::vector<SortStep> steps;
    std::vector<int> sorted;
    bool stable = false;  // The merges took ties from the left run.
};

// Traces the sort of values at k. Holds an event per shift and comparison
// (up to n(n - 1) / 2 shifts at k = n), so it is meant for small sets. A
// merge takes ties from the right run, as the sort does; stable, from the
// left, as CLRS's merge (L[i] <= R[j]) and the stable sort do.
SETSORT_API SortSteps sort_steps(std::span<const int> values, int k, bool stable = false);

// The name of a step's kind, as the JSON writes it: "split", "leaf", ...
SETSORT_API const char* step_kind_name(SortStep::Kind kind);

}  // namespace setsort

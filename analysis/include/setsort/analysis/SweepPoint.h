#pragma once

// One k of a sweep: its counts, the same on every kernel, and its null.

#include <cstdint>

#include "setsort/analysis/Expected.h"
#include "setsort/analysis/Null.h"

namespace setsort {

// One k of a sweep: the sort's two counters, the same on every kernel, and
// what a random order of the set's own values would give (its null).
struct SweepPoint {
    int k = 0;
    // The group of k that sort alike (split_groups): ks with the same key
    // make the same ranges into leaves, and their samples are pooled.
    long long group = 0;
    long long group_last_k = 0;  // The group's largest k (group_last_k): its ks run from group to it.
    long long leaves = 0;  // Ranges of the split tree sorted by insertion.
    CountBounds bounds;    // The fewest and the most counts any order of the set's n values gives at k.
    std::int64_t merge_comparisons = 0;
    std::int64_t insertion_shifts = 0;
    // Insertion sort's key comparisons: its shifts, plus the comparisons
    // that end its inner loops (Comparisons.h), with the null's mean and
    // standard deviation of them and of all key comparisons.
    std::int64_t insertion_comparisons = 0;
    double expected_insertion_comparisons = 0;
    double sd_insertion_comparisons = 0;
    double sd_key_comparisons = 0;
    ExpectedCounts<double> expected;  // The null's means.
    ExpectedCounts<double> sd;        // The standard deviations of the counts around them.
    double total_sd = 0;              // The standard deviation of the total.
    Deviation deviation;              // How far the total lies from the null.
    std::int64_t total() const { return merge_comparisons + insertion_shifts; }
    double expected_total() const { return expected.merge_comparisons + expected.insertion_shifts; }
    double sd_total() const { return total_sd; }
    // Every key comparison of the sort: the merges' and the insertions'.
    std::int64_t key_comparisons() const { return merge_comparisons + insertion_comparisons; }
    double expected_key_comparisons() const { return expected.merge_comparisons + expected_insertion_comparisons; }
    // How far the total lies from its expectation, in standard deviations;
    // 0 when the null has no spread.
    double z_total() const { return deviation.defined ? deviation.z : 0; }
};

}  // namespace setsort

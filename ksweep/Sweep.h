#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "Options.h"

// One k of a sweep: the sort's two counters and its median time.
struct SweepPoint {
    int k = 0;
    std::int64_t merge_comparisons = 0;
    std::int64_t insertion_shifts = 0;
    std::int64_t ns = 0;
    std::int64_t total() const { return merge_comparisons + insertion_shifts; }
};

// The sweep of one set.
struct SetSweep {
    int set = 0;
    int n = 0;
    std::vector<SweepPoint> points;
};

// Largest k of the default range: past it insertion sort's quadratic cost
// dominates any set worth sweeping.
constexpr int default_max_k = 128;

// The default range for a set of n values: 1 to the smaller of n and 128.
KRange default_k_range(int n);

// Sorts a fresh copy of values with insertion_sort for every k of range,
// `repeat` times each, keeping the counters and the median time. Calls
// progress(k) before each k.
SetSweep sweep_set(int set, const std::vector<int>& values, const KRange& range, int repeat,
                   const std::function<void(int)>& progress);

// The index of the point with the least total work (the smallest k on ties).
std::size_t least_work_point(const SetSweep& sweep);
// The index of the fastest point (the smallest k on ties).
std::size_t fastest_point(const SetSweep& sweep);


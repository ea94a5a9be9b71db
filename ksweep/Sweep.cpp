/*
 * Times repeated sorts of one set at each k of a range, then finds the best k. sweep_set makes one
 * point per k from the counters and the median time. The two finders search those points through
 * best_point and return an index, not a k.
 */
#include "Sweep.h"

#include <algorithm>
#include <chrono>

#include "Func.h"

// An empty set still gets the range 1 to 1.
KRange default_k_range(int n) { return {1, std::max(1, std::min(n, default_max_k)), 1}; }

SetSweep sweep_set(int set, const std::vector<int>& values, const KRange& range, int repeat,
                   const std::function<void(int)>& progress) {
    SetSweep sweep{set, static_cast<int>(values.size()), {}};
    std::vector<int> work(values.size());
    std::vector<std::int64_t> times(static_cast<std::size_t>(repeat));
    const int last = static_cast<int>(values.size()) - 1;
    // k is long long so that adding step near the top of int cannot overflow.
    for (long long k = range.from; k <= range.to; k += range.step) {
        if (progress) progress(static_cast<int>(k));
        SweepPoint point;
        point.k = static_cast<int>(k);
        for (int rep = 0; rep < repeat; ++rep) {
            // Restores the unsorted values for each repeat, outside the timed span.
            std::copy(values.begin(), values.end(), work.begin());
            std::int64_t m_cmp = 0;
            std::int64_t i_cmp = 0;
            const auto start = std::chrono::steady_clock::now();
            insertion_sort(work.data(), 0, last, point.k, m_cmp, i_cmp);
            const auto stop = std::chrono::steady_clock::now();
            times[static_cast<std::size_t>(rep)] =
                std::chrono::duration_cast<std::chrono::nanoseconds>(stop - start).count();
            point.merge_comparisons = m_cmp;
            point.insertion_shifts = i_cmp;
        }
        // Upper median: 4 repeats give the third smallest. Needs repeat of at least 1.
        std::nth_element(times.begin(), times.begin() + repeat / 2, times.end());
        point.ns = times[static_cast<std::size_t>(repeat / 2)];
        sweep.points.push_back(point);
    }
    return sweep;
}

namespace {
template <class Key>
std::size_t best_point(const SetSweep& sweep, Key key) {
    // Ties keep the earliest point: keys 9, 7, 7 give 1. An empty sweep gives 0, which indexes
    // nothing.
    std::size_t best = 0;
    for (std::size_t i = 1; i < sweep.points.size(); ++i) {
        if (key(sweep.points[i]) < key(sweep.points[best])) best = i;
    }
    return best;
}
}  // namespace

std::size_t least_work_point(const SetSweep& sweep) {
    return best_point(sweep, [](const SweepPoint& p) { return p.total(); });
}

std::size_t fastest_point(const SetSweep& sweep) {
    return best_point(sweep, [](const SweepPoint& p) { return p.ns; });
}


#pragma once

// The parts of a sweep that its files share, private to the analysis: the
// timing harness and the marking of a kernel's band.
#include <chrono>
#include <cstdint>
#include <vector>

#include "setsort/analysis/Sweep.h"

namespace setsort::sweep_parts {

using Clock = std::chrono::steady_clock;

// The nanoseconds from from to to.
double elapsed_ns(Clock::time_point from, Clock::time_point to);

// Sorts copies of one set with the sweep's scratch memory and threads, on
// a chosen kernel: the scratch is allocated once, so no sample pays for
// fresh memory.
struct TimedSort {
    std::size_t n;
    int threads;
    SortScratch scratch;

    TimedSort(std::size_t n_values, int thread_count) : n(n_values), threads(thread_count) { scratch.ints(n); }

    SortCounts sort(Kernel kernel, int* values, int k) {
        SortOptions options;
        options.threads = threads;
        options.kernel = kernel;
        options.scratch = &scratch;
        return hybrid_sort(std::span<int>(values, n), k, options);
    }
};

// The timed samples of every (kernel, k) of sweep, at index kernel * ks + k:
// a warm-up round, which also sizes each one's batch, then settings.repeat
// rounds of one sample each, taken in turn.
std::vector<std::vector<double>> timed_samples(const std::vector<int>& values, const SweepSettings& settings,
                                               TimedSort& sorter, const SetSweep& sweep);

// Chooses one kernel's band among the groups of k that sort alike, their
// samples pooled, and marks it in times, with each group's share of the
// resamples.
void mark_groups_band(const std::vector<SweepPoint>& points, const std::vector<std::vector<double>>& samples,
                      const BandSettings& settings, KernelTimes& times);

}  // namespace setsort::sweep_parts

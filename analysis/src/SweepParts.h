#pragma once

// The parts of a sweep that its files share, private to the analysis: the
// timing harness and the marking of a kernel's band.
#include <chrono>
#include <cstdint>
#include <vector>

#include "setsort/analysis/Sweep.h"

namespace setsort::sweep_parts {

using Clock = std::chrono::steady_clock;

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

// The copies of a trial start this many values (up to 255 bytes) into
// their buffer, drawn per trial, so that the trials sort at alignments of
// their own as separate runs do.
constexpr std::size_t max_trial_offset = 64;

// The timed samples of every trial, [trial][kernel * ks + k]: per trial,
// fresh buffers and a random order of every (kernel, k), a warm-up round in
// that order, which also sizes each one's batch, then the trial's share of
// settings.repeat rounds of one sample each, taken in that order.
std::vector<std::vector<std::vector<double>>> timed_samples(const std::vector<int>& values,
                                                            const SweepSettings& settings, const SetSweep& sweep);

}  // namespace setsort::sweep_parts

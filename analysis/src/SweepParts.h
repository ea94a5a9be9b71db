#pragma once

// The parts of a sweep that its files share, private to the analysis: the
// timing harness and the marking of a kernel's band.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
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
    bool stable;
    SortScratch scratch;

    TimedSort(std::size_t n_values, int thread_count, bool stable_ties)
        : n(n_values), threads(thread_count), stable(stable_ties) {
        scratch.ints(n);
    }

    SortCounts sort(Kernel kernel, int* values, int k) {
        SortOptions options;
        options.threads = threads;
        options.kernel = kernel;
        options.scratch = &scratch;
        options.stable = stable;
        return hybrid_sort(std::span<int>(values, n), k, options);
    }
};

// The copies of a trial start this many values (up to 255 bytes) into
// their buffer, drawn per trial, so that the trials sort at alignments of
// their own as separate runs do.
constexpr std::size_t max_trial_offset = 64;

// One trial's timer of a series of samples (a kernel): `batch` sorts at k
// of fresh copies, made before its clock starts; nanoseconds per sort.
using SeriesTimer = std::function<double(std::size_t series, int k, std::int64_t batch)>;
// Makes one trial's timer, with buffers of its own; rng draws what the
// trial varies (where its copies lie).
using TrialSetUp = std::function<SeriesTimer(std::mt19937& rng)>;

// The timed samples of a sweep, as the sweep keeps them:
// [series][trial][point], the points those kept (all, or those up to where
// a walk stopped).
struct TimedSamples {
    std::vector<KernelSamples> samples;
    std::size_t points = 0;
    bool turned = false;  // A walk stopped where the time turned.
    // The group a walk stopped before, untimed, its shifts too many.
    std::optional<GroupOutOfReach> out_of_reach;
};

// The timed samples of every trial of sorts of n values, one k timed per
// group of k of points (its first; the other points of a group get no
// samples of their own): per trial, a timer of its own, a warm-up sort, and
// a random order of every (series, group); then the trial's share of
// settings.repeat rounds of one sample each in that order (a first sample
// that sized a batch of more than one sort is not kept). A group out of the
// race (race_margin) takes no more samples. With settings.until_turned, the
// first trial's first race_samples rounds walk the groups from the
// smallest k upward, each group's samples in a row, until the time turns
// (turn_margin), or until the next group's shifts alone would take longer
// than that (min_shift_ns; points carry their counts), and the groups past
// there are not timed.
TimedSamples timed_samples(std::size_t n, std::size_t series, const TrialSetUp& set_up,
                           const SweepSettings& settings, const std::vector<SweepPoint>& points);

// The set-up of trials that time the int sort of values on each kernel of
// settings.kernels (the series), on their own scratch memory.
// repeats, when given and unset, is set from the first sort's output:
// whether some value of values stands twice, learnt without a sort apart.
TrialSetUp int_sort_trials(const std::vector<int>& values, const SweepSettings& settings,
                           std::optional<bool>* repeats = nullptr);

}  // namespace setsort::sweep_parts

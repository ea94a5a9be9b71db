// The timing harness of a sweep: samples of batches of sorts of fresh
// copies, on the sweep's kept scratch memory, in interleaved rounds.
#include "setsort/analysis/Sweep.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <numeric>
#include <random>
#include <stdexcept>

#include "SweepParts.h"

namespace setsort {

namespace sweep_parts {

double elapsed_ns(Clock::time_point from, Clock::time_point to) {
    return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(to - from).count());
}

namespace {

// Times `batch` sorts at k on kernel of fresh copies of values, made in
// copies from offset on before the clock starts; returns the nanoseconds
// per sort.
double time_sample(TimedSort& sorter, Kernel kernel, const std::vector<int>& values,
                   std::vector<int>& copies, std::size_t offset, int k, std::int64_t batch) {
    const std::size_t n = values.size();
    int* const first = copies.data() + offset;
    for (std::int64_t b = 0; b < batch; ++b) {
        std::memcpy(first + static_cast<std::size_t>(b) * n, values.data(), sizeof(int) * n);
    }
    const Clock::time_point start = Clock::now();
    for (std::int64_t b = 0; b < batch; ++b) sorter.sort(kernel, first + static_cast<std::size_t>(b) * n, k);
    const Clock::time_point stop = Clock::now();
    return elapsed_ns(start, stop) / static_cast<double>(batch);
}

// Sorts back to back that make a sample last min_sample_ns, for sorts of
// about per_sort_ns each, as far as the copies may take.
std::int64_t batch_for(double per_sort_ns, std::size_t n) {
    const std::int64_t cap = std::max<std::int64_t>(1, max_sample_values / static_cast<std::int64_t>(std::max<std::size_t>(n, 1)));
    const auto wanted = static_cast<std::int64_t>(std::ceil(min_sample_ns / std::max(per_sort_ns, 1.0)));
    return std::clamp<std::int64_t>(wanted, 1, cap);
}

}  // namespace

TrialSetUp int_sort_trials(const std::vector<int>& values, const SweepSettings& settings) {
    return [&values, &settings](std::mt19937& rng) -> SeriesTimer {
        // Buffers of the trial's own: the scratch, and the copies at an
        // offset of its own, so that each trial sorts at other addresses.
        auto sorter = std::make_shared<TimedSort>(values.size(), settings.threads, settings.stable);
        auto copies = std::make_shared<std::vector<int>>();
        const std::size_t offset = rng() % max_trial_offset;
        return [&values, &settings, sorter, copies, offset](std::size_t series, int k, std::int64_t batch) {
            copies->resize(offset + static_cast<std::size_t>(batch) * values.size());
            return time_sample(*sorter, settings.kernels[series], values, *copies, offset, k, batch);
        };
    };
}

std::vector<std::vector<std::vector<double>>> timed_samples(std::size_t n, std::size_t series_count,
                                                            const TrialSetUp& set_up, const SweepSettings& settings,
                                                            const SetSweep& sweep) {
    const std::size_t ks = sweep.points.size();
    const std::size_t series = ks * series_count;
    const int trials = std::clamp(settings.trials, 1, settings.repeat);
    const std::size_t samples_in_all = series * static_cast<std::size_t>(settings.repeat + trials);
    std::size_t samples_done = 0;
    double ns_spent = 0;
    int rounds_done = 0;
    std::mt19937 rng(settings.seed ^ 0x7F4A7C15u);  // Apart from the shuffles' and resamples' streams.
    std::vector<std::vector<std::vector<double>>> times(static_cast<std::size_t>(trials));
    for (int trial = 0; trial < trials; ++trial) {
        const SeriesTimer timer = set_up(rng);
        std::vector<std::int64_t> batch(series, 1);
        std::vector<std::size_t> order(series);
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::shuffle(order.begin(), order.end(), rng);
        auto sample = [&](std::size_t at, int round) {
            const std::size_t k_at = at % ks;
            if (settings.poll) settings.poll();
            if (settings.progress) {
                const double per_sample = samples_done == 0 ? 0 : ns_spent / static_cast<double>(samples_done);
                settings.progress({round, settings.repeat, sweep.points[k_at].k,
                                   per_sample * static_cast<double>(samples_in_all - samples_done)});
            }
            const Clock::time_point start = Clock::now();
            const double per_sort = timer(at / ks, sweep.points[k_at].k, batch[at]);
            ns_spent += elapsed_ns(start, Clock::now());
            ++samples_done;
            return per_sort;
        };
        for (const std::size_t at : order) batch[at] = batch_for(sample(at, 0), n);
        const int rounds = settings.repeat / trials + (trial < settings.repeat % trials ? 1 : 0);
        std::vector<std::vector<double>>& mine = times[static_cast<std::size_t>(trial)];
        mine.resize(series);
        for (int round = 0; round < rounds; ++round) {
            ++rounds_done;
            for (const std::size_t at : order) mine[at].push_back(sample(at, rounds_done));
        }
    }
    return times;
}

}  // namespace sweep_parts

}  // namespace setsort

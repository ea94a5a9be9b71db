#pragma once

// The limits of what one sweep may be asked for, the same for ksweep's
// options and the Python package's arguments (which reads them from here),
// and so for what a saved run may hold.
#include <cstdint>

namespace setsort {

// Most values a generated set may hold (each sweep keeps a few copies).
constexpr long long max_generated_n = 50'000'000;
// Most values of k one sweep may visit.
constexpr long long max_k_values = 100'000;
// Most timed samples per k.
constexpr int max_repeat = 1000;
// Most shuffles of a set for its null.
constexpr int max_shuffles = 100'000;
// Most threads the null's shuffles are counted on (each holds a copy of
// the set while it counts).
constexpr int max_jobs = 1024;
// Most bootstrap resamples a saved run may name: ten times the number every
// run is saved with (default_resamples), since reading a run resamples its
// samples that often again.
constexpr int max_resamples = 10'000;
// Largest saved run read back: a run of ten thousand sets of 128 ks is
// about a fifth of it, and its parsed form takes a few times its size.
constexpr std::int64_t max_saved_run_bytes = std::int64_t{1} << 30;
// Largest count a saved run may hold: any sort of at most INT_MAX values
// counts fewer, and two such counts add up without overflow.
constexpr std::int64_t max_saved_count = std::int64_t{1} << 62;

}  // namespace setsort

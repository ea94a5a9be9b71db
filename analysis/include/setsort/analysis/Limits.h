#pragma once

// The limits of what one sweep may be asked for, the same for ksweep's
// options and the Python package's arguments (which reads them from here),
// and so for what a saved run may hold.
#include <cstdint>

namespace setsort {

// Most values a generated set may hold (each sweep keeps a few copies).
constexpr long long max_generated_n = 50'000'000;
// Most values a sweep of values read from a file may hold: as many as a
// generated set (a sweep of 50,000,000 int64 values holds about 2 GB: the
// values, their ranks and the copies each trial sorts).
constexpr long long max_values_read = max_generated_n;
// Largest file of values a sweep reads: it is held whole while its numbers
// are read (a file of 50,000,000 numbers of twenty digits and a space is
// about 1 GiB). A larger regular file is refused before a byte of it is
// read; a stream (a pipe, a device) is read no further than this.
constexpr std::int64_t max_values_file_bytes = std::int64_t{2} << 30;
// Most values of k one sweep may visit.
constexpr long long max_k_values = 100'000;
// Largest factor of a geometric range of k (FROM:TO:xF): 1000 steps from
// 1 to past 10^6 in two ks; more skips every group a sweep could show.
constexpr double max_k_factor = 1000;
// Largest percentage a comparison's gate takes (--fail-above, fail_above):
// a time grown 10,001-fold; past it a number is a slip, not a gate.
constexpr double max_fail_above_percent = 1e6;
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
// about a fifth of it. A larger regular file is refused before it is read.
constexpr std::int64_t max_saved_run_bytes = std::int64_t{1} << 30;
// Most numbers, strings and other values a saved run's JSON may hold: each
// takes 16 bytes or more once parsed, so reading a run holds at most about
// 300 MB of them beside its text, and a document of more (a junk array,
// say) is refused as soon as the parse reaches it. A sweep of 100,000 ks
// with 100 samples each holds about 14 million.
constexpr std::int64_t max_saved_run_values = std::int64_t{1} << 24;
// Largest count a saved run may hold: any sort of at most INT_MAX values
// counts fewer, and two such counts add up without overflow.
constexpr std::int64_t max_saved_count = std::int64_t{1} << 62;

}  // namespace setsort

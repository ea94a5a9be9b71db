#pragma once

// The limits of what one sweep may be asked for, the same for ksweep's
// options and the Python package's arguments (which reads them from here).

namespace setsort {

// Most values a generated set may hold (each sweep keeps a few copies).
constexpr long long max_generated_n = 50'000'000;
// Most values of k one sweep may visit.
constexpr long long max_k_values = 100'000;
// Most timed samples per k.
constexpr int max_repeat = 1000;
// Most shuffles of a set for its null.
constexpr int max_shuffles = 100'000;

}  // namespace setsort

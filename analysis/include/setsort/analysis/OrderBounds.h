#pragma once

// The fewest and the most counts that the orders of one set's own values
// give, found by walking every distinct order when there are few: repeated
// values need not reach the bounds of n distinct values (five 5s and a 1
// shift at most 5 times in one leaf, not 15).

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "setsort/analysis/Expected.h"
#include "setsort/api.h"

namespace setsort {

// Most orders of a set times its n that bounds_over_orders walks: each
// order is one tally of the split tree (a merge sort of n values), so this
// is about the time of a few tenths of a second; past it the bounds of n
// distinct values stand (distinct_only). Every multiset of up to 9 values
// lies within it (9!/2 orders of 9 values, one repeated: 1.6 million).
constexpr std::int64_t max_order_bound_work = 20'000'000;

// The number of distinct orders of values (n! over the factorials of each
// value's count), or none when it is above limit.
SETSORT_API std::optional<std::int64_t> distinct_orders(std::span<const int> values, std::int64_t limit);

// The best and the worst of each count at each k of ks over every distinct
// order of values, exact (BoundsOf::these_values), when the orders times n
// are at most max_order_bound_work; none otherwise. Each bound is met by
// some order, but not necessarily the best (or the worst) of both counts
// by one order.
SETSORT_API std::optional<std::vector<CountBounds>> bounds_over_orders(std::span<const int> values,
                                                                       const std::vector<int>& ks);

// The bounds at each k of ks that a set's sweep and counts give: those of
// n distinct values when values_repeat is false (exact for them); else the
// exact bounds over every order of these values when bounds_over_orders
// finds them, or those of n distinct values marked distinct_only.
SETSORT_API std::vector<CountBounds> bounds_of_set(std::span<const int> values, const std::vector<int>& ks,
                                                   bool values_repeat);

}  // namespace setsort

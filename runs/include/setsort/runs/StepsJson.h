#pragma once

// The sort of a small set traced step by step (setsort/analysis/Steps.h),
// as data: what ksweep --steps --json writes and its page reads.
#include <string>

#include "setsort/analysis/Steps.h"
#include "setsort/api.h"

namespace setsort {

// The steps as a JSON document (schema "setsort-steps/1"): the set, its
// title, n, k, the values, each step with its kind, range, values, writes
// and running counts, the sorted values and the totals.
SETSORT_API std::string steps_json(const SortSteps& steps, int set, const std::string& title);

}  // namespace setsort

#pragma once

// Times as the sweep's texts write them.

#include <string>

#include "setsort/api.h"

namespace setsort {

// A unit of time as the sweep's texts write it.
struct TimeUnit {
    double ns;         // Nanoseconds in one unit.
    const char* name;  // "ns", "µs", "ms" or "s".
};

// The unit in which ns reads best: the largest whose value is at least 1.
SETSORT_API TimeUnit time_unit_for(double ns);

// A time in nanoseconds with three significant digits in ns, µs, ms or s,
// whichever suits: "812 ns", "41.2 µs", "3.00 ms", "1.23 s".
SETSORT_API std::string format_duration(double ns);

}  // namespace setsort

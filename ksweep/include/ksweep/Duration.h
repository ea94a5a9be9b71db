#pragma once

#include <string>

namespace setsort {

// A unit of time as ksweep writes it.
struct TimeUnit {
    double ns;         // Nanoseconds in one unit.
    const char* name;  // "ns", "µs", "ms" or "s".
};

// The unit in which ns reads best: the largest whose value is at least 1.
TimeUnit time_unit_for(double ns);

// A time in nanoseconds with three significant digits in ns, µs, ms or s,
// whichever suits: "812 ns", "41.2 µs", "3.00 ms", "1.23 s".
std::string format_duration(double ns);

}  // namespace setsort

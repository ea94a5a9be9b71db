#include "setsort/analysis/Duration.h"

#include <cstdio>

namespace setsort {

TimeUnit time_unit_for(double ns) {
    if (ns >= 1e9) return {1e9, "s"};
    if (ns >= 1e6) return {1e6, "ms"};
    if (ns >= 1e3) return {1e3, "\u00b5s"};
    return {1, "ns"};
}

std::string format_duration(double ns) {
    TimeUnit unit = time_unit_for(ns);
    double v = ns / unit.ns;
    // Three significant digits; a value that rounds up to 1000 moves on to
    // the next unit.
    if (v >= 999.5 && unit.ns < 1e9) {
        unit = time_unit_for(ns * 1.001);
        v = ns / unit.ns;
    }
    const char* pattern = v < 9.995 ? "%.2f %s" : v < 99.95 ? "%.1f %s" : "%.0f %s";
    char text[48];
    std::snprintf(text, sizeof text, pattern, v, unit.name);
    return text;
}

}  // namespace setsort

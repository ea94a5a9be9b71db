#pragma once

#include <string>
#include <vector>

#include "Sweep.h"

// A self-contained SVG document with one panel per set: merge comparisons,
// insertion shifts and their total on the left axis and the median time on
// the right axis, all against k, with ticks, labels and a legend; the k of
// least total work and the fastest k are marked and named. Each series is a
// polyline with a data-series attribute naming it.
std::string render_svg(const std::vector<SetSweep>& sweeps);

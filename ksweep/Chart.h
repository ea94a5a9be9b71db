#pragma once

#include <string>
#include <vector>

#include "Sweep.h"

namespace setsort {

// A self-contained SVG document for a k sweep, two panels per set: the work
// panel with merge comparisons, insertion shifts and their total against k
// (and, dashed, the counts expected for random distinct values), the k of
// least work marked; and the time panel with the median time of one sort,
// its interquartile band, and the fastest k with the band of k as fast as
// it shaded. Text stays outside the plotting frames, so that no label
// covers a line or a point. Each series is a polyline with a data-series
// attribute naming it; the bands carry data-band.
std::string render_svg(const std::vector<SetSweep>& sweeps);

// The chart of a size sweep: against n on a log scale, the k of least work,
// the fastest k, and the band of k as fast as it.
std::string render_size_svg(const std::vector<SizePoint>& points, const std::string& shape);

// A time in nanoseconds with three significant digits in ns, µs, ms or s,
// whichever suits: "812 ns", "41.2 µs", "3.00 ms", "1.23 s".
std::string format_duration(double ns);

}  // namespace setsort

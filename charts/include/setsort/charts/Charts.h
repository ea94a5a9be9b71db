#pragma once

// The charts that ksweep and the Python package draw, as self-contained SVG
// documents: a sweep's counts and times against k (one set or several, one
// kernel or several), best k against n, and the split tree of a small set.
#include <cstddef>
#include <string>
#include <vector>

#include "setsort/analysis/Sizes.h"
#include "setsort/analysis/Sweep.h"

namespace setsort {

// A self-contained SVG document for a k sweep, two panels per set: the work
// panel with merge comparisons, insertion shifts and their total against k
// (and, dashed, the counts expected for random distinct values), the k of
// least work marked; and the time panel with the median time of one sort,
// its interquartile band, and the fastest k with the band of k as fast as
// it shaded. Text stays outside the plotting frames, so that no label
// covers a line or a point. Each series is a polyline with a data-series
// attribute naming it; the bands carry data-band.
// titles[i], when given, heads sweep i (the data, rounds and kernels) and
// joins the document's title. The time panel has one median curve, one
// interquartile band and one band of k as fast as the fastest per kernel,
// each in the kernel's colour, every kernel on one time axis, scaled to the
// medians (the bands are clipped to it), and logarithmic when the kernels
// differ more than tenfold; with one kernel its band is shaded across the
// frame, with several each band is a bar along the frame's top. The chart
// shows at its natural size: 900 wide for one kernel, 1400 for several, so
// that a set of every kernel fits a window of 1400 x 1000 with its text at
// 13 px.
std::string render_svg(const std::vector<SetSweep>& sweeps, const std::vector<std::string>& titles = {});

// The chart of a size sweep: against n on a log scale, the k of least work,
// and per kernel the fastest k and, as steps at the measured n, the band of
// k as fast as it. what (the data, rounds and kernels) goes into the title.
std::string render_size_svg(const std::vector<SizePoint>& points, const std::string& what);

// Most values whose split tree is drawn: beyond it the boxes grow too many
// to read.
constexpr std::size_t max_tree_values = 64;

// A self-contained SVG document of the split tree of values at threshold k:
// one row per depth, each range a box placed under its indexes, with its
// indexes, its values once sorted and the work of its step (a leaf, shaded by
// its shifts, or a merge with its comparisons); the root also gives the
// totals. title heads it.
std::string render_tree_svg(const std::vector<int>& values, int k, const std::string& title);

}  // namespace setsort

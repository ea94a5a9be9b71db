#pragma once

// Best k against n: sweeps of generated sets of growing size, each reduced
// to its k of least work, its fastest k and its band.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "setsort/analysis/Shapes.h"
#include "setsort/analysis/Sweep.h"
#include "setsort/api.h"

namespace setsort {

// The set sizes a size sweep visits: powers of two from `from` to `to`
// (per_decade 0), or per_decade sizes spaced evenly on a log scale in each
// decade, rounded to whole numbers.
struct SizeRange {
    long long from = 1;
    long long to = 1;
    int per_decade = 0;
    bool operator==(const SizeRange&) const = default;
};

// The sizes a size sweep visits, ascending (from below 1 counts from 1;
// none past to, however large to is).
SETSORT_API std::vector<long long> sweep_sizes(const SizeRange& sizes);

// The sweep of one generated size on one kernel: the points of its k
// sweep, reduced to what the size sweep reports.
struct SizePoint {
    long long n = 0;
    Kernel kernel = Kernel::plain;
    int least_work_k = 0;
    std::int64_t least_work_total = 0;
    int fastest_k = 0;
    double fastest_ns = 0;
    int band_from = 0;  // Smallest k of the band.
    int band_to = 0;    // Largest k of the band.
    std::string band;   // band_text of the band.
    Edge fastest_edge = Edge::inside;  // The fastest group's or the band's edge of the range, if any.
    int least_work_k_every = 0;        // The k of least work over every k from 1 to n.
    int fewest_comparisons_k = 0;      // The k of fewest key comparisons among the ks.
};

// One SizePoint per kernel of the sweep, in its order.
SETSORT_API std::vector<SizePoint> size_points(const SetSweep& sweep);

// What a size sweep generates and times.
struct SizeSweepSettings {
    SizeRange sizes;
    Shape shape = Shape::random;
    std::uint32_t seed = 1;
    ShapeParams shape_params;
    // The ks of a set of n values (by default 1 to the smaller of n and
    // default_max_k).
    std::function<std::vector<int>(long long n)> ks;
    SweepSettings sweep;  // Its ks are ignored: they come from ks.
    // Called before each size is swept with its index (from 0), its n and
    // the estimated nanoseconds the sizes after it will take, when set.
    std::function<void(std::size_t index, long long n, double later_ns)> before_size;
    // Called after each size is swept with its points, when set.
    std::function<void(const std::vector<SizePoint>& points)> after_size;
    // Called after each size is swept with its whole sweep, when set (to keep
    // its samples, say).
    std::function<void(const SetSweep& sweep)> after_sweep;
};

// Sweeps a generated set of every size of settings.sizes, in order, and
// reduces each sweep to its SizePoints (one per kernel).
SETSORT_API std::vector<SizePoint> best_k_against_n(const SizeSweepSettings& settings);

// The ks 1 to the smaller of n and default_max_k.
SETSORT_API std::vector<int> default_ks(long long n);

}  // namespace setsort

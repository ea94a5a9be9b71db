#pragma once

// Best k against n: sweeps of generated sets of growing size, each reduced
// to its k of least work, its fastest k and its band.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "setsort/analysis/Shapes.h"
#include "setsort/analysis/Sweep.h"
#include "setsort/analysis/SweepText.h"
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
    int least_work_k = 0;  // Of least work among the ks given, or over every k when they were walked.
    std::int64_t least_work_total = 0;
    int fastest_k = 0;
    double fastest_ns = 0;
    int band_from = 0;  // Smallest k of the band's groups (band_groups).
    int band_to = 0;    // Largest k of the band's groups.
    std::string band;   // band_groups_text of the band.
    Edge fastest_edge = Edge::inside;  // The fastest group's or the band's edge of the range, if any.
    int least_work_k_every = 0;        // The k of least work over every k from 1 to n.
    int fewest_comparisons_k = 0;      // The k of fewest key comparisons among the ks.
    // The exercise's (c) as asked: the largest k whose group ran no slower
    // than merge sort alone (k = 1) beyond the noise (the lower end of the
    // ratio's 95% interval at most 1, or the ratio within band_floor of 1),
    // every k of that group; 0 when k = 1 was not timed.
    int break_even_k = 0;
    // That group is the last one timed and a larger k sorts otherwise: the
    // break-even may lie beyond the ks swept.
    bool break_even_beyond = false;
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

// The kernels of a size sweep's points, in the order they first come.
SETSORT_API std::vector<Kernel> size_kernels(const std::vector<SizePoint>& points);

// Which k of a size sweep's points a fit or a text speaks of.
enum class SizeSeries { least_work, fastest, largest_as_fast, break_even };

// c lg n fitted by least squares (through the origin) to one series of one
// kernel's points against n, and how well it fits: r_squared is 1 less the
// residuals' sum of squares over the sum of squares about their mean, at
// most 1, below 0 when a flat line fits better, and NaN with fewer than two
// sizes or no spread about the mean.
struct LgNFit {
    double c = 0;
    double r_squared = 0;
    bool fits() const;
};
SETSORT_API LgNFit fit_lg_n(const std::vector<SizePoint>& points, Kernel kernel, SizeSeries series);

// A fit of c lg n that explains less of the variation of a k against n is
// no trend to draw: a reference line would suggest one the data do not have
// (the k of least work of random sets stays at 4 to 6 from 10^2 to 10^6
// values and fits with R² below 0).
constexpr double min_lg_n_r_squared = 0.5;

// What a size sweep shows, in lines: the span of the k of least work, and
// per kernel of its fastest k, of the largest k as fast within noise, and
// of the largest k no slower than merge sort alone (the exercise's (c) as
// asked, "the largest k at which the hybrid has merge sort's running
// time"), each with how well c lg n fits it, beside the theory's Θ(lg n).
SETSORT_API std::string sizes_text(const std::vector<SizePoint>& points);

}  // namespace setsort

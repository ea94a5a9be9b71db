#pragma once

// What one operation costs a kernel, fitted to its times over a sweep, and
// whether the fit matches the measurement.

#include <cstddef>
#include <string>
#include <vector>

#include "setsort/analysis/SweepPoint.h"
#include "setsort/analysis/Timing.h"
#include "setsort/api.h"

namespace setsort {

// What one operation costs a kernel, fitted to its times over a sweep.
struct CostFit {
    enum class Status {
        fitted,          // Costs that a machine can have: all positive, and R² at least min_fit_r_squared.
        too_few_groups,  // Fewer than min_fit_groups groups of k: no fit.
        singular,        // The groups' counts cannot tell the three costs apart: no fit (reason says why).
        not_physical,    // Fitted, but a cost is not positive or R² is low (reason says which): not to be used.
        // Fitted, but it does not match the measurement (max_fit_error): its
        // time at the measured fastest k is outside that time's noise and
        // 10%, or its own fastest group lies outside the measured band and
        // measured more than 10% slower than the fastest, or
        // its median error over the groups is above 10% (reason says which,
        // naming the worst group with both times): not to be used.
        disagrees,
    };
    Status status = Status::too_few_groups;
    std::string reason;       // Why there is no fit, or why it is not physical; empty when fitted.
    std::size_t groups = 0;   // Observations: one per group of k that sort alike.
    double ns_per_comparison = 0;
    double ns_per_shift = 0;
    double ns_per_leaf = 0;
    double r_squared = 0;
    // Index of the smallest k of the group the fit predicts fastest, when fitted.
    std::size_t predicted_fastest = 0;
    // True when the costs stand: status fitted.
    bool fitted() const { return status == Status::fitted; }
    // True when there are costs to show: fitted, though perhaps not physical
    // or not in agreement with the measurement.
    bool has_costs() const {
        return status == Status::fitted || status == Status::not_physical || status == Status::disagrees;
    }
    // The fitted time of one sort at a point.
    SETSORT_API double at(const SweepPoint& p) const;
};

// "fitted", "too few groups", "singular", "not physical" or "disagrees".
SETSORT_API const char* fit_status_name(CostFit::Status status);

// Fewest groups of k a cost fit takes: one more than the costs it fits, so
// that the fit is not exact by construction.
constexpr std::size_t min_fit_groups = 4;
// A fit that explains less of the variation between groups is no model of
// the kernel: fits of noise alone came out at 0.1 to 0.4, the scalar
// kernels' real fits at 0.95 or more, and the vector kernels' from 0.76 (on
// 10^6 random values, whose leaf work no count measures) up
// (bench/README.md, "Cost models against the measurement").
constexpr double min_fit_r_squared = 0.8;
// A fit matches the measurement only when it is this close to it: at the
// measured fastest group (or within that time's noise, when wider), and as
// the median relative error over the groups. A fit 27% off at the fastest
// and 46% off over half the range passed the rule of the band alone.
constexpr double max_fit_error = 0.10;

// Fits the time of one sort by least squares as a cost per merge
// comparison, per insertion shift and per leaf (a call, and for all but one
// leaf a merge call), one observation per group of k (the statistic's value
// of its ks, their median): ks of one group run the same sort and are no
// separate evidence. R² is 1 - residual / total sum of squares about the
// mean. Not fitted with fewer than min_fit_groups groups, or when a count
// is the same at every group (the reason names it) or the counts are
// otherwise dependent.
SETSORT_API CostFit fit_costs(const std::vector<SweepPoint>& points, const std::vector<TimeStats>& ns,
                              Statistic statistic = Statistic::median);

}  // namespace setsort

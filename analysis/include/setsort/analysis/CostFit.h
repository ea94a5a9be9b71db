#pragma once

// What one operation costs a kernel, fitted to its times over a sweep, and
// whether the fit matches the measurement.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "setsort/analysis/SweepPoint.h"
#include "setsort/analysis/Timing.h"
#include "setsort/api.h"
#include "setsort/hybrid_sort.h"

namespace setsort {

// The counts a fit prices, each the work of one kind of kernel.
enum class CostModel {
    // A merge comparison, an insertion shift and a leaf: the scalar
    // kernels, which compare and move one value at a time.
    counts,
    // A value moved by a merge (one per value per merge level), a register
    // step of the insertion sort of a leaf that fits the registers (the
    // j-th key of a leaf steps through ceil(j / lanes) registers), a leaf
    // (a call, and for all but one a merge call), a leaf sorted (of two
    // values or more; one of one value is copied), and of a leaf too long
    // for the registers each value scanned (a key's scan, a call each) and
    // each step of the scans (as many as in registers, and its shifts moved
    // a register at a time): the vector kernels, whose merges cost by the
    // values they place, comparisons or not, and whose leaves cost by their
    // size class, shifts or not.
    registers,
};

// "counts" or "registers".
SETSORT_API const char* cost_model_name(CostModel model);
// The model of that name, or nullopt.
SETSORT_API std::optional<CostModel> cost_model_named(std::string_view name);
// The model of kernel's work: registers for avx2 and avx512, counts else.
SETSORT_API CostModel cost_model_of(Kernel kernel);
// The lanes of a register of kernel: 16 for avx512, 8 for avx2, 1 else.
SETSORT_API int register_lanes(Kernel kernel);
// The registers the vector kernels sort a leaf in: a leaf of more than
// this many registers' lanes (64 values on AVX2, 128 on AVX-512) is
// insertion-sorted by scans that count the values above a key a register
// at a time and move them in one block.
constexpr long long leaf_registers = 8;

// The register model's counts of the sort of n values at k on registers
// of `lanes` ints, whose leaves make `shifts` shifts: the values its merges
// move, the register steps of its leaves that fit the registers, and the
// steps of the scans of the longer ones.
struct RegisterCounts {
    double moves = 0;
    double leaf_steps = 0;
    double scan_steps = 0;
    double sorted_leaves = 0;   // Its leaves of two values or more: one of one value is copied.
    double scanned_values = 0;  // The values of its leaves too long for the registers.
};
SETSORT_API RegisterCounts register_counts(long long n, long long k, int lanes, std::int64_t shifts);
// The same for a kernel whose leaves of up to leaf_values values sort in
// registers (a run saved before the AVX-512 kernel's leaves of 128: 64).
SETSORT_API RegisterCounts register_counts(long long n, long long k, int lanes, std::int64_t shifts,
                                           long long leaf_values);

// What one operation costs a kernel, fitted to its times over a sweep.
struct CostFit {
    enum class Status {
        fitted,          // Costs that a machine can have: all positive, and R² at least min_fit_r_squared.
        too_few_groups,  // Fewer groups of k than one more than its costs: no fit.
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
    CostModel model = CostModel::counts;
    long long n = 0;  // The set's values, the register's lanes and the longest leaf in registers,
    int lanes = 1;    // which the register model's counts take.
    long long leaf_values = 0;
    double ns_per_comparison = 0;  // The counts model's costs.
    double ns_per_shift = 0;
    double ns_per_move = 0;  // The register model's.
    double ns_per_leaf_step = 0;
    double ns_per_scanned_value = 0;  // Priced when some group scans a leaf,
    double ns_per_scan_step = 0;      // and this when three do.
    double ns_per_leaf_sorted = 0;    // Priced when some group has leaves of one value (k 1 and 2).
    double ns_per_leaf = 0;           // Both models'.
    std::size_t costs = 3;            // The costs priced: three, and the three above when they are.
    bool scanned_value_priced = false;
    bool scan_priced = false;
    bool leaf_sorted_priced = false;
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

// Fewest groups of k a cost fit of three costs takes: one more than the
// costs it fits, so that the fit is not exact by construction (up to seven
// for the register model's six).
constexpr std::size_t min_fit_groups = 4;
// A fit that explains less of the variation between groups is no model of
// the kernel: fits of noise alone came out at 0.1 to 0.4, each kernel's by
// the model of its work at 0.96 or more, and the vector kernels' by the
// counts model from 0.75 up (bench/README.md, "Cost models against the
// measurement").
constexpr double min_fit_r_squared = 0.8;
// A fit matches the measurement only when it is this close to it: at the
// measured fastest group (or within that time's noise, when wider), and as
// the median relative error over the groups. A fit 27% off at the fastest
// and 46% off over half the range passed the rule of the band alone.
constexpr double max_fit_error = 0.10;

// Fits the time of one sort by least squares as a cost per merge
// comparison, per insertion shift and per leaf (a call, and for all but one
// leaf a merge call; the counts model), one observation per group of k (the statistic's value
// of its ks, their median): ks of one group run the same sort and are no
// separate evidence. R² is 1 - residual / total sum of squares about the
// mean. Not fitted with fewer than min_fit_groups groups, or when a count
// is the same at every group (the reason names it) or the counts are
// otherwise dependent.
SETSORT_API CostFit fit_costs(const std::vector<SweepPoint>& points, const std::vector<TimeStats>& ns,
                              Statistic statistic = Statistic::median);

// The same by model: for the register model, of n values on registers of
// `lanes` ints whose leaves of up to leaf_values sort in registers (0: as
// the kernels do now, leaf_registers registers; register_counts).
SETSORT_API CostFit fit_costs(const std::vector<SweepPoint>& points, const std::vector<TimeStats>& ns,
                              Statistic statistic, CostModel model, long long n, int lanes,
                              long long leaf_values = 0);

}  // namespace setsort

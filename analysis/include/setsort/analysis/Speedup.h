#pragma once

// How much k matters to one kernel of a sweep: how many times as fast its
// fastest group ran as merge sort alone (k = 1), as the slowest group
// timed, and as a k of the caller's own, each with the 95% interval of the
// ratio from the spread between the trials.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "setsort/analysis/Sweep.h"
#include "setsort/api.h"

namespace setsort {

// The samples of a group of k in one trial of kt's, or in every trial
// (no trial given).
SETSORT_API std::vector<double> group_samples(const SetSweep& sweep, const KernelTimes& kt, long long group,
                                              std::optional<std::size_t> trial = std::nullopt);

// The 97.5% quantile of Student's t with df degrees of freedom (at least
// 1): a table to 30, then the Cornish-Fisher series.
SETSORT_API double t_975(int df);

// The half-width of the log-time interval of one trial's samples: the notch
// of the samples (notch_half_width) as a share of their median; 0 for none.
SETSORT_API double log_notch(const std::vector<double>& samples);

// How many times as fast one group ran as another.
struct Speedup {
    long long group = 0;      // The slower group's smallest k.
    double times = 1;         // The slower group's time over the faster's, pooled samples by the statistic.
    double half_width = 0;    // Of the 95% interval of `times`.
    bool from_trials = true;  // The interval from the trials paired (a t interval); false: from one trial's notches.
};

// The faster group's time against the slower's: the ratio of their pooled
// statistics, its interval a t interval on the trials' paired log ratios
// (each trial times both with the same buffers), or, with fewer than two
// trials that timed both, the sum of their notches.
SETSORT_API Speedup speedup(const SetSweep& sweep, const KernelTimes& kt, long long slower_group, long long faster_group);

// How much k matters to kt: its fastest group against merge sort alone
// (when k = 1 was timed), the slowest group timed, and the sweep's
// reference k (when it has one).
struct KMatters {
    std::optional<Speedup> merge_sort;
    Speedup slowest;
    std::optional<Speedup> reference;
};
SETSORT_API KMatters k_matters(const SetSweep& sweep, const KernelTimes& kt);

// "k 49 runs 1.21 ± 0.02 times as fast as merge sort alone (k = 1) and
// 3.40 ± 0.10 times as fast as the slowest group timed (k 500-999)", and
// against the reference k when there is one.
SETSORT_API std::string k_matters_text(const SetSweep& sweep, const KernelTimes& kt);

}  // namespace setsort

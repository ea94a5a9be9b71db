#pragma once

// Two saved runs compared: did the fastest k, its band or its time move
// beyond the noise of both, and did the machines differ?
#include <optional>
#include <string>
#include <vector>

#include "setsort/api.h"
#include "setsort/base/Refusal.h"
#include "setsort/hybrid_sort.h"
#include "setsort/runs/SavedRun.h"

namespace setsort {

// What moved between two runs of one kernel.
struct KernelChange {
    Kernel kernel = Kernel::plain;
    std::string timed;  // What was timed, as timed_name says: "avx2", "generic (float64)".
    int set = 0;
    int old_k = 0;
    int new_k = 0;
    bool k_moved = false;  // Each run's fastest lies outside the other's band.
    double old_ns = 0;
    double new_ns = 0;
    double ratio = 1;  // new_ns / old_ns.
    // The half-width of the 95% interval of the ratio's logarithm: from
    // the spread between the trials of both runs, or, with one trial
    // between them, from the notches of their samples (trial_noise false).
    double log_noise = 0;
    bool trial_noise = true;
    // The ratio lies outside that interval of 1, and more than band_floor from it.
    bool time_moved = false;
    // The runs swept other ks (the text names both); the fastest ks and
    // times are then those among the groups of k both timed, or each run's
    // own fastest when there are none.
    bool other_ks = false;
    int common_groups = 0;  // The groups of k both runs timed.
    // "avx2: fastest k 49 -> 41, each outside the other's band; its time
    // 1.05 ms -> 0.98 ms, -7% (1.07 ± 0.02 times faster), beyond the noise"
    std::string text;
    // The fastest time grew beyond the noise by more than percent of the old.
    SETSORT_API bool grew_more_than(double percent) const;
};

// The comparison of two runs, or why there is none.
struct [[nodiscard]] RunComparison {
    std::optional<Refusal> refusal;  // Why the runs cannot be compared; empty when they were.
    // The refusal is one that anyway lifts: other data or other kernels.
    bool anyway_compares = false;
    std::vector<KernelChange> changes;
    // How the machines' states differed, a sentence each, so that a time
    // that moved may be the machine's doing: a frequency or governor, other
    // work sharing the CPUs, another build type.
    std::vector<std::string> machine_differences;
    SETSORT_API bool moved() const;  // Some kernel's k or time moved beyond the noise.
};

// Compares the sweeps of old and now set by set and kernel by kernel. Refuses,
// unless anyway, runs of other data (another file's bytes, other values or
// another generator) or of other kernels; and always size sweeps, runs of
// other numbers of sets or sets of other n, and runs whose values share a
// digest under two types (one was edited).
SETSORT_API RunComparison compare_runs(const SavedRun& old, const SavedRun& now, bool anyway);

}  // namespace setsort

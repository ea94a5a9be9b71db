#pragma once

// A run of sweeps saved as JSON, read back, and two runs compared: did the
// fastest k, its band or its time move beyond the noise of both?
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "setsort/analysis/Provenance.h"
#include "setsort/base/Refusal.h"
#include "setsort/analysis/Sizes.h"
#include "setsort/analysis/Sweep.h"
#include "setsort/analysis/SweepText.h"
#include "setsort/api.h"

namespace setsort {

// The name and version of the document's schema (docs/sweep.schema.json);
// a reader refuses other names and versions.
inline constexpr const char* run_schema = "setsort-sweep";
inline constexpr int run_schema_version = 1;

// A run: where it was made, the settings its answers were drawn by, its
// sweeps with every sample, and, of a size sweep, its rows.
struct SavedRun {
    Provenance provenance;
    Statistic statistic = Statistic::median;
    int resamples = default_resamples;
    int repeat = default_repeat;
    int trials = default_trials;
    int shuffles = default_shuffles;
    std::vector<SetSweep> sweeps;
    std::vector<SizePoint> sizes;  // Empty unless a size sweep.
};

// The run as a JSON document of the schema above: the provenance, every
// sample, the counts and their expectations, and every answer with the
// warnings in advice's words.
SETSORT_API std::string run_json(const SavedRun& run, const SweepAdvice& advice);

// The byte order mark of UTF-8, which a saved run may begin with (an
// editor's): skipped alike by every reader.
inline constexpr std::string_view utf8_bom = "\xEF\xBB\xBF";

// The run that text holds, its answers drawn again from its samples by
// the settings it names (so that they are the ones it states). Throws
// std::invalid_argument saying what is wrong (naming the field) when text
// is larger than max_saved_run_bytes, not JSON, not of the schema and
// version above, lacks what a run needs, or holds a number outside its
// field's range (the limits of Limits.h; samples positive and finite).
SETSORT_API SavedRun run_from_json(std::string_view text);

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
    bool grew_more_than(double percent) const;
};

// The comparison of two runs, or why there is none.
struct RunComparison {
    std::optional<Refusal> refusal;  // Why the runs cannot be compared; empty when they were.
    std::vector<KernelChange> changes;
    // How the machines' states differed, a sentence each, so that a time
    // that moved may be the machine's doing: a frequency or governor, other
    // work sharing the CPUs, another build type.
    std::vector<std::string> machine_differences;
    bool moved() const;  // Some kernel's k or time moved beyond the noise.
};

// Compares the sweeps of old and now set by set and kernel by kernel. Refuses,
// unless anyway, runs of other data (another file's bytes, other values or
// another generator), of other kernels, or of other numbers of sets, and
// always size sweeps and sets of other n.
SETSORT_API RunComparison compare_runs(const SavedRun& old, const SavedRun& now, bool anyway);

}  // namespace setsort

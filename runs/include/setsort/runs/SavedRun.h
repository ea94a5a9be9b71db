#pragma once

// A run of sweeps saved as JSON and read back: where it was made, the
// settings its answers were drawn by, every sample, and the answers.
#include <string>
#include <string_view>
#include <vector>

#include "setsort/analysis/Sizes.h"
#include "setsort/analysis/Sweep.h"
#include "setsort/analysis/SweepText.h"
#include "setsort/api.h"
#include "setsort/runs/Provenance.h"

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

// What the sweeps timed, each once in the order met: the timed names
// (timed_name: "avx512", "generic (float64)").
SETSORT_API std::vector<std::string> timed_kernels(const std::vector<SetSweep>& sweeps);

// The run of sweeps (and rows of a size sweep) that settings made, where
// provenance says, its kernels those the sweeps timed when there are
// sweeps: the one way ksweep and the Python package assemble a run, so
// that both keep the same fields.
SETSORT_API SavedRun saved_run(Provenance provenance, const SweepSettings& settings,
                                 std::vector<SetSweep> sweeps, std::vector<SizePoint> sizes = {});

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

}  // namespace setsort

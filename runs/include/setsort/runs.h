#pragma once

// Runs of sweeps kept, for programs that link setsort::runs: a run saved as
// JSON and read back (SavedRun.h), two runs compared (Comparison.h), where a
// run was made (Provenance.h), what its texts say of its data and sweeps
// (RunText.h), and a traced sort as data (StepsJson.h).

#include "setsort/analysis.h"
#include "setsort/runs/Comparison.h"
#include "setsort/runs/Provenance.h"
#include "setsort/runs/RunText.h"
#include "setsort/runs/SavedRun.h"
#include "setsort/runs/StepsJson.h"

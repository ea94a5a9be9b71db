#pragma once

// What ksweep shows of a set without timing it: the split tree's levels and
// its drawing (--levels, --tree), the sort step by step (--steps, with
// --json and --html), and the exact counts at each k (--counts).
#include <ostream>

#include "ksweep/Options.h"
#include "setsort/io/ByteSource.h"
#include "setsort/io/OutputFile.h"

namespace setsort::ksweep_untimed {

// --levels and --tree: the split tree of each set at its one k. Returns the
// exit status.
int look_at_levels(const CommandOptions& options, ByteSource* input, std::ostream& out, std::ostream& err);

// --steps: the sort of the first set (or --set N) at its one k, step by
// step: its lines on standard output, the same steps as data into json
// (--json) and as a page to step through (--html); a document asked for on
// standard output goes there instead of the lines. Returns the exit status.
int look_at_steps(const CommandOptions& options, ByteSource* input, OutputFile* json, std::ostream& out,
                  std::ostream& err);

// --counts: the exact counts of each set at its ks. Returns the exit
// status.
int look_at_counts(const CommandOptions& options, ByteSource* input, std::ostream& out, std::ostream& err);

}  // namespace setsort::ksweep_untimed

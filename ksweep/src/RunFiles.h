#pragma once

// ksweep's saved runs: what a run knows of itself, the advice its saved
// warnings give, a saved run read from its file (or a pipe), and two runs
// compared on ksweep's streams.
#include <optional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "ksweep/Options.h"
#include "setsort/runs/Comparison.h"
#include "setsort/runs/SavedRun.h"
#include "setsort/io/ByteSource.h"
#include "setsort/analysis/SweepText.h"
#include "setsort/base/Refusal.h"

namespace setsort::ksweep_runs {

// What this run of ksweep with args knows of itself: its command, kernels,
// threads, seed, and its data as options name them (a file's size and
// digest are added once it has been read).
RunOrigin origin_of(const CommandOptions& options, const std::vector<std::string>& args);

// The data the options name: a generated shape, or a file of sets or of
// values (its size and digest unknown until it has been read).
DataSource data_of(const CommandOptions& options);

// ksweep's advice in the saved warnings.
SweepAdvice saved_advice(const CommandOptions& options);

// The saved run that text (read from name) holds; nullopt after saying
// why on err.
std::optional<SavedRun> run_of_text(const std::string& text, const std::string& name, std::ostream& err);

// Reads the saved run that source (named name) holds after the bytes
// already consumed from it: at most max_saved_run_bytes, checked up front
// for a regular file, which regular_only requires; nullopt after saying why
// on err.
std::optional<SavedRun> read_run(FdSource& source, std::string consumed, const std::string& name,
                                 bool regular_only, std::ostream& err);

// Reads the saved run at path, which must be a regular file of at most
// max_saved_run_bytes; nullopt after saying why on err.
std::optional<SavedRun> load_run(const std::string& path, std::ostream& err);

// Compares old with now on out, a line per set and kernel, or says on err
// why they cannot be compared. Returns the exit status: 1 also when, with
// fail_above, a kernel's fastest time grew beyond the noise by more than
// fail_above percent (each said on err).
int compare(const SavedRun& old, const SavedRun& now, bool anyway, std::optional<double> fail_above, std::ostream& out,
            std::ostream& err);

// The options that a comparison of two saved runs (--compare OLD NEW) has
// no use for, or none.
[[nodiscard]] std::optional<Refusal> refuse_options_of_a_sweep(const ParsedCommandLine& parsed);

// --compare OLD NEW.json: two saved runs compared, without a sweep; NEW is
// input, whose start was read (consumed, from a pipe). Returns the exit
// status.
int compare_saved(const CommandOptions& options, FdSource& input, std::string consumed, std::ostream& out,
                  std::ostream& err);

}  // namespace setsort::ksweep_runs

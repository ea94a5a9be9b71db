#pragma once

// What ksweep writes besides standard output: its output files, opened
// before any work and committed whole after it, and the refusal of any
// output that would land on what the run reads or on another output.
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "ksweep/Options.h"
#include "setsort/base/Refusal.h"
#include "setsort/io/ByteSource.h"
#include "setsort/io/OutputFile.h"

namespace setsort::ksweep_outputs {

// Opens path for output; null, after saying why on err, when it cannot be.
std::unique_ptr<OutputFile> open_output(const std::string& path, std::ostream& err);

// Opens path for output unless it is empty or standard output; false after
// saying why on err when it cannot be.
[[nodiscard]] bool open_unless_standard(const std::string& path, std::unique_ptr<OutputFile>& file, std::ostream& err);

// Refuses, before any work, every output that would land on what the run
// reads or on another output, whatever name or link it is given: a chart,
// tree or saved run that would replace the data or the saved run compared
// with, two outputs onto one file, and standard output (the text, --csv or
// an output "-") that is one of those files when it is a regular file.
[[nodiscard]] std::optional<Refusal> refuse_clashing_outputs(const FdSource* input, const CommandOptions& options,
                                                             const std::ostream& out);

// Commits text to file, or says on err why it cannot; false when it cannot.
[[nodiscard]] bool commit_output(OutputFile& file, const std::string& path, const std::string& text, std::ostream& err);

}  // namespace setsort::ksweep_outputs

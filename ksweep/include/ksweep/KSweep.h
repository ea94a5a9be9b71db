#pragma once

// ksweep's module: a run of ksweep from its arguments to its exit status.
#include <iosfwd>
#include <string>
#include <vector>

namespace setsort {

// Runs ksweep with args (without the program name): reports on out, errors
// on err, and a progress line with the time left on err when show_progress
// is set. An output that cannot be written is an error before any sweep.
int run_ksweep(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               bool show_progress);

}  // namespace setsort

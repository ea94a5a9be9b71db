#pragma once

// setsorter's module: what a run reads, appends to and sorts with, the sets
// sorted and saved one by one, and a run from its arguments to its exit status.
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "setsort/formats/Report.h"
#include "setsort/hybrid_sort.h"
#include "setsort/io/ByteSource.h"
#include "setsort/base/Threads.h"

namespace setsort {

// What one setsorter run reads, appends to and sorts with.
struct SorterOptions {
    std::string input = "test_file.txt";
    std::string report = "output_file.txt";
    // Threads per sort (0 for every core of the machine), and the seams of
    // the threads a run starts.
    ThreadPolicy threads{.threads = 0};
    Kernel kernel = fastest_kernel();  // The sort kernel.
    // The input as the system knows it, when it is a file: never appended
    // to, whatever the report's path comes to name between records.
    std::optional<FileId> input_file;
};

// The exit status of a run whose input cannot be opened (255), besides
// command_line's exit_ok, exit_failed and exit_usage.
constexpr int exit_input_missing = -1;

// Runs setsorter: prints the banner, opens options.input (on failure
// "File not found." on out and the reason on err, status -1), names the two
// files, then reads, sorts and saves every set as sort_sets does. Returns
// one of the exit statuses above.
// report_options are the report's (tests change what the path names between
// records).
int run_setsorter(const SorterOptions& options, std::ostream& out, std::ostream& err,
                  const ReportOptions& report_options = {});

// Reads every set of input (named options.input in messages), sorts it,
// prints its notice on out and appends its record to options.report.
// Warnings and errors go to err. A set that cannot be read (or a read that
// fails) ends the run; a record that cannot be written does not. Running out
// of memory ends the run with "setsorter: out of memory reading set N (M
// values so far)" or "... sorting set N". Returns exit_ok or exit_failed.
// report_options are the report's (tests make its writes small).
int sort_sets(ByteSource& input, const SorterOptions& options, std::ostream& out, std::ostream& err,
              const ReportOptions& report_options = {});

// The setsorter command with its arguments (without the program name):
// [OPTIONS] [INPUT [REPORT]], --threads N, -h/--help and --version.
int setsorter_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace setsort

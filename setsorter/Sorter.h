#pragma once

#include <iosfwd>
#include <string>

// The files one setsorter run reads and appends to.
struct SorterFiles {
    std::string input = "test_file.txt";
    std::string report = "output_file.txt";
};

// Exit statuses of a setsorter run.
constexpr int sorter_ok = 0;
constexpr int sorter_failed = 1;          // A malformed set, an unwritable report or console.
constexpr int sorter_input_missing = -1;  // The input file cannot be opened.

// Runs setsorter: reads every set of files.input, sorts it, prints its
// notice on out and appends its record to files.report. Warnings and errors
// go to err. Returns one of the exit statuses above.
int run_setsorter(const SorterFiles& files, std::ostream& out, std::ostream& err);

// The setsorter command: --help or --version as the first argument prints
// the usage or the version; any other arguments are ignored and the run goes
// as run_setsorter with the fixed file names.
int setsorter_command(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

#pragma once

// The command-line conventions of the three programs: options parsed with
// getopt_long, the banner, the exit statuses, --help and --version, usage
// errors, and the kernel SETSORT_SORT_PATH names.
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "setsort/base/Refusal.h"
#include "setsort/hybrid_sort.h"

namespace setsort {

// The command-line convention of the three programs, on libc's getopt_long:
// long options as --opt=value or --opt value, -h/--help and --version on
// every program, "--" ending the options, operands anywhere, and usage
// errors reported as "PROG: ..." and "Try 'PROG --help' for more
// information." on standard error with status 2.
namespace command_line {

// The first line of setsorter's and setscanner's output, with the empty
// line after it.
inline constexpr std::string_view banner = "Tarvolin - Quendry\n\n";

// Exit statuses of the three programs.
constexpr int exit_ok = 0;      // Done.
constexpr int exit_failed = 1;  // An input not read or an output not written, said on standard error.
constexpr int exit_usage = 2;   // A command line that cannot run, said on standard error.

// Most threads one sort may be asked for (--threads of setsorter and ksweep).
constexpr int max_threads = 1024;

// A whole decimal number filling text (an optional '-' and digits, within
// long long), or nullopt.
std::optional<long long> parse_whole(const std::string& text);

// A program as its command line presents it.
struct Program {
    const char* name;  // As in messages: "setsorter".
    const char* help;  // What --help prints, from its "usage: " line on.
};

// A long option that a program takes besides --help and --version.
struct Option {
    const char* name;  // Without the dashes.
    bool takes_value;
    int id;  // What ParsedOption::id holds for it; distinct and at least 256.
};

struct ParsedOption {
    int id;
    std::string name;   // As spelt in Option::name.
    std::string value;  // Empty for an option without a value.
};

// What a command line asked for.
struct Parsed {
    enum class Action { run, help, version, usage_error } action = Action::run;
    std::vector<ParsedOption> options;  // In command-line order.
    std::vector<std::string> operands;  // In command-line order.
    std::optional<Refusal> refusal;     // For usage_error: what was wrong.
};

// Parses args (without the program name) against options. The first --help
// or --version wins over everything after it; an unknown option, a missing
// or surplus value, or an ambiguous abbreviation is a usage error.
Parsed parse(const Program& program, std::span<const Option> options,
             const std::vector<std::string>& args);

// The usage error for message: the Parsed that reports it.
Parsed usage_error(std::string message);

// Prints what a parse that does not run asks for (the help text, or the
// version with the sort kernel the program uses, on out, or the usage error
// on err) and returns the exit status: 0, 1 when out could not be written, or
// exit_usage.
int finish(const Program& program, const Parsed& parsed, std::ostream& out, std::ostream& err);

// Flushes out, the program's standard output, at the end of a run: status
// as it is when out took everything, else exit_failed after
// "PROG: cannot write to standard output" on err.
int flush_output(const Program& program, std::ostream& out, std::ostream& err, int status);

// The environment variable that names the kernel the programs sort with.
inline constexpr const char* kernel_variable = "SETSORT_SORT_PATH";

// The kernel the program sorts with, from the environment: read once, by
// the program, which passes it on; a setting that names no kernel this CPU
// runs gets "PROG: warning: ..." on err.
Kernel kernel_from_environment(const Program& program, std::ostream& err);

}  // namespace command_line

}  // namespace setsort

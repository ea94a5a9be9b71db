#pragma once

// ksweep's command line: what each option asks for (CommandOptions), the
// parser that reads them, and the parsers of the option values that other
// code reads too (--k's and --kernel's lists, --sizes's range).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "setsort/analysis/Limits.h"
#include "setsort/analysis/Shapes.h"
#include "setsort/analysis/Sizes.h"
#include "setsort/analysis/Sweep.h"
#include "setsort/analysis/SweepRequest.h"
#include "setsort/cli/CommandLine.h"
#include "setsort/hybrid_sort.h"
#include "setsort/values.h"

namespace setsort {

// What ksweep's command line asks for: the sweep (its request, which the
// Python package asks alike), the data, and what to write.
struct CommandOptions {
    // The sweep: its ks (--k; none: every group of k, walked until the time
    // turns; own: each set at its own k from the file), --repeat, --trials,
    // --threads, --kernel (empty: the one the environment names),
    // --statistic, --shuffles, --seed (of the shuffles, and of the shapes
    // drawn at random) and --jobs.
    SweepRequest request;
    std::optional<Shape> shape;     // Generated data; unset for the sets of file or the values of values_file.
    std::string file = "test_file.txt";  // A set file; "-" for standard input.
    std::string values_file;        // --values: one set of plain values from this file ("-": standard input).
    std::optional<ValueType> value_type;  // --type: of --values's numbers; unset: the narrowest that holds them.
    std::string values_column;      // --column: the column of a delimited --values file; empty: spaced numbers.
    std::optional<char> delimiter;  // --delimiter: of --column's file; unset: found from its first lines.
    bool lenient = false;           // --lenient: --values's bad tokens read as far as they go.
    bool skip_nan = false;          // --skip-nan: --values's NaN and empty cells left out.
    long long generated_n = 0;      // Values of the generated set.
    ShapeParams shape_params;
    bool kernels_given = false;     // --kernel was given.
    int only_set = 0;               // --set N: only set N of the file; 0 for all.
    bool levels = false;            // --levels: the counts by depth of the split tree, at one k.
    bool counts = false;            // --counts: the exact counts at each k, untimed.
    bool steps = false;             // --steps: the sort of a small set at one k, step by step.
    std::string html_file;          // --html FILE: --steps as a page to step through; empty: none.
    std::string tree_file;          // --tree FILE: the split tree of a set drawn; empty: none.
    std::optional<SizeRange> sizes; // Set: sweep generated sets of these sizes.
    bool csv = false;
    std::string svg_file;           // Empty: no chart; "-": the chart on standard output.
    std::string json_file;          // --json FILE: the run saved; "-": on standard output.
    std::string compare_file;       // --compare OLD: a saved run to compare this one with.
    bool compare_anyway = false;    // --compare-anyway: compare runs of other data or kernels too.
    std::optional<double> fail_above;  // --fail-above P: exit 1 when a fastest time grew more than P% beyond the noise.
};

// What the command line asked for: the parse, and for a run its options.
struct ParsedCommandLine : command_line::Parsed {
    CommandOptions command_options;
};

// Parses "FROM:TO[:STEP]" with 1 <= FROM <= TO and STEP >= 1, or a single
// k >= 1 (as FROM:FROM); nullopt when malformed.
std::optional<KRange> parse_k_range(const std::string& text);

// Parses --k's list: pieces as parse_k_range takes them, separated by
// commas ("5,32", "1:16,32,64:128:16"); nullopt when any is malformed.
std::optional<std::vector<KRange>> parse_k_list(const std::string& text);

// Parses --kernel's list: names of kernels separated by commas, or "all"
// for every kernel this CPU runs; nullopt when a name is unknown or not run
// here. Repeated names count once.
std::optional<std::vector<Kernel>> parse_kernel_list(const std::string& text);

// Parses "FROM:TO[:PER_DECADE]" with 1 <= FROM <= TO <= max_generated_n and
// 1 <= PER_DECADE <= 100; nullopt when malformed.
std::optional<SizeRange> parse_size_range(const std::string& text);

// Parses ksweep's arguments (without the program name).
ParsedCommandLine parse_command_line(const std::vector<std::string>& args);

// The program as the command line presents it (name and --help text).
const command_line::Program& ksweep_program();

}  // namespace setsort

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "Shapes.h"

namespace setsort {

// The values of k a sweep visits: from, from + step, ... up to to.
struct KRange {
    int from = 1;
    int to = 1;
    int step = 1;
    bool operator==(const KRange&) const = default;
};

// The set sizes a size sweep visits: powers of two from `from` to `to`
// (per_decade 0), or per_decade sizes spaced evenly on a log scale in each
// decade, rounded to whole numbers.
struct SizeRange {
    long long from = 1;
    long long to = 1;
    int per_decade = 0;
    bool operator==(const SizeRange&) const = default;
};

// Timed samples per k by default: enough that the median and quartiles are
// steady on a busy two-core machine, and that the notch test of the fastest
// band has the power to tell a few percent apart.
constexpr int default_repeat = 15;

struct SweepOptions {
    std::optional<Shape> shape;     // Generated data; unset for the sets of file.
    std::string file = "test_file.txt";
    long long generated_n = 0;      // Values of the generated set.
    std::uint32_t seed = 1;         // Seed of the shapes drawn at random.
    ShapeParams shape_params;
    std::optional<KRange> k_range;  // Unset: 1 to the smaller of n and 128.
    std::optional<SizeRange> sizes; // Set: sweep generated sets of these sizes.
    int repeat = default_repeat;    // Timed samples per k.
    int threads = 1;                // Threads per sort.
    bool csv = false;
    std::string svg_file;           // Empty: no chart.
};

// What the command line asked for.
struct ParsedCommandLine {
    using Action = command_line::Parsed::Action;
    Action action = Action::run;
    SweepOptions options;
    std::string error;  // For usage_error: what was wrong.
};

// Most values a generated set may hold (each sweep keeps a few copies).
constexpr long long max_generated_n = 50'000'000;
// Most values of k one sweep may visit.
constexpr long long max_k_values = 100'000;
// Most timed samples per k.
constexpr int max_repeat = 1000;
// Most threads one sort may use.
constexpr int max_threads = 1024;

// Parses "FROM:TO[:STEP]" with 1 <= FROM <= TO and STEP >= 1; nullopt when
// malformed.
std::optional<KRange> parse_k_range(const std::string& text);

// Parses "FROM:TO[:PER_DECADE]" with 1 <= FROM <= TO <= max_generated_n and
// 1 <= PER_DECADE <= 100; nullopt when malformed.
std::optional<SizeRange> parse_size_range(const std::string& text);

// Parses ksweep's arguments (without the program name).
ParsedCommandLine parse_command_line(const std::vector<std::string>& args);

// The program as the command line presents it (name and --help text).
const command_line::Program& ksweep_program();

}  // namespace setsort

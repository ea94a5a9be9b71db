#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The values of k a sweep visits: from, from + step, ... up to to.
struct KRange {
    int from = 1;
    int to = 1;
    int step = 1;
    bool operator==(const KRange&) const = default;
};

// Where a sweep's sets come from.
enum class Source { file, random, ascending, descending };

struct SweepOptions {
    Source source = Source::file;
    std::string file = "test_file.txt";
    long long generated_n = 0;           // Values of the generated set.
    std::uint32_t seed = 1;              // Seed of --random.
    std::optional<KRange> k_range;       // Unset: 1 to the smaller of n and 128.
    int repeat = 5;                      // Timed sorts per k; the median is kept.
    bool csv = false;
    std::string svg_file;                // Empty: no chart.
};

// What the command line asked for.
struct ParsedCommandLine {
    enum class Action { sweep, help, version, usage_error } action = Action::sweep;
    SweepOptions options;
    std::string error;  // For usage_error: what was wrong.
};

// Most values a generated set may hold (each sweep keeps three copies).
constexpr long long max_generated_n = 50'000'000;
// Most values of k one sweep may visit.
constexpr long long max_k_values = 100'000;
// Most timed repetitions per k.
constexpr int max_repeat = 1000;

// Parses "FROM:TO[:STEP]" with 1 <= FROM <= TO and STEP >= 1; nullopt when
// malformed.
std::optional<KRange> parse_k_range(const std::string& text);

// Parses ksweep's arguments (without the program name).
ParsedCommandLine parse_command_line(const std::vector<std::string>& args);

// The usage text printed by --help.
const char* ksweep_usage();

#include "Options.h"

#include <charconv>
#include <climits>

namespace {

// A whole decimal number filling text, or nullopt.
std::optional<long long> parse_whole(const std::string& text) {
    long long value = 0;
    const char* const end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

ParsedCommandLine usage_error(std::string message) {
    ParsedCommandLine parsed;
    parsed.action = ParsedCommandLine::Action::usage_error;
    parsed.error = std::move(message);
    return parsed;
}

// Takes the value of an option at args[i + 1]; false when there is none.
bool take_value(const std::vector<std::string>& args, std::size_t& i, std::string& value) {
    if (i + 1 >= args.size()) return false;
    value = args[++i];
    return true;
}

}  // namespace

std::optional<KRange> parse_k_range(const std::string& text) {
    const std::size_t first = text.find(':');
    if (first == std::string::npos) return std::nullopt;
    const std::size_t second = text.find(':', first + 1);
    const auto from = parse_whole(text.substr(0, first));
    const auto to = parse_whole(text.substr(first + 1, second == std::string::npos
                                                           ? std::string::npos
                                                           : second - first - 1));
    std::optional<long long> step = 1;
    if (second != std::string::npos) step = parse_whole(text.substr(second + 1));
    if (!from || !to || !step) return std::nullopt;
    if (*from < 1 || *to < *from || *to > INT_MAX || *step < 1 || *step > INT_MAX) {
        return std::nullopt;
    }
    return KRange{static_cast<int>(*from), static_cast<int>(*to), static_cast<int>(*step)};
}

ParsedCommandLine parse_command_line(const std::vector<std::string>& args) {
    ParsedCommandLine parsed;
    SweepOptions& o = parsed.options;
    bool have_file = false;
    bool options_done = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        std::string value;
        if (options_done || arg.empty() || arg[0] != '-' || arg == "-") {
            if (have_file) return usage_error("more than one FILE given");
            o.file = arg;
            have_file = true;
        } else if (arg == "--") {
            options_done = true;
        } else if (arg == "--help" || arg == "-h") {
            parsed.action = ParsedCommandLine::Action::help;
            return parsed;
        } else if (arg == "--version") {
            parsed.action = ParsedCommandLine::Action::version;
            return parsed;
        } else if (arg == "--csv") {
            o.csv = true;
        } else if (arg == "--svg") {
            if (!take_value(args, i, value) || value.empty()) return usage_error("--svg needs a FILE");
            o.svg_file = value;
        } else if (arg == "--k") {
            if (!take_value(args, i, value)) return usage_error("--k needs FROM:TO[:STEP]");
            o.k_range = parse_k_range(value);
            if (!o.k_range) {
                return usage_error("--k takes FROM:TO[:STEP] with 1 <= FROM <= TO and STEP >= 1, not '" +
                                   value + "'");
            }
            const long long count = (static_cast<long long>(o.k_range->to) - o.k_range->from) /
                                        o.k_range->step + 1;
            if (count > max_k_values) {
                return usage_error("--k visits " + std::to_string(count) + " values of k; at most " +
                                   std::to_string(max_k_values) + " are allowed");
            }
        } else if (arg == "--random" || arg == "--ascending" || arg == "--descending") {
            if (o.source != Source::file) return usage_error("only one of --random, --ascending, --descending");
            if (!take_value(args, i, value)) return usage_error(arg + " needs N");
            const auto n = parse_whole(value);
            if (!n || *n < 1 || *n > max_generated_n) {
                return usage_error(arg + " takes N from 1 to " + std::to_string(max_generated_n) +
                                   ", not '" + value + "'");
            }
            o.generated_n = *n;
            o.source = arg == "--random" ? Source::random
                       : arg == "--ascending" ? Source::ascending
                                              : Source::descending;
        } else if (arg == "--seed") {
            if (!take_value(args, i, value)) return usage_error("--seed needs a number");
            const auto seed = parse_whole(value);
            if (!seed || *seed < 0 || *seed > UINT32_MAX) {
                return usage_error("--seed takes a number from 0 to 4294967295, not '" + value + "'");
            }
            o.seed = static_cast<std::uint32_t>(*seed);
        } else if (arg == "--repeat") {
            if (!take_value(args, i, value)) return usage_error("--repeat needs a number");
            const auto repeat = parse_whole(value);
            if (!repeat || *repeat < 1 || *repeat > max_repeat) {
                return usage_error("--repeat takes a number from 1 to " + std::to_string(max_repeat) +
                                   ", not '" + value + "'");
            }
            o.repeat = static_cast<int>(*repeat);
        } else {
            return usage_error("unknown option '" + arg + "'");
        }
    }
    if (have_file && o.source != Source::file) return usage_error("FILE cannot be given with generated data");
    return parsed;
}

const char* ksweep_usage() {
    return "usage: ksweep [OPTIONS] [FILE]\n"
           "Sorts every set of FILE (default test_file.txt) once for every k of a range,\n"
           "ignoring the set's own k, and reports merge comparisons, insertion shifts,\n"
           "their total and the median time of the sort for each k.\n"
           "\n"
           "  --k FROM:TO[:STEP]  the values of k (default 1 to the smaller of n and 128)\n"
           "  --csv               one CSV row per set and k on standard output\n"
           "  --svg FILE          write a chart of the counts and the time against k\n"
           "  --random N          sweep one set of N random values instead of FILE\n"
           "  --ascending N       ... of the values 1 to N\n"
           "  --descending N      ... of the values N down to 1\n"
           "  --seed S            seed of --random (default 1)\n"
           "  --repeat R          timed sorts per k, of which the median is kept (default 5)\n"
           "  --help              show this text\n"
           "  --version           show the version\n"
           "\n"
           "Exit status: 0 done, 1 the file could not be read or an output written,\n"
           "2 a usage error.\n";
}

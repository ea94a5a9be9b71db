#include "setsort/cli/CommandLine.h"

#include <getopt.h>

#include <charconv>
#include <cstdlib>
#include <ostream>

namespace setsort {

namespace command_line {
namespace {

constexpr int help_id = 'h';
constexpr int version_id = 1;

// The long option named by text ("--name" or "--name=value"), for messages.
std::string option_text(const std::string& text) {
    return text.substr(0, text.find('='));
}

// True when more than one long option starts with the name in text.
bool ambiguous(const std::vector<option>& longs, const std::string& text) {
    const std::string name = option_text(text).substr(2);
    int matches = 0;
    for (const option& o : longs) {
        if (o.name != nullptr && std::string(o.name).rfind(name, 0) == 0) ++matches;
    }
    return matches > 1;
}

// The name of the long option with the given id.
std::string name_of(const std::vector<option>& longs, int id) {
    for (const option& o : longs) {
        if (o.name != nullptr && o.val == id) return o.name;
    }
    return "";
}

// What getopt_long's '?' meant: optopt is 0 for an unknown or ambiguous long
// option (text, the argument it stopped at), the option's id for a long
// option given a value it does not take, and the letter of an unknown short
// option otherwise.
std::string describe_bad_option(const std::vector<option>& longs, const std::string& text,
                                int optopt_value) {
    if (optopt_value == 0) {
        if (ambiguous(longs, text)) return "option '" + option_text(text) + "' is ambiguous";
        return "unknown option '" + option_text(text) + "'";
    }
    const std::string name = name_of(longs, optopt_value);
    if (!name.empty()) return "option '--" + name + "' takes no value";
    return std::string("unknown option '-") + static_cast<char>(optopt_value) + "'";
}

}  // namespace

Parsed usage_error(std::string message) {
    Parsed parsed;
    parsed.action = Parsed::Action::usage_error;
    parsed.refusal = Refusal(std::move(message));
    return parsed;
}

Parsed parse(const Program& program, std::span<const Option> options,
             const std::vector<std::string>& args) {
    std::vector<option> longs{{"help", no_argument, nullptr, help_id},
                              {"version", no_argument, nullptr, version_id}};
    for (const Option& o : options) {
        longs.push_back({o.name, o.takes_value ? required_argument : no_argument, nullptr, o.id});
    }
    longs.push_back({nullptr, 0, nullptr, 0});

    // getopt_long permutes the pointers (not the strings), so it works on a copy.
    std::vector<std::string> storage{program.name};
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(storage.size());

    Parsed parsed;
    optind = 0;  // Starts getopt afresh, as glibc defines for 0.
    opterr = 0;  // Messages are this module's own.
    for (;;) {
        const int c = getopt_long(argc, argv.data(), ":h", longs.data(), nullptr);
        if (c == -1) break;
        if (c == help_id || c == version_id) {
            parsed.action = c == help_id ? Parsed::Action::help : Parsed::Action::version;
            return parsed;
        }
        const std::string text = argv[static_cast<std::size_t>(optind - 1)];
        if (c == '?') return usage_error(describe_bad_option(longs, text, optopt));
        if (c == ':') return usage_error("option '--" + name_of(longs, optopt) + "' needs a value");
        parsed.options.push_back({c, name_of(longs, c), optarg != nullptr ? optarg : ""});
    }
    for (int i = optind; i < argc; ++i) parsed.operands.emplace_back(argv[static_cast<std::size_t>(i)]);
    return parsed;
}

std::optional<long long> parse_whole(const std::string& text) {
    long long value = 0;
    const char* const end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

int flush_output(const Program& program, std::ostream& out, std::ostream& err, int status) {
    out << std::flush;
    if (out) return status;
    err << program.name << ": cannot write to standard output\n";
    return exit_failed;
}

int finish(const Program& program, const Parsed& parsed, std::ostream& out, std::ostream& err) {
    switch (parsed.action) {
        case Parsed::Action::help:
            out << program.help << std::flush;
            return out ? 0 : 1;
        case Parsed::Action::version:
            out << program.name << " " SETSORT_VERSION "\n"
                << "sort kernel: " << kernel_name(kernel_from_environment(program, err)) << " (this CPU runs "
                << supported_kernel_names() << ")\n"
                << std::flush;
            return out ? 0 : 1;
        case Parsed::Action::usage_error:
            err << program.name << ": " << parsed.refusal->why << "\nTry '" << program.name
                << " --help' for more information.\n";
            return exit_usage;
        case Parsed::Action::run: break;
    }
    return 0;
}

Kernel kernel_from_environment(const Program& program, std::ostream& err) {
    const char* setting = std::getenv(kernel_variable);
    const KernelChoice choice = choose_kernel(setting);
    if (!choice.unknown.empty()) {
        err << program.name << ": warning: " << kernel_variable << "=" << setting << " " << choice.unknown << '\n';
    }
    return choice.kernel;
}

}  // namespace command_line

}  // namespace setsort

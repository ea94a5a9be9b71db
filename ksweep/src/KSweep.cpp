#include "ksweep/KSweep.h"

#include "setsort/base/Threads.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <iostream>
#include <memory>
#include <utility>
#include <ostream>

#include "SavedRuns.h"
#include "Steps.h"
#include "Tables.h"
#include "setsort/charts/Charts.h"
#include "setsort/analysis/Duration.h"
#include "ksweep/Options.h"
#include "setsort/analysis/Levels.h"
#include "setsort/analysis/Sizes.h"
#include "setsort/analysis/Sweep.h"
#include "setsort/analysis/SweepText.h"
#include "setsort/base/Refusal.h"
#include "setsort/cli/CommandLine.h"
#include "setsort/formats/SetReader.h"
#include "setsort/formats/ValuesFile.h"
#include "setsort/analysis/SweepValues.h"
#include "setsort/io/ByteSource.h"
#include "setsort/io/FileIo.h"
#include "setsort/io/OutputFile.h"
#include "setsort/runs/RunText.h"
#include "setsort/runs/StepsJson.h"

namespace setsort {

namespace {

using namespace ksweep_text;

// Runs the sweeps and writes what was asked for.
class Run {
public:
    Run(const SweepOptions& options, std::ostream& out, std::ostream& err, bool show_progress)
        : options_(options), out_(out), err_(err), show_progress_(show_progress) {}

    // The ks for a set of n values whose own k is own_k, with the note, once
    // per run, that a range past n stops at n.
    std::vector<int> ks_of(int n, int own_k) {
        RangeKs chosen = ks_for(options_, n, own_k);
        if (chosen.capped && !capped_noted_) {
            err_ << "ksweep: k past n sorts as k = n (one insertion sort), so ranges stop at n\n";
            capped_noted_ = true;
        }
        return std::move(chosen.ks);
    }

    // The sweep's settings for the sets of this run, but their ks; a
    // progress line, when shown, names the set as label() says and adds
    // later_ns() to the time left.
    SweepSettings settings(std::function<std::string()> label, std::function<double()> later_ns) {
        SweepSettings settings;
        settings.repeat = options_.repeat;
        settings.trials = options_.trials;
        settings.threads = options_.threads;
        settings.kernels = options_.kernels;
        settings.statistic = options_.statistic;
        settings.shuffles = options_.shuffles;
        settings.until_turned = options_.k_pieces.empty() && !options_.own_k;
        settings.jobs = options_.jobs > 0 ? options_.jobs : available_cpus();
        if (show_progress_) {
            settings.progress = [this, label = std::move(label), later_ns = std::move(later_ns)](const SweepProgress& p) {
                err_ << "\rksweep: " << label() << ", " << progress_text(p, later_ns()) << "\x1b[K" << std::flush;
            };
        }
        return settings;
    }

    void clear_progress() {
        if (show_progress_) err_ << "\r\x1b[K" << std::flush;
    }

    // Sweeps one set: values, or (typed set) the values of another type
    // whose ranks values holds, on the generic sort.
    void set(int number, const std::vector<int>& values, int own_k, const TypedValues* typed) {
        SweepSettings s = settings([number] { return "set " + std::to_string(number); }, [] { return 0.0; });
        s.ks = ks_of(static_cast<int>(values.size()), own_k);
        SetSweep result = typed == nullptr ? sweep_set(number, values, s)
                                           : std::visit([&](const auto& v) { return sweep_values(v, NumberLess{}, s); }, *typed);
        result.set = number;
        if (!options_.values_file.empty()) {  // The values' own digest, for comparing runs of them from anywhere.
            values_sha256_ = typed != nullptr ? values_sha256(*typed) : values_sha256(std::span<const int>(values));
            value_type_ = value_type_name(typed != nullptr ? type_of(*typed) : ValueType::int32);
        }
        clear_progress();
        write_warnings(result, options_, err_);
        if (options_.csv) {
            write_csv_rows(result, out_);
        } else if (options_.svg_file != "-" && options_.json_file != "-") {
            write_table(result, options_, out_);
        }
        sweeps_.push_back(std::move(result));
    }

    void sizes() {
        const bool table = options_.svg_file != "-" && options_.json_file != "-";
        if (options_.csv) {
            out_ << size_csv_header();
        } else if (table) {
            out_ << "Best k against n (" << data_text(options_, 0) << "; " << rounds_text(options_.repeat) << "; "
                 << kernels_text(options_.kernels) << ")\n"
                 << "           n  kernel    least work k  fastest k  fastest time   as fast within noise\n";
        }
        SizeSweepSettings sizes;
        sizes.sizes = *options_.sizes;
        sizes.shape = *options_.shape;
        sizes.seed = options_.seed;
        sizes.shape_params = options_.shape_params;
        sizes.ks = [this](long long n) { return ks_of(static_cast<int>(n), 0); };
        const std::size_t count = sweep_sizes(*options_.sizes).size();
        std::string label;
        double later_ns = 0;
        sizes.sweep = settings([&label] { return label; }, [&later_ns] { return later_ns; });
        sizes.before_size = [&](std::size_t index, long long n, double later) {
            label = "n = " + std::to_string(n) + " (" + std::to_string(index + 1) + " of " + std::to_string(count) + ")";
            later_ns = later;
        };
        sizes.after_sweep = [this](const SetSweep& sweep) { sweeps_.push_back(sweep); };
        sizes.after_size = [&](const std::vector<SizePoint>& points) {
            clear_progress();
            for (const SizePoint& point : points) {
                if (options_.csv || table) write_size_row(point, options_.csv, out_);
            }
        };
        size_points_ = best_k_against_n(sizes);
        if (table && !options_.csv) out_ << sizes_text(size_points_);
        out_ << std::flush;
    }

    // The run as it is saved: where it was made (origin, with the machine's
    // state when the run began and now), its settings, sweeps and rows.
    SavedRun saved(RunOrigin origin) const {
        origin.started = started_;
        origin.data.values_sha256 = values_sha256_;
        origin.data.value_type = value_type_;
        SweepSettings settings;
        settings.statistic = options_.statistic;
        settings.repeat = options_.repeat;
        settings.trials = options_.trials;
        settings.shuffles = options_.shuffles;
        return saved_run(provenance_of(std::move(origin)), settings, sweeps_, size_points_);
    }

    std::string chart() const {
        if (options_.sizes) {
            return render_size_svg(size_points_, data_text(options_, 0) + "; " + rounds_text(options_.repeat) + "; " +
                                                     kernels_text(options_.kernels));
        }
        std::vector<std::string> titles;
        for (const SetSweep& sweep : sweeps_) titles.push_back(set_header(sweep, options_));
        return render_svg(sweeps_, titles);
    }

private:
    const SweepOptions& options_;
    std::ostream& out_;
    std::ostream& err_;
    bool show_progress_;
    bool capped_noted_ = false;
    MachineState started_ = machine_state();  // Before the first sample.
    std::vector<SetSweep> sweeps_;
    std::vector<SizePoint> size_points_;
    std::string values_sha256_;  // Of --values's values, once swept.
    std::string value_type_;
};

// Opens path for output; null, after saying why on err, when it cannot be.
std::unique_ptr<OutputFile> open_output(const std::string& path, std::ostream& err) {
    Opened<OutputFile> opened = OutputFile::open(path);
    if (!opened.file) err << "ksweep: cannot write " << path << ": " << std::strerror(opened.error) << '\n';
    return std::move(opened.file);
}

// Called with each set: its number, its values (for values of another type
// than int32, their ranks, which sort and count alike), its own k, and its
// values of another type (null for ints).
using SetVisitor =
    std::function<bool(int set, const std::vector<int>& values, int own_k, const TypedValues* typed)>;

// Reads the sets of input (named options.file) one at a time and calls
// one_set(number, values, own_k) for each, or for set options.only_set
// alone; one_set returns false to end the run. Returns the exit status: a
// set that cannot be read, a file without sets or without the set asked
// for is an error, said on err.
int for_each_set(ByteSource& input, const SweepOptions& options, std::ostream& err, const SetVisitor& one_set) {
    BlockPool pool;  // The lists of later sets reuse the blocks of earlier ones.
    const std::string name = file_text(options.file);
    SetReader reader(input, name, err, {.prefix = "ksweep: ", .pool = &pool});
    int k = 0;
    std::unique_ptr<Dll> list;
    int sets = 0;
    for (;;) {
        const SetReader::Result result = reader.next(k, list);
        if (result == SetReader::Result::error) {
            err << reader.error();
            return command_line::exit_failed;
        }
        if (result == SetReader::Result::end) break;
        ++sets;
        if (options.only_set != 0 && sets != options.only_set) continue;
        const std::vector<int> values = list->values();
        list.reset();
        if (!one_set(sets, values, k, nullptr)) return command_line::exit_failed;
        if (sets == options.only_set) return command_line::exit_ok;
    }
    if (sets == 0) {
        err << "ksweep: " << name << " holds no set\n";
        return command_line::exit_failed;
    }
    if (options.only_set != 0) {
        err << "ksweep: " << name << " holds " << sets << (sets == 1 ? " set" : " sets") << ", so there is no set "
            << options.only_set << '\n';
        return command_line::exit_failed;
    }
    return command_line::exit_ok;
}

// Most bytes of a --values file: it is read whole before its numbers are.
constexpr std::int64_t max_values_file_bytes = std::int64_t{4} << 30;

// Says on err why read was refused: its error, or its first bad tokens and
// how many there were.
void say_refused(const ValuesRead& read, const std::string& name, ValueType type, std::ostream& err) {
    if (!read.error.empty()) {
        err << "ksweep: " << name << ": " << read.error << '\n';
        return;
    }
    for (const BadToken& bad : read.bad) {
        err << "ksweep: " << name << " line " << bad.line << ", column " << bad.column << ": '" << bad.token << "' "
            << bad.why << '\n';
    }
    const std::int64_t rest = read.bad_count - static_cast<std::int64_t>(read.bad.size());
    if (rest > 0) err << "ksweep: " << name << ": and " << rest << " more\n";
    err << "ksweep: " << name << " holds " << read.bad_count << (read.bad_count == 1 ? " token" : " tokens")
        << " that " << (read.bad_count == 1 ? "is" : "are") << " no " << value_type_name(type)
        << " number; --lenient reads them as far as they go\n";
}

// The ranks of values of a type other than int32, in the order of the
// sorts (NumberLess).
std::vector<int> ranks_of(const TypedValues& typed) {
    return std::visit(
        [](const auto& values) {
            using T = typename std::decay_t<decltype(values)>::value_type;
            return value_ranks(std::span<const T>(values), NumberLess{});
        },
        typed);
}

// Reads input (named options.values_file) as one set of values of one type
// and calls one_set(1, values, 0, typed). Returns the exit status: values
// that cannot be read are an error (a bad token a usage error, exit 2, as
// --lenient says), and so is a file of none.
int for_the_values(ByteSource& input, const SweepOptions& options, std::ostream& err, const SetVisitor& one_set) {
    const std::string name = file_text(options.values_file);
    const WholeInput whole = read_to_end(input, "", max_values_file_bytes);
    if (whole.error != 0) {
        err << "ksweep: cannot read " << name << ": " << std::strerror(whole.error) << '\n';
        return command_line::exit_failed;
    }
    ValuesRequest request;
    request.type = options.value_type;
    request.column = options.values_column;
    request.delimiter = options.delimiter;
    request.lenient = options.lenient;
    const ValuesRead read = read_values(whole.bytes, request);
    const ValueType type = type_of(read.values);
    if (!read.error.empty() || read.bad_count > 0) {
        say_refused(read, name, type, err);
        return command_line::exit_usage;
    }
    for (const std::string& note : read.lenient_notes) err << "ksweep: warning: " << name << ": " << note << '\n';
    const std::size_t n = std::visit([](const auto& v) { return v.size(); }, read.values);
    if (n == 0) {
        err << "ksweep: " << name << " holds no value\n";
        return command_line::exit_failed;
    }
    if (type == ValueType::int32) return one_set(1, std::get<std::vector<std::int32_t>>(read.values), 0, nullptr) ? command_line::exit_ok : command_line::exit_failed;
    if (options.kernels_given) {
        err << "ksweep: --kernel times int32 values; " << name << " holds " << value_type_name(type)
            << " values, which the generic sort sorts\n";
        return command_line::exit_usage;
    }
    if (read.type_found) {
        err << "ksweep: " << name << " read as " << value_type_name(type)
            << ", the narrowest of int32, int64 and float64 that holds every value (--type chooses)\n";
    }
    return one_set(1, ranks_of(read.values), 0, &read.values) ? command_line::exit_ok : command_line::exit_failed;
}

// Calls one_set for every set the options name: the generated one (input
// null), the plain values of --values, or the sets of FILE. Returns the
// exit status.
int for_each_input_set(ByteSource* input, const SweepOptions& options, std::ostream& err, const SetVisitor& one_set) {
    if (input == nullptr) {
        return one_set(1, make_values(*options.shape, options.generated_n, options.seed, options.shape_params), 0, nullptr)
                   ? command_line::exit_ok
                   : command_line::exit_failed;
    }
    if (!options.values_file.empty()) return for_the_values(*input, options, err, one_set);
    return for_each_set(*input, options, err, one_set);
}

// The path of the input the options name: --values's file or FILE, either
// of them "-" for standard input.
const std::string& input_path(const SweepOptions& options) {
    return options.values_file.empty() ? options.file : options.values_file;
}

// Opens the input the options name, when it is not generated: no file and
// no error for generated data.
Opened<FdSource> open_input(const SweepOptions& options) {
    if (options.shape) return {};
    const std::string& path = input_path(options);
    return path == "-" ? FdSource::standard_input() : FdSource::open(path);
}

// A file the run reads or writes, as the checks of its outputs see it.
struct Place {
    std::string what;         // "--json F", "standard output".
    std::string path;         // Empty for standard output.
    std::optional<FileId> id; // The file it names now (through its symlinks), when it exists.
    bool device = false;      // A character device (a terminal, /dev/null): writing it twice loses nothing.
};

// The place path names now.
Place place_of(std::string what, const std::string& path) {
    Place p{std::move(what), path, std::nullopt, false};
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        p.id = FileId::of(info);
        p.device = S_ISCHR(info.st_mode);
    }
    return p;
}

// True when a and b are one file: the same file now, or the same path
// where neither exists yet. Devices are never one file here.
bool one_file(const Place& a, const Place& b) {
    if (a.device || b.device) return false;
    if (a.id || b.id) return a.id && b.id && *a.id == *b.id;
    std::error_code ignored;  // A path that cannot be made canonical is compared as it is.
    const auto canonical = [&](const std::string& path) {
        return std::filesystem::weakly_canonical(std::filesystem::absolute(path, ignored), ignored);
    };
    return !a.path.empty() && canonical(a.path) == canonical(b.path);
}

// Refuses, before any work, every output that would land on what the run
// reads or on another output, whatever name or link it is given: a chart,
// tree or saved run that would replace the data or the saved run compared
// with, two outputs onto one file, and standard output (the text, --csv or
// an output "-") that is one of those files when it is a regular file.
std::optional<Refusal> refuse_clashing_outputs(const FdSource* input, const SweepOptions& options,
                                               const std::ostream& out) {
    std::vector<Place> reads;
    struct stat in {};
    if (input != nullptr && ::fstat(input->fd(), &in) == 0) {
        reads.push_back({file_text(input_path(options)), "", FileId::of(in), S_ISCHR(in.st_mode)});
    }
    if (!options.compare_file.empty()) reads.push_back(place_of(options.compare_file, options.compare_file));
    std::vector<Place> writes;
    for (const auto& [option, path] : {std::pair{"--json", &options.json_file}, std::pair{"--svg", &options.svg_file},
                                       std::pair{"--tree", &options.tree_file}, std::pair{"--html", &options.html_file}}) {
        if (!path->empty() && *path != "-") writes.push_back(place_of(std::string(option) + " " + *path, *path));
    }
    const bool data_read = input != nullptr && !reads.empty() && reads.front().path.empty();
    // What landing on the r-th file read would do.
    const auto onto = [&](std::size_t r, const std::string& what) {
        return data_read && r == 0 ? ", the file being read: the " + what + " would replace the data"
                                   : ", the saved run compared with: the " + what + " would replace it";
    };
    for (const Place& w : writes) {
        const std::string what = w.what.starts_with("--json") ? "saved run" : "chart";
        for (std::size_t r = 0; r < reads.size(); ++r) {
            if (one_file(w, reads[r])) return Refusal(w.what + " names " + reads[r].what + onto(r, what));
        }
    }
    for (std::size_t i = 0; i < writes.size(); ++i) {
        for (std::size_t j = i + 1; j < writes.size(); ++j) {
            if (one_file(writes[i], writes[j])) {
                return Refusal(writes[i].what + " and " + writes[j].what + " name one file: one would replace the other");
            }
        }
    }
    struct stat standard_output {};
    if (out.rdbuf() != std::cout.rdbuf() || ::fstat(STDOUT_FILENO, &standard_output) != 0 ||
        !S_ISREG(standard_output.st_mode)) {
        return std::nullopt;
    }
    const Place stdout_place{"standard output", "", FileId::of(standard_output), false};
    for (std::size_t r = 0; r < reads.size(); ++r) {
        if (!one_file(stdout_place, reads[r])) continue;
        return Refusal("standard output is " + reads[r].what +
                       (data_read && r == 0 ? ", the file being read: the output would be read as data"
                                            : ", the saved run compared with: the output would replace it"));
    }
    for (const Place& w : writes) {
        if (one_file(stdout_place, w)) return Refusal("standard output is the file of " + w.what + ": one would replace the other");
    }
    return std::nullopt;
}

// Commits text to file, or says on err why it cannot; false when it cannot.
bool commit_output(OutputFile& file, const std::string& path, const std::string& text, std::ostream& err) {
    if (const int error = file.commit(text); error != 0) {
        err << "ksweep: cannot write " << path << ": " << std::strerror(error) << '\n';
        return false;
    }
    return true;
}

// --levels and --tree: the split tree of each set at its one k, untimed.
// Returns the exit status.
int look_at_levels(const SweepOptions& options, ByteSource* input, std::ostream& out, std::ostream& err) {
    std::unique_ptr<OutputFile> tree;
    if (!options.tree_file.empty()) {
        tree = open_output(options.tree_file, err);
        if (!tree) return command_line::exit_failed;
    }
    if (options.levels && options.csv) out << levels_csv_header();
    bool drawn = false;
    auto one_set = [&](int set, const std::vector<int>& values, int own_k, const TypedValues* typed) {
        const int k = ks_for(options, static_cast<int>(values.size()), own_k).ks.front();
        if (options.levels) write_levels(set, static_cast<int>(values.size()), k, count_levels(values, k), options, out);
        if (!tree || drawn) return true;
        drawn = true;
        if (typed != nullptr) {
            err << "ksweep: --tree draws int32 values; these are " << value_type_name(type_of(*typed)) << '\n';
            return false;
        }
        if (values.size() > max_tree_values) {
            err << "ksweep: --tree draws a set of at most " << max_tree_values << " values; set " << set << " holds "
                << values.size() << '\n';
            return false;
        }
        const std::string title = "Set " + std::to_string(set) + " (" + data_text(options, set) + ") split at k = " +
                                  std::to_string(k);
        return commit_output(*tree, options.tree_file, render_tree_svg(values, k, title), err);
    };
    return for_each_input_set(input, options, err, one_set);
}

// --steps: the sort of the first set (or --set N) at its one k, step by
// step: its lines on standard output, the same steps as data into json
// (--json) and as a page to step through (--html); a document asked for on
// standard output goes there instead of the lines. Returns the exit status.
int look_at_steps(const SweepOptions& options, ByteSource* input, OutputFile* json, std::ostream& out,
                  std::ostream& err) {
    std::unique_ptr<OutputFile> html;
    if (!options.html_file.empty() && options.html_file != "-") {
        html = open_output(options.html_file, err);
        if (!html) return command_line::exit_failed;
    }
    bool traced = false;
    return for_each_input_set(input, options, err, [&](int set, const std::vector<int>& values, int own_k,
                                                        const TypedValues* typed) {
        if (traced) return true;
        traced = true;
        if (typed != nullptr) {
            err << "ksweep: --steps shows int32 values; these are " << value_type_name(type_of(*typed)) << '\n';
            return false;
        }
        if (values.size() > max_tree_values) {
            err << "ksweep: --steps traces a set of at most " << max_tree_values << " values; set " << set
                << " holds " << values.size() << '\n';
            return false;
        }
        const int k = ks_for(options, static_cast<int>(values.size()), own_k).ks.front();
        const SortSteps steps = sort_steps(values, k);
        const std::string title = "Set " + std::to_string(set) + ": n = " + std::to_string(values.size()) + " (" +
                                  data_text(options, set) + "); k = " + std::to_string(k) + ", step by step";
        const std::string data = steps_json(steps, set, title);
        const std::string page = options.html_file.empty() ? "" : ksweep_steps::steps_html(steps, title, data);
        if (options.json_file == "-") {
            out << data;
        } else if (options.html_file == "-") {
            out << page;
        } else {
            out << ksweep_steps::steps_text(steps, title);
        }
        return (json == nullptr || commit_output(*json, options.json_file, data, err)) &&
               (html == nullptr || commit_output(*html, options.html_file, page, err));
    });
}

// --counts: the exact counts of each set at its ks, untimed. Returns the
// exit status.
int look_at_counts(const SweepOptions& options, ByteSource* input, std::ostream& out, std::ostream& err) {
    if (options.csv) out << counts_csv_header();
    return for_each_input_set(input, options, err, [&](int set, const std::vector<int>& values, int own_k,
                                                        const TypedValues*) {
        write_counts(set, exact_counts(values, ks_for(options, static_cast<int>(values.size()), own_k).ks), options,
                     out);
        return true;
    });
}

}  // namespace

namespace {

// The options that a comparison of two saved runs (--compare OLD NEW) has
// no use for, or none.
std::optional<Refusal> refuse_options_of_a_sweep(const ParsedCommandLine& parsed) {
    for (const command_line::ParsedOption& o : parsed.options) {
        if (o.name == "compare" || o.name == "compare-anyway" || o.name == "fail-above") continue;
        return Refusal("--" + o.name + " does not apply to comparing two saved runs: " + parsed.sweep.file +
                       " is a saved run, so nothing is swept");
    }
    return std::nullopt;
}

// --compare OLD NEW.json: two saved runs compared, without a sweep; NEW is
// the input, whose start was read (consumed, from a pipe). Returns the
// exit status.
int compare_saved(const SweepOptions& options, FdSource& input, std::string consumed, std::ostream& out,
                  std::ostream& err) {
    const std::optional<SavedRun> old = ksweep_runs::load_run(options.compare_file, err);
    if (!old) return command_line::exit_failed;
    // NEW may come from a pipe: it is read within the limit all the same.
    const std::optional<SavedRun> now =
        ksweep_runs::read_run(input, std::move(consumed), file_text(options.file), false, err);
    if (!now) return command_line::exit_failed;
    return ksweep_runs::compare(*old, *now, options.compare_anyway, options.fail_above, out, err);
}

// After the sweeps: the run saved with --json and compared with --compare's.
// Returns the exit status.
int save_and_compare(const Run& run, const SweepOptions& options, const std::vector<std::string>& args,
                     HashingSource* hashed, OutputFile* json, const SavedRun* old, std::ostream& out,
                     std::ostream& err) {
    RunOrigin origin = ksweep_runs::origin_of(options, args);
    if (hashed != nullptr) {
        const HashingSource::Digest digest = hashed->finish();
        if (digest.error != 0) {
            err << "ksweep: cannot read " << file_text(origin.data.file) << ": " << std::strerror(digest.error)
                << '\n';
            return command_line::exit_failed;
        }
        origin.data.sha256 = digest.sha256;
        origin.data.file_bytes = digest.bytes;
    }
    const SavedRun saved = run.saved(std::move(origin));
    const std::string text = run_json(saved, ksweep_runs::saved_advice(options));
    if (options.json_file == "-") out << text;
    if (json != nullptr) {
        if (const int error = json->commit(text); error != 0) {
            err << "ksweep: cannot write " << options.json_file << ": " << std::strerror(error) << '\n';
            return command_line::exit_failed;
        }
    }
    if (old != nullptr) return ksweep_runs::compare(*old, saved, options.compare_anyway, options.fail_above, out, err);
    return command_line::exit_ok;
}

}  // namespace

namespace {

// Says a refusal as a usage error: command_line::exit_usage.
int refused(const Refusal& refusal, std::ostream& err) {
    err << "ksweep: " << refusal.why << '\n';
    return command_line::exit_usage;
}

// Opens path for output unless it is empty or standard output; false after
// saying why on err when it cannot be.
bool open_unless_standard(const std::string& path, std::unique_ptr<OutputFile>& file, std::ostream& err) {
    if (path.empty() || path == "-") return true;
    file = open_output(path, err);
    return file != nullptr;
}

}  // namespace

int run_ksweep(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               bool show_progress) {
    const ParsedCommandLine parsed = parse_command_line(args);
    if (parsed.action != ParsedCommandLine::Action::run) return command_line::finish(ksweep_program(), parsed, out, err);
    SweepOptions options = parsed.sweep;
    if (options.kernels.empty()) options.kernels = {command_line::kernel_from_environment(ksweep_program(), err)};
    // The input is opened once (a FIFO cannot be opened twice), and looked
    // at without losing a byte of it when it may be a saved run to compare.
    Opened<FdSource> opened = open_input(options);
    if (opened.error != 0) {
        err << "ksweep: cannot open " << file_text(input_path(options)) << ": " << std::strerror(opened.error) << '\n';
        return command_line::exit_failed;
    }
    const std::unique_ptr<FdSource> input = std::move(opened.file);
    const bool from_a_file = !options.shape && !options.sizes && options.values_file.empty();
    ksweep_runs::InputStart start;
    if (!options.compare_file.empty() && from_a_file) {
        start = ksweep_runs::look_at_start(*input);
        if (start.error != 0) {
            err << "ksweep: cannot read " << file_text(options.file) << ": " << std::strerror(start.error) << '\n';
            return command_line::exit_failed;
        }
    }
    if (start.saved_run) {
        if (const std::optional<Refusal> refusal = refuse_options_of_a_sweep(parsed)) {
            return command_line::finish(ksweep_program(), command_line::usage_error(refusal->why), out, err);
        }
        if (const std::optional<Refusal> refusal = refuse_clashing_outputs(input.get(), options, out)) {
            return refused(*refusal, err);
        }
        const int status = compare_saved(options, *input, std::move(start.consumed), out, err);
        return command_line::flush_output(ksweep_program(), out, err, status);
    }

    // Everything that can fail before the work, fails before it.
    if (const std::optional<Refusal> refusal = refuse_clashing_outputs(input.get(), options, out)) {
        return refused(*refusal, err);
    }
    std::optional<SavedRun> old;
    if (!options.compare_file.empty()) {
        old = ksweep_runs::load_run(options.compare_file, err);
        if (!old) return command_line::exit_failed;
    }
    std::unique_ptr<OutputFile> json;
    std::unique_ptr<OutputFile> svg;
    if (!open_unless_standard(options.json_file, json, err) || !open_unless_standard(options.svg_file, svg, err)) {
        return command_line::exit_failed;
    }
    // What was read of a pipe to look at it is read again; a run that is
    // saved or compared hashes its input as it reads it.
    std::unique_ptr<PrefixedSource> replayed;
    if (!start.consumed.empty()) replayed = std::make_unique<PrefixedSource>(std::move(start.consumed), *input);
    ByteSource* unhashed = replayed ? static_cast<ByteSource*>(replayed.get()) : input.get();
    const bool keeps_the_run = !options.json_file.empty() || !options.compare_file.empty();
    std::unique_ptr<HashingSource> hashed;
    if (unhashed != nullptr && keeps_the_run) hashed = std::make_unique<HashingSource>(*unhashed);
    ByteSource* source = hashed ? static_cast<ByteSource*>(hashed.get()) : unhashed;

    if (options.levels || !options.tree_file.empty()) {
        return command_line::flush_output(ksweep_program(), out, err, look_at_levels(options, unhashed, out, err));
    }
    if (options.counts) {
        return command_line::flush_output(ksweep_program(), out, err, look_at_counts(options, unhashed, out, err));
    }
    if (options.steps) {
        return command_line::flush_output(ksweep_program(), out, err,
                                          look_at_steps(options, unhashed, json.get(), out, err));
    }

    int status = command_line::exit_ok;
    Run run(options, out, err, show_progress);
    if (options.sizes) {
        run.sizes();
    } else {
        if (options.csv) out << csv_header();
        status = for_each_input_set(source, options, err,
                                    [&run](int set, const std::vector<int>& values, int own_k, const TypedValues* typed) {
                                        run.set(set, values, own_k, typed);
                                        return true;
                                    });
    }
    if (status == command_line::exit_ok && options.svg_file == "-") out << run.chart();
    if (status == command_line::exit_ok && keeps_the_run) {
        status = save_and_compare(run, options, args, hashed.get(), json.get(), old ? &*old : nullptr, out, err);
    }
    if (svg && status == command_line::exit_ok) {
        if (const int error = svg->commit(run.chart()); error != 0) {
            err << "ksweep: cannot write " << options.svg_file << ": " << std::strerror(error) << '\n';
            status = command_line::exit_failed;
        }
    }
    return command_line::flush_output(ksweep_program(), out, err, status);
}

}  // namespace setsort

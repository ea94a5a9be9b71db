#include "ksweep/KSweep.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <utility>
#include <ostream>

#include "SavedRuns.h"
#include "Tables.h"
#include "TreeChart.h"
#include "ksweep/Chart.h"
#include "setsort/analysis/Duration.h"
#include "ksweep/Options.h"
#include "setsort/analysis/Levels.h"
#include "setsort/analysis/Sizes.h"
#include "setsort/analysis/Sweep.h"
#include "setsort/cli/CommandLine.h"
#include "setsort/formats/SetReader.h"
#include "setsort/io/ByteSource.h"
#include "setsort/io/FileIo.h"
#include "setsort/io/OutputFile.h"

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
        if (show_progress_) {
            settings.progress = [this, label = std::move(label), later_ns = std::move(later_ns)](const SweepProgress& p) {
                const double left_ns = p.ns_left + later_ns();
                const std::string left = left_ns > 0 ? "; about " + format_duration(left_ns) + " left" : "";
                err_ << "\rksweep: " << label() << ", "
                     << (p.round == 0 ? std::string("warm-up") : "round " + std::to_string(p.round) + " of " +
                                                                    std::to_string(p.rounds))
                     << ", k = " << p.k << left << "\x1b[K" << std::flush;
            };
        }
        return settings;
    }

    void clear_progress() {
        if (show_progress_) err_ << "\r\x1b[K" << std::flush;
    }

    void set(int number, const std::vector<int>& values, int own_k) {
        SweepSettings s = settings([number] { return "set " + std::to_string(number); }, [] { return 0.0; });
        s.ks = ks_of(static_cast<int>(values.size()), own_k);
        SetSweep result = sweep_set(number, values, s);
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
        out_ << std::flush;
    }

    // The run as it is saved: its provenance, settings, sweeps and rows.
    SavedRun saved(Provenance provenance) const {
        SavedRun run;
        run.provenance = std::move(provenance);
        run.statistic = options_.statistic;
        run.repeat = options_.repeat;
        run.trials = options_.trials;
        run.shuffles = options_.shuffles;
        run.sweeps = sweeps_;
        run.sizes = size_points_;
        return run;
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
    std::vector<SetSweep> sweeps_;
    std::vector<SizePoint> size_points_;
};

// Opens path for output; null, after saying why on err, when it cannot be.
std::unique_ptr<OutputFile> open_output(const std::string& path, std::ostream& err) {
    Opened<OutputFile> opened = OutputFile::open(path);
    if (!opened.file) err << "ksweep: cannot write " << path << ": " << std::strerror(opened.error) << '\n';
    return std::move(opened.file);
}

using SetVisitor = std::function<bool(int set, const std::vector<int>& values, int own_k)>;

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
        if (!one_set(sets, values, k)) return command_line::exit_failed;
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

// Reads input (named options.values_file) as one set of plain values and
// calls one_set(1, values, 0). Returns the exit status: values that cannot
// be read, or none at all, are an error said on err.
int for_the_values(ByteSource& input, const SweepOptions& options, std::ostream& err, const SetVisitor& one_set) {
    const std::string name = file_text(options.values_file);
    SetReader reader(input, name, err, {.prefix = "ksweep: "});
    std::unique_ptr<Dll> list;
    const SetReader::Result result = reader.next_plain(list);
    if (result == SetReader::Result::error) {
        err << reader.error();
        return command_line::exit_failed;
    }
    if (result == SetReader::Result::end) {
        err << "ksweep: " << name << " holds no value\n";
        return command_line::exit_failed;
    }
    const std::vector<int> values = list->values();
    list.reset();
    return one_set(1, values, 0) ? command_line::exit_ok : command_line::exit_failed;
}

// Calls one_set for every set the options name: the generated one (input
// null), the plain values of --values, or the sets of FILE. Returns the
// exit status.
int for_each_input_set(ByteSource* input, const SweepOptions& options, std::ostream& err, const SetVisitor& one_set) {
    if (input == nullptr) {
        return one_set(1, make_values(*options.shape, options.generated_n, options.seed, options.shape_params), 0)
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

// True when the file that path names (through its symlinks) is input's.
bool names_the_input(const std::string& path, const struct stat& input) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && FileId::of(info) == FileId::of(input);
}

// Refuses, before any work, every output that would land on the input
// being read: a chart or tree that would replace the data (whatever name
// or link it is given), and standard output (the text or --csv) appended to
// it. command_line::exit_usage after saying which on err, or exit_ok.
int refuse_outputs_onto_input(const FdSource* input, const SweepOptions& options, const std::ostream& out,
                              std::ostream& err) {
    struct stat in {};
    if (input == nullptr || ::fstat(input->fd(), &in) != 0 || !S_ISREG(in.st_mode)) return command_line::exit_ok;
    const std::string name = file_text(input_path(options));
    const std::pair<const char*, const std::string*> outputs[] = {{"--svg", &options.svg_file},
                                                                  {"--tree", &options.tree_file}};
    for (const auto& [option, path] : outputs) {
        if (path->empty() || *path == "-" || !names_the_input(*path, in)) continue;
        err << "ksweep: " << option << ' ' << *path << " names " << name
            << ", the file being read: the chart would replace the data\n";
        return command_line::exit_usage;
    }
    struct stat standard_output {};
    if (out.rdbuf() == std::cout.rdbuf() && ::fstat(STDOUT_FILENO, &standard_output) == 0 &&
        FileId::of(standard_output) == FileId::of(in)) {
        err << "ksweep: standard output is " << name << ", the file being read: the output would be read as data\n";
        return command_line::exit_usage;
    }
    return command_line::exit_ok;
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
    auto one_set = [&](int set, const std::vector<int>& values, int own_k) {
        const int k = ks_for(options, static_cast<int>(values.size()), own_k).ks.front();
        if (options.levels) write_levels(set, static_cast<int>(values.size()), k, count_levels(values, k), options, out);
        if (!tree || drawn) return true;
        drawn = true;
        if (values.size() > max_tree_values) {
            err << "ksweep: --tree draws a set of at most " << max_tree_values << " values; set " << set << " holds "
                << values.size() << '\n';
            return false;
        }
        const std::string title = "Set " + std::to_string(set) + " (" + data_text(options, set) + ") split at k = " +
                                  std::to_string(k);
        if (const int error = tree->commit(render_tree_svg(values, k, title)); error != 0) {
            err << "ksweep: cannot write " << options.tree_file << ": " << std::strerror(error) << '\n';
            return false;
        }
        return true;
    };
    return for_each_input_set(input, options, err, one_set);
}

}  // namespace

namespace {

// --compare OLD NEW.json: two saved runs compared, without a sweep. Returns
// the exit status.
int compare_saved(const SweepOptions& options, std::ostream& out, std::ostream& err) {
    SavedRun old;
    SavedRun now;
    if (!ksweep_runs::load_run(options.compare_file, old, err) || !ksweep_runs::load_run(options.file, now, err)) {
        return command_line::exit_failed;
    }
    return ksweep_runs::compare(old, now, options.compare_anyway, out, err);
}

// After the sweeps: the run saved with --json and compared with --compare's.
// Returns the exit status.
int save_and_compare(const Run& run, const SweepOptions& options, const std::vector<std::string>& args,
                     ksweep_runs::HashingSource* hashed, OutputFile* json, const SavedRun* old, std::ostream& out,
                     std::ostream& err) {
    Provenance provenance = ksweep_runs::provenance_of(options, args);
    if (hashed != nullptr) {
        const ksweep_runs::HashingSource::Digest digest = hashed->finish();
        if (digest.error != 0) {
            err << "ksweep: cannot read " << file_text(provenance.data.file) << ": " << std::strerror(digest.error)
                << '\n';
            return command_line::exit_failed;
        }
        provenance.data.sha256 = digest.sha256;
        provenance.data.bytes = digest.bytes;
    }
    const SavedRun saved = run.saved(std::move(provenance));
    const std::string text = run_json(saved, ksweep_runs::saved_advice(options));
    if (options.json_file == "-") out << text;
    if (json != nullptr) {
        if (const int error = json->commit(text); error != 0) {
            err << "ksweep: cannot write " << options.json_file << ": " << std::strerror(error) << '\n';
            return command_line::exit_failed;
        }
    }
    if (old != nullptr) return ksweep_runs::compare(*old, saved, options.compare_anyway, out, err);
    return command_line::exit_ok;
}

}  // namespace

int run_ksweep(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               bool show_progress) {
    const ParsedCommandLine parsed = parse_command_line(args);
    if (parsed.action != ParsedCommandLine::Action::run) return command_line::finish(ksweep_program(), parsed, out, err);
    SweepOptions options = parsed.sweep;
    if (options.kernels.empty()) options.kernels = {command_line::kernel_from_environment(ksweep_program(), err)};
    const bool from_a_file = !options.shape && !options.sizes && options.values_file.empty();
    if (!options.compare_file.empty() && from_a_file && ksweep_runs::holds_a_saved_run(options.file)) {
        return command_line::flush_output(ksweep_program(), out, err, compare_saved(options, out, err));
    }
    SavedRun old;
    if (!options.compare_file.empty() && !ksweep_runs::load_run(options.compare_file, old, err)) {
        return command_line::exit_failed;
    }
    std::unique_ptr<OutputFile> json;
    if (!options.json_file.empty() && options.json_file != "-") {
        json = open_output(options.json_file, err);
        if (!json) return command_line::exit_failed;
    }

    // Everything that can fail before the work, fails before it.
    std::unique_ptr<OutputFile> svg;
    if (!options.svg_file.empty() && options.svg_file != "-") {
        svg = open_output(options.svg_file, err);
        if (!svg) return command_line::exit_failed;
    }
    Opened<FdSource> opened = open_input(options);
    if (opened.error != 0) {
        err << "ksweep: cannot open " << file_text(input_path(options)) << ": " << std::strerror(opened.error) << '\n';
        return command_line::exit_failed;
    }
    const std::unique_ptr<FdSource> input = std::move(opened.file);
    // A run that is saved or compared hashes its input as it reads it.
    const bool keeps_the_run = !options.json_file.empty() || !options.compare_file.empty();
    std::unique_ptr<ksweep_runs::HashingSource> hashed;
    if (input && keeps_the_run) hashed = std::make_unique<ksweep_runs::HashingSource>(*input);
    ByteSource* source = hashed ? static_cast<ByteSource*>(hashed.get()) : input.get();
    if (const int status = refuse_outputs_onto_input(input.get(), options, out, err); status != command_line::exit_ok) {
        return status;
    }

    if (options.levels || !options.tree_file.empty()) {
        return command_line::flush_output(ksweep_program(), out, err, look_at_levels(options, input.get(), out, err));
    }

    int status = command_line::exit_ok;
    Run run(options, out, err, show_progress);
    if (options.sizes) {
        run.sizes();
    } else {
        if (options.csv) out << csv_header();
        status = for_each_input_set(source, options, err, [&run](int set, const std::vector<int>& values, int own_k) {
            run.set(set, values, own_k);
            return true;
        });
    }
    if (status == command_line::exit_ok && options.svg_file == "-") out << run.chart();
    if (status == command_line::exit_ok && keeps_the_run) {
        status = save_and_compare(run, options, args, hashed.get(), json.get(), options.compare_file.empty() ? nullptr : &old,
                                  out, err);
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

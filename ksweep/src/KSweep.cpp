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

#include "TreeChart.h"
#include "ksweep/Chart.h"
#include "ksweep/Duration.h"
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

const char* const csv_header =
    "set,n,k,merge_comparisons,insertion_shifts,total,ns,ns_min,ns_q1,ns_q3,as_fast,"
    "expected_merge_comparisons,expected_insertion_shifts,kernel,sd_merge_comparisons,sd_insertion_shifts,sd_total,"
    "z_total,p_total,null,shuffles,statistic,fastest_share,unsteady\n";
const char* const size_csv_header =
    "n,least_work_k,least_work_total,fastest_k,fastest_ns,as_fast_from,as_fast_to,as_fast,kernel\n";

// A decimal with ten significant digits, as the CSV gives expectations.
std::string decimal(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", v);
    return text;
}

long long whole_ns(double ns) { return std::llround(ns); }

const char* kernel_name(const KernelTimes& kt) { return setsort::kernel_name(kt.kernel); }

// "kernel avx512" or "kernels avx512, plain, literal".
std::string kernels_text(const std::vector<Kernel>& kernels) {
    std::string text = kernels.size() == 1 ? "kernel " : "kernels ";
    for (std::size_t i = 0; i < kernels.size(); ++i) text += (i ? ", " : "") + std::string(setsort::kernel_name(kernels[i]));
    return text;
}

// A file as the messages name it: standard input for "-".
std::string file_text(const std::string& file) { return file == "-" ? "standard input" : file; }

// What the data are: "random, seed 1", "ascending", "set 2 of sets.txt",
// "the values of col.txt".
std::string data_text(const SweepOptions& o, int set) {
    if (!o.values_file.empty()) return "the values of " + file_text(o.values_file);
    if (!o.shape) return "set " + std::to_string(set) + " of " + file_text(o.file);
    const Shape shape = *o.shape;
    std::string text = shape_name(shape);
    if (shape == Shape::few_distinct) text += " over " + std::to_string(o.shape_params.distinct) + " values";
    if (shape == Shape::nearly_sorted) {
        char swapped[32];
        std::snprintf(swapped, sizeof swapped, " with %g%% swapped", o.shape_params.swapped_percent);
        text += swapped;
    }
    if (shape == Shape::sawtooth) text += " in runs of " + std::to_string(o.shape_params.run_length);
    if (shape == Shape::random || shape == Shape::few_distinct || shape == Shape::nearly_sorted) {
        text += ", seed " + std::to_string(o.seed);
    }
    return text;
}

// "15 rounds", "1 round".
std::string rounds_text(int rounds) { return std::to_string(rounds) + (rounds == 1 ? " round" : " rounds"); }

// "Set 1: n = 100000 (random, seed 1); 15 rounds; kernels avx512, plain"
std::string set_header(const SetSweep& sweep, const SweepOptions& o) {
    std::vector<Kernel> kernels;
    for (const KernelTimes& kt : sweep.kernels) kernels.push_back(kt.kernel);
    return "Set " + std::to_string(sweep.set) + ": n = " + std::to_string(sweep.n) + " (" + data_text(o, sweep.set) +
           "); " + rounds_text(sweep.rounds) + "; " + kernels_text(kernels);
}

void write_csv_rows(const SetSweep& sweep, std::ostream& out) {
    for (std::size_t at = 0; at < sweep.points.size(); ++at) {
        const SweepPoint& p = sweep.points[at];
        for (const KernelTimes& kt : sweep.kernels) {
            const TimeStats& ns = kt.ns[at];
            out << sweep.set << ',' << sweep.n << ',' << p.k << ',' << p.merge_comparisons << ','
                << p.insertion_shifts << ',' << p.total() << ',' << whole_ns(ns.median) << ',' << whole_ns(ns.min)
                << ',' << whole_ns(ns.q1) << ',' << whole_ns(ns.q3) << ',' << (kt.as_fast[at] ? 1 : 0) << ','
                << decimal(p.expected.merge_comparisons) << ',' << decimal(p.expected.insertion_shifts) << ','
                << kernel_name(kt) << ',' << decimal(p.sd.merge_comparisons) << ',' << decimal(p.sd.insertion_shifts)
                << ',' << decimal(p.sd_total()) << ',';
            if (p.deviation.defined) out << decimal(p.z_total());
            out << ',';
            if (p.deviation.defined) out << decimal(p.deviation.p);
            out << ',' << (sweep.distinct ? "exact" : "shuffles") << ',' << sweep.shuffles << ','
                << statistic_name(kt.statistic) << ',' << decimal(kt.fastest_share[at]) << ','
                << (kt.unsteady[at] ? 1 : 0) << '\n';
        }
    }
}

// "2.60 ns per comparison, 0.83 ns per shift, 19.6 ns per leaf (R² 0.993,
// 14 groups)"
std::string costs_text(const CostFit& fit) {
    char text[200];
    std::snprintf(text, sizeof text, "%.3g ns per comparison, %.3g ns per shift, %.3g ns per leaf (R\u00b2 %.3f, %zu groups)",
                  fit.ns_per_comparison, fit.ns_per_shift, fit.ns_per_leaf, fit.r_squared, fit.groups);
    return text;
}

// "cost fit (plain): 2.60 ns per comparison, 0.83 ns per shift, 19.6 ns per
// leaf (R² 0.993, 14 groups); fastest by the fit: k = 25", or why there is
// no fit, or why the one found is not physical.
std::string fit_text(const SetSweep& sweep, const KernelTimes& kt) {
    const std::string start = std::string("cost fit (") + kernel_name(kt) + "): ";
    switch (kt.fit.status) {
        case CostFit::Status::too_few_groups:
            return start + "too few groups of k (" + std::to_string(kt.fit.groups) + ") to fit three costs; at least " +
                   std::to_string(min_fit_groups) + " are needed";
        case CostFit::Status::singular: return start + "no fit: " + kt.fit.reason;
        case CostFit::Status::not_physical:
            return start + "not physical (" + kt.fit.reason + "), so it predicts no k: " + costs_text(kt.fit);
        case CostFit::Status::fitted: break;
    }
    return start + costs_text(kt.fit) + "; fastest by the fit: k = " + std::to_string(sweep.points[kt.fit.predicted_fastest].k);
}

// "least work: k = 5 (1234)", then per kernel
// "fastest (avx512): k = 41 (3.00 ms); as fast within noise: k 12-104"
std::string summary(const SetSweep& sweep) {
    const SweepPoint& least = sweep.points[sweep.least_work];
    std::string text = "least work: k = " + std::to_string(least.k) + " (" + std::to_string(least.total()) + ")\n" +
                       randomness_text(sweep) + "\n";
    for (const KernelTimes& kt : sweep.kernels) {
        text += std::string("fastest (") + kernel_name(kt) + ", by the " + statistic_name(kt.statistic) +
                "): k = " + std::to_string(sweep.points[kt.fastest].k) + " (" + format_duration(kt.fastest_ns) +
                "); as fast within noise: k " + band_text(sweep.points, kt.as_fast) + "\n";
        const std::string shares = fastest_shares_text(sweep, kt);
        text += "  fastest in resamples of the samples: " + (shares.empty() ? "no k in 10% or more" : shares) + "\n" +
                fit_text(sweep, kt) + "\n";
    }
    return text;
}

// The "as fast" column of one row: "fastest" for the fastest group's ks,
// "yes" for the others of the band.
const char* as_fast_mark(const SetSweep& sweep, const KernelTimes& kt, std::size_t at) {
    if (sweep.points[at].group == sweep.points[kt.fastest].group) return "fastest";
    return kt.as_fast[at] ? "yes" : "";
}

void write_table(const SetSweep& sweep, const SweepOptions& o, std::ostream& out) {
    char cell[200];
    const bool one = sweep.kernels.size() == 1;
    out << set_header(sweep, o) << '\n';
    out << "         k     group  merge comparisons  insertion shifts         total  expected total";
    for (const KernelTimes& kt : sweep.kernels) {
        std::snprintf(cell, sizeof cell, "  %14s  %-7s", (std::string(kernel_name(kt)) + " median").c_str(), "as fast");
        out << cell;
        if (one) out << "  interquartile range";
    }
    out << '\n';
    for (std::size_t at = 0; at < sweep.points.size(); ++at) {
        const SweepPoint& p = sweep.points[at];
        std::snprintf(cell, sizeof cell, "%10d  %8lld  %17lld  %16lld  %12lld  %14.1f", p.k, p.group,
                      static_cast<long long>(p.merge_comparisons), static_cast<long long>(p.insertion_shifts),
                      static_cast<long long>(p.total()), p.expected.merge_comparisons + p.expected.insertion_shifts);
        std::string line = cell;
        for (const KernelTimes& kt : sweep.kernels) {
            std::snprintf(cell, sizeof cell, "  %14s  %-7s", format_duration(kt.ns[at].median).c_str(),
                          as_fast_mark(sweep, kt, at));
            line += cell;
            if (one) line += "  " + format_duration(kt.ns[at].q1) + " - " + format_duration(kt.ns[at].q3);
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out << line << '\n';
    }
    out << "(group: the longest range that k makes a leaf; the ks of one group run the same sort, and their\n"
           "samples are pooled)\n"
        << summary(sweep) << '\n';
}

void write_size_row(const SizePoint& s, bool csv, std::ostream& out) {
    if (csv) {
        out << s.n << ',' << s.least_work_k << ',' << s.least_work_total << ',' << s.fastest_k << ','
            << whole_ns(s.fastest_ns) << ',' << s.band_from << ',' << s.band_to << ",\"" << s.band << "\","
            << kernel_name(s.kernel) << '\n';
        return;
    }
    char line[200];
    std::snprintf(line, sizeof line, "%12lld  %-8s  %12d  %9d  %12s   k %s\n", s.n, kernel_name(s.kernel),
                  s.least_work_k, s.fastest_k, format_duration(s.fastest_ns).c_str(), s.band.c_str());
    out << line;
}

// The ks of a sweep's kernels whose samples are too spread or in two
// clusters, with what to do, as one line: "set 1: unsteady timings at k
// 6-12, 25 (plain): ..."; empty when every k's are steady.
std::string unsteady_text(const SetSweep& sweep) {
    std::string where;
    for (const KernelTimes& kt : sweep.kernels) {
        if (std::none_of(kt.unsteady.begin(), kt.unsteady.end(), [](bool u) { return u; })) continue;
        if (!where.empty()) where += " and ";
        where += "k " + band_text(sweep.points, kt.unsteady) + " (" + kernel_name(kt) + ")";
    }
    if (where.empty()) return "";
    char limits[160];
    std::snprintf(limits, sizeof limits,
                  "their samples spread more than %.0f%% of the median between the quartiles, or fall in two clusters",
                  100 * unsteady_spread);
    return "set " + std::to_string(sweep.set) + ": unsteady timings at " + where + ": " + limits +
           "; rank by --statistic min, take more samples (--repeat), or time on a quieter machine or a pinned core "
           "(taskset -c 1 ksweep ...)";
}

// Runs the sweeps and writes what was asked for.
class Run {
public:
    Run(const SweepOptions& options, std::ostream& out, std::ostream& err, bool show_progress)
        : options_(options), out_(out), err_(err), show_progress_(show_progress) {}

    // The ks for a set of n values whose own k is own_k, with the note, once
    // per run, that a range past n stops at n.
    std::vector<int> ks_of(int n, int own_k) {
        bool capped = false;
        std::vector<int> ks = ks_for(options_, n, own_k, capped);
        if (capped && !capped_noted_) {
            err_ << "ksweep: k past n sorts as k = n (one insertion sort), so ranges stop at n\n";
            capped_noted_ = true;
        }
        return ks;
    }

    // The sweep's settings for the sets of this run, but their ks; a
    // progress line, when shown, names the set as label() says and adds
    // later_ns() to the time left.
    SweepSettings settings(std::function<std::string()> label, std::function<double()> later_ns) {
        SweepSettings settings;
        settings.repeat = options_.repeat;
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
        if (const std::string unsteady = unsteady_text(result); !unsteady.empty()) err_ << "ksweep: warning: " << unsteady << '\n';
        if (options_.csv) {
            write_csv_rows(result, out_);
        } else if (options_.svg_file != "-") {
            write_table(result, options_, out_);
        }
        sweeps_.push_back(std::move(result));
    }

    void sizes() {
        const bool table = options_.svg_file != "-";
        if (options_.csv) {
            out_ << size_csv_header;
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
        sizes.after_size = [&](const std::vector<SizePoint>& points) {
            clear_progress();
            for (const SizePoint& point : points) {
                if (options_.csv || table) write_size_row(point, options_.csv, out_);
            }
        };
        size_points_ = best_k_against_n(sizes);
        out_ << std::flush;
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

const char* const levels_csv_header =
    "set,k,depth,ranges,min_length,max_length,leaves,merge_comparisons,insertion_shifts\n";

void write_levels(int set, int n, int k, const std::vector<LevelCounts>& levels, const SweepOptions& o,
                  std::ostream& out) {
    if (o.csv) {
        for (const LevelCounts& l : levels) {
            out << set << ',' << k << ',' << l.depth << ',' << l.ranges << ',' << l.min_length << ',' << l.max_length
                << ',' << l.leaves << ',' << l.merge_comparisons << ',' << l.insertion_shifts << '\n';
        }
        return;
    }
    char line[200];
    out << "Set " << set << ": n = " << n << " (" << data_text(o, set) << "); k = " << k << '\n'
        << "  depth    ranges    lengths    leaves  merge comparisons  insertion shifts\n";
    LevelCounts total;
    for (const LevelCounts& l : levels) {
        const std::string lengths = l.min_length == l.max_length ? std::to_string(l.min_length)
                                                                 : std::to_string(l.min_length) + "-" + std::to_string(l.max_length);
        std::snprintf(line, sizeof line, "  %5d  %8lld  %9s  %8lld  %17lld  %16lld\n", l.depth, l.ranges, lengths.c_str(),
                      l.leaves, static_cast<long long>(l.merge_comparisons), static_cast<long long>(l.insertion_shifts));
        out << line;
        total.ranges += l.ranges;
        total.leaves += l.leaves;
        total.merge_comparisons += l.merge_comparisons;
        total.insertion_shifts += l.insertion_shifts;
    }
    std::snprintf(line, sizeof line, "  total  %8lld  %9s  %8lld  %17lld  %16lld\n\n", total.ranges, "", total.leaves,
                  static_cast<long long>(total.merge_comparisons), static_cast<long long>(total.insertion_shifts));
    out << line;
}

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

// Opens the input the options name, when it is not generated: --values's
// file or FILE, either of them "-" for standard input. Null for generated
// data, and when it cannot be opened: then failed is set, after saying why
// on err.
std::unique_ptr<FdSource> open_input(const SweepOptions& options, std::ostream& err, bool& failed) {
    failed = false;
    if (options.shape) return nullptr;
    const std::string& path = options.values_file.empty() ? options.file : options.values_file;
    Opened<FdSource> opened = path == "-" ? FdSource::standard_input() : FdSource::open(path);
    if (!opened.file) {
        err << "ksweep: cannot open " << file_text(path) << ": " << std::strerror(opened.error) << '\n';
        failed = true;
    }
    return std::move(opened.file);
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
    const std::string name = file_text(options.values_file.empty() ? options.file : options.values_file);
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
    if (options.levels && options.csv) out << levels_csv_header;
    bool drawn = false;
    auto one_set = [&](int set, const std::vector<int>& values, int own_k) {
        bool capped = false;
        const int k = ks_for(options, static_cast<int>(values.size()), own_k, capped).front();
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

int run_ksweep(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               bool show_progress) {
    const ParsedCommandLine parsed = parse_command_line(args);
    if (parsed.action != ParsedCommandLine::Action::run) return command_line::finish(ksweep_program(), parsed, out, err);
    SweepOptions options = parsed.sweep;
    if (options.kernels.empty()) options.kernels = {command_line::kernel_from_environment(ksweep_program(), err)};

    // Everything that can fail before the work, fails before it.
    std::unique_ptr<OutputFile> svg;
    if (!options.svg_file.empty() && options.svg_file != "-") {
        svg = open_output(options.svg_file, err);
        if (!svg) return command_line::exit_failed;
    }
    bool failed = false;
    const std::unique_ptr<FdSource> input = open_input(options, err, failed);
    if (failed) return command_line::exit_failed;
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
        if (options.csv) out << csv_header;
        status = for_each_input_set(input.get(), options, err, [&run](int set, const std::vector<int>& values, int own_k) {
            run.set(set, values, own_k);
            return true;
        });
    }
    if (status == command_line::exit_ok && options.svg_file == "-") out << run.chart();
    if (svg && status == command_line::exit_ok) {
        if (const int error = svg->commit(run.chart()); error != 0) {
            err << "ksweep: cannot write " << options.svg_file << ": " << std::strerror(error) << '\n';
            status = command_line::exit_failed;
        }
    }
    return command_line::flush_output(ksweep_program(), out, err, status);
}

}  // namespace setsort

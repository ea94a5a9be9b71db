/*
 * Carries out a ksweep command from its arguments to an exit status. run_ksweep parses the
 * arguments, opens the chart and the input, and hands the work to a Run, which sweeps either each
 * set of a file, one generated set, or a series of generated sizes. Each result is written as soon
 * as its sweep ends and is also kept in the Run, because the chart is drawn from all of them at
 * the end. So chart() must come after the sweeps, and a failure late in a file leaves the rows of
 * the earlier sets already written.
 */
#include "KSweep.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>

#include "ByteSource.h"
#include "Chart.h"
#include "Options.h"
#include "OutputFile.h"
#include "SetReader.h"
#include "Sweep.h"

namespace setsort {

namespace {

// The columns stand in the order in which write_csv_rows streams its fields; a change to one needs
// the same change in the other.
const char* const csv_header =
    "set,n,k,merge_comparisons,insertion_shifts,total,ns,ns_min,ns_q1,ns_q3,as_fast,"
    "expected_merge_comparisons,expected_insertion_shifts\n";
// Matches the CSV branch of write_size_row field by field.
const char* const size_csv_header =
    "n,least_work_k,least_work_total,fastest_k,fastest_ns,as_fast_from,as_fast_to,as_fast\n";

// A decimal with ten significant digits, as the CSV gives expectations.
std::string decimal(double v) {
    char text[32];
    // %g drops trailing zeros and turns to an exponent from 1e10 on: 1234567.5 stays as it is,
    // while 12345678901 becomes 1.23456789e+10. The longest result, with sign and three-digit
    // exponent, fits well within 32 characters.
    std::snprintf(text, sizeof text, "%.10g", v);
    return text;
}

// Halves round away from zero, so 812.5 gives 813.
long long whole_ns(double ns) { return std::llround(ns); }

// Times are whole nanoseconds here, unlike the scaled units of the table, so that a program can
// read the column without parsing units.
void write_csv_rows(const SetSweep& sweep, std::ostream& out) {
    for (const SweepPoint& p : sweep.points) {
        out << sweep.set << ',' << sweep.n << ',' << p.k << ',' << p.merge_comparisons << ',' << p.insertion_shifts
            << ',' << p.total() << ',' << whole_ns(p.ns.median) << ',' << whole_ns(p.ns.min) << ','
            << whole_ns(p.ns.q1) << ',' << whole_ns(p.ns.q3) << ',' << (p.as_fast ? 1 : 0) << ','
            << decimal(p.expected.merge_comparisons) << ',' << decimal(p.expected.insertion_shifts) << '\n';
    }
}

// "least work: k = 5 (1234); fastest: k = 41 (3.00 ms); as fast within noise: k 12-104"
std::string summary(const SetSweep& sweep) {
    // least_work and fastest are indexes into points, not values of k, so points must not be
    // empty.
    const SweepPoint& least = sweep.points[sweep.least_work];
    const SweepPoint& fast = sweep.points[sweep.fastest];
    return "least work: k = " + std::to_string(least.k) + " (" + std::to_string(least.total()) +
           "); fastest: k = " + std::to_string(fast.k) + " (" + format_duration(sweep.fastest_ns) +
           "); as fast within noise: k " + band_text(sweep.points);
}

void write_table(const SetSweep& sweep, std::ostream& out) {
    char line[200];
    out << "Set " << sweep.set << ": n = " << sweep.n << '\n';
    out << "         k  merge comparisons  insertion shifts         total  expected total      median   "
           "interquartile range\n";
    for (const SweepPoint& p : sweep.points) {
        const std::string range = format_duration(p.ns.q1) + " - " + format_duration(p.ns.q3);
        // The widths repeat those of the heading above and must change with it. The casts make the
        // 64-bit counts match %lld on platforms where std::int64_t is long.
        std::snprintf(line, sizeof line, "%10d  %17lld  %16lld  %12lld  %14.1f  %10s   %-22s%s\n", p.k,
                      static_cast<long long>(p.merge_comparisons), static_cast<long long>(p.insertion_shifts),
                      static_cast<long long>(p.total()), p.expected.merge_comparisons + p.expected.insertion_shifts,
                      format_duration(p.ns.median).c_str(), range.c_str(), p.as_fast ? "  as fast" : "");
        out << line;
    }
    out << summary(sweep) << "\n\n";
}

void write_size_row(const SizePoint& s, bool csv, std::ostream& out) {
    if (csv) {
        // The band text is quoted so that a comma within it would not start a new CSV field;
        // band_from and band_to give its ends as plain numbers.
        out << s.n << ',' << s.least_work_k << ',' << s.least_work_total << ',' << s.fastest_k << ','
            << whole_ns(s.fastest_ns) << ',' << s.band_from << ',' << s.band_to << ",\"" << s.band << "\"\n";
        return;
    }
    char line[200];
    std::snprintf(line, sizeof line, "%12lld  %12d  %9d  %12s   k %s\n", s.n, s.least_work_k, s.fastest_k,
                  format_duration(s.fastest_ns).c_str(), s.band.c_str());
    out << line;
}

// Runs the sweeps and writes what was asked for.
class Run {
public:
    // Keeps references to the options and both streams, so all three must outlive the Run.
    Run(const SweepOptions& options, std::ostream& out, std::ostream& err, bool show_progress)
        : options_(options), out_(out), err_(err), show_progress_(show_progress) {}

    // Sweeps one set of values; label names it in the progress line.
    SetSweep sweep(int number, const std::vector<int>& values, const std::string& label) {
        SweepSettings settings;
        // Without --k the range follows from the size of this set, so sets of different sizes in
        // one file can be swept over different k.
        settings.range = options_.k_range.value_or(default_k_range(static_cast<int>(values.size())));
        settings.repeat = options_.repeat;
        settings.threads = options_.threads;
        if (show_progress_) {
            // The carriage return goes back to the start of the line and the escape sequence
            // erases what is left of it, so a shorter message leaves no tail of a longer one.
            // Round 0 shows as warm-up, and the time left is omitted while there is no positive
            // estimate: "ksweep: set 2, round 3 of 15, k = 8; about 1.23 s left".
            settings.progress = [this, number, label](const SweepProgress& p) {
                const std::string left = p.ns_left > 0 ? "; about " + format_duration(p.ns_left) + " left" : "";
                err_ << "\rksweep: " << (label.empty() ? "set " + std::to_string(number) : label) << ", "
                     << (p.round == 0 ? std::string("warm-up") : "round " + std::to_string(p.round) + " of " +
                                                                    std::to_string(p.rounds))
                     << ", k = " << p.k << left << "\x1b[K" << std::flush;
            };
        }
        SetSweep sweep = sweep_set(number, values, settings);
        // Erases the last progress message, so that results printed to the same terminal start on
        // an empty line.
        if (show_progress_) err_ << "\r\x1b[K" << std::flush;
        return sweep;
    }

    // Writes before storing, since the move into sweeps_ empties result.
    void set(int number, const std::vector<int>& values) {
        SetSweep result = sweep(number, values, "");
        if (options_.csv) {
            write_csv_rows(result, out_);
        } else {
            write_table(result, out_);
        }
        sweeps_.push_back(std::move(result));
    }

    // Needs both sizes and shape to be set, as it dereferences them unchecked; parse_command_line
    // fills in the shape when --sizes comes without one.
    void sizes() {
        const std::vector<long long> ns = sweep_sizes(*options_.sizes);
        if (options_.csv) {
            out_ << size_csv_header;
        } else {
            out_ << "Best k against n (" << shape_name(*options_.shape) << " data)\n"
                 << "           n  least work k  fastest k  fastest time   as fast within noise\n";
        }
        int index = 0;
        for (long long n : ns) {
            const std::vector<int> values = make_values(*options_.shape, n, options_.seed, options_.shape_params);
            const std::string label = "n = " + std::to_string(n) + " (" + std::to_string(++index) + " of " +
                                      std::to_string(ns.size()) + ")";
            // The label is never empty here, so the progress line shows the size and not the
            // index. Of each sweep just the summary point is kept; its per-k points are dropped
            // before the next size.
            const SizePoint point = size_point(sweep(index, values, label));
            write_size_row(point, options_.csv, out_);
            size_points_.push_back(point);
        }
        out_ << std::flush;
    }

    int sets_swept() const { return static_cast<int>(sweeps_.size()); }

    std::string chart() const {
        return options_.sizes ? render_size_svg(size_points_, shape_name(*options_.shape)) : render_svg(sweeps_);
    }

private:
    const SweepOptions& options_;
    std::ostream& out_;
    std::ostream& err_;
    bool show_progress_;
    // One run fills one of these two vectors: set() the first, sizes() the second. chart() picks
    // between them by the same option that chose the work.
    std::vector<SetSweep> sweeps_;
    std::vector<SizePoint> size_points_;
};

// Sweeps every set of input; false when it could not be read whole.
bool sweep_file(ByteSource& input, const SweepOptions& options, Run& run, std::ostream& err) {
    BlockPool pool;  // The lists of later sets reuse the blocks of earlier ones.
    SetReader reader(input, options.file, err, Cursor::default_buffer_bytes, "ksweep: ", &pool);
    // Receives the k stored with each set, which is then ignored: the sweep takes its k from the
    // range.
    int k = 0;
    // Declared after the pool, so it is destroyed before it on every return.
    std::unique_ptr<Dll> list;
    int number = 0;
    for (;;) {
        const SetReader::Result result = reader.next(k, list);
        // The end of the input counts as success, and any other result without a set as failure.
        // Sets read before a failure have been swept and written by then.
        if (result != SetReader::Result::set) return result == SetReader::Result::end;
        std::vector<int> values;
        values.reserve(static_cast<std::size_t>(list->num_nodes));
        for (const Node* node = list->head; node != nullptr; node = node->next) values.push_back(node->data);
        // The values now live in the vector, so the list is given up before the long sweep rather
        // than held through it.
        list.reset();
        run.set(++number, values);
    }
}

// Repacks the action and error into the type that command_line::finish takes; its return value
// becomes the exit status.
int usage(const ParsedCommandLine& parsed, std::ostream& out, std::ostream& err) {
    command_line::Parsed early;
    early.action = parsed.action;
    early.error = parsed.error;
    return command_line::finish(ksweep_program(), early, out, err);
}

}  // namespace

int run_ksweep(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               bool show_progress) {
    const ParsedCommandLine parsed = parse_command_line(args);
    if (parsed.action != ParsedCommandLine::Action::run) return usage(parsed, out, err);
    const SweepOptions& options = parsed.options;

    // Everything that can fail before the work, fails before it.
    std::unique_ptr<OutputFile> svg;
    // Opened now so that an unwritable path is reported at once, not after a long sweep. errno is
    // read right after the failed open, before another call can change it.
    if (!options.svg_file.empty()) {
        svg = OutputFile::open(options.svg_file);
        if (!svg) {
            err << "ksweep: cannot write " << options.svg_file << ": " << std::strerror(errno) << '\n';
            return ksweep_failed;
        }
    }
    std::unique_ptr<FdSource> input;
    // A shape is set for every kind of generated data, --sizes included, so input stays null for
    // those and later tells file sweeps from generated ones.
    if (!options.shape) {
        input = FdSource::open(options.file);
        if (!input) {
            err << "ksweep: cannot open " << options.file << ": " << std::strerror(errno) << '\n';
            return ksweep_failed;
        }
    }

    int status = ksweep_ok;
    Run run(options, out, err, show_progress);
    if (options.sizes) {
        run.sizes();
    } else {
        // Written once for all sets, which the first column tells apart; sizes() writes its own
        // heading.
        if (options.csv) out << csv_header;
        if (input) {
            if (!sweep_file(*input, options, run, err)) status = ksweep_failed;
            // Tested after a complete read, so a read error is not also reported as an empty file.
            if (status == ksweep_ok && run.sets_swept() == 0) {
                err << "ksweep: " << options.file << " holds no set\n";
                status = ksweep_failed;
            }
        } else {
            run.set(1, make_values(*options.shape, options.generated_n, options.seed, options.shape_params));
        }
    }
    // The chart is committed last and only while the status is good, so a partly read file yields
    // no chart.
    if (svg && status == ksweep_ok && !svg->commit(run.chart())) {
        err << "ksweep: cannot write " << options.svg_file << ": " << std::strerror(errno) << '\n';
        status = ksweep_failed;
    }
    out << std::flush;
    // Checked after the flush, since an error on buffered output, such as a full disk, may not
    // show before it.
    if (!out) {
        err << "ksweep: cannot write to standard output\n";
        status = ksweep_failed;
    }
    return status;
}

}  // namespace setsort

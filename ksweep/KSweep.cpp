#include "KSweep.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <ostream>

#include "ByteSource.h"
#include "Chart.h"
#include "Options.h"
#include "SetReader.h"
#include "Sweep.h"

namespace {

const char* const csv_header = "set,n,k,merge_comparisons,insertion_shifts,total,ns\n";

void write_csv_rows(const SetSweep& sweep, std::ostream& out) {
    for (const SweepPoint& p : sweep.points) {
        out << sweep.set << ',' << sweep.n << ',' << p.k << ',' << p.merge_comparisons << ','
            << p.insertion_shifts << ',' << p.total() << ',' << p.ns << '\n';
    }
}

void write_table(const SetSweep& sweep, std::ostream& out) {
    char line[160];
    out << "Set " << sweep.set << ": n = " << sweep.n << '\n';
    out << "         k  merge comparisons  insertion shifts         total            ns\n";
    for (const SweepPoint& p : sweep.points) {
        std::snprintf(line, sizeof line, "%10d  %17lld  %16lld  %12lld  %12lld\n", p.k,
                      static_cast<long long>(p.merge_comparisons),
                      static_cast<long long>(p.insertion_shifts), static_cast<long long>(p.total()),
                      static_cast<long long>(p.ns));
        out << line;
    }
    const SweepPoint& least = sweep.points[least_work_point(sweep)];
    const SweepPoint& fast = sweep.points[fastest_point(sweep)];
    out << "least work: k = " << least.k << " (" << least.total() << "); fastest: k = " << fast.k
        << " (" << fast.ns << " ns)\n\n";
}

// Runs the sweep of every set and writes what was asked for.
class Run {
public:
    Run(const SweepOptions& options, std::ostream& out, std::ostream& err, bool show_progress)
        : options_(options), out_(out), err_(err), show_progress_(show_progress) {}

    void set(int number, const std::vector<int>& values) {
        const KRange range = options_.k_range.value_or(default_k_range(static_cast<int>(values.size())));
        std::function<void(int)> progress;
        if (show_progress_) {
            progress = [&](int k) {
                err_ << "\rksweep: set " << number << ", k = " << k << " of " << range.from << ".."
                     << range.to << "\x1b[K" << std::flush;
            };
        }
        SetSweep sweep = sweep_set(number, values, range, options_.repeat, progress);
        if (show_progress_) err_ << "\r\x1b[K" << std::flush;
        if (options_.csv) {
            write_csv_rows(sweep, out_);
        } else {
            write_table(sweep, out_);
        }
        if (!options_.svg_file.empty()) sweeps_.push_back(std::move(sweep));
    }

    // Writes the chart, when asked for; false when it could not be written.
    bool finish() {
        if (options_.svg_file.empty()) return true;
        std::ofstream svg(options_.svg_file, std::ios::binary | std::ios::trunc);
        svg << render_svg(sweeps_);
        svg.close();
        if (svg) return true;
        err_ << "ksweep: cannot write " << options_.svg_file << '\n';
        return false;
    }

private:
    const SweepOptions& options_;
    std::ostream& out_;
    std::ostream& err_;
    bool show_progress_;
    std::vector<SetSweep> sweeps_;
};

// Sweeps every set of the file; false when it could not be read whole.
bool sweep_file(const SweepOptions& options, Run& run, std::ostream& err) {
    const std::unique_ptr<FdSource> input = FdSource::open(options.file);
    if (!input) {
        err << "ksweep: cannot open " << options.file << ": " << std::strerror(errno) << '\n';
        return false;
    }
    SetReader reader(*input, options.file, err, Cursor::default_buffer_bytes, "ksweep: ");
    int k = 0;
    std::unique_ptr<Dll> list;
    int number = 0;
    for (;;) {
        const SetReader::Result result = reader.next(k, list);
        if (result != SetReader::Result::set) return result == SetReader::Result::end;
        std::vector<int> values;
        values.reserve(static_cast<std::size_t>(list->num_nodes));
        for (const Node* node = list->head; node != nullptr; node = node->next) values.push_back(node->data);
        list.reset();
        run.set(++number, values);
    }
}

}  // namespace

int run_ksweep(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               bool show_progress) {
    const ParsedCommandLine parsed = parse_command_line(args);
    if (parsed.action != ParsedCommandLine::Action::run) {
        command_line::Parsed early;
        early.action = parsed.action;
        early.error = parsed.error;
        return command_line::finish(ksweep_program(), early, out, err);
    }
    const SweepOptions& options = parsed.options;
    int status = ksweep_ok;
    Run run(options, out, err, show_progress);
    if (options.csv) out << csv_header;
    if (!options.shape) {
        if (!sweep_file(options, run, err)) status = ksweep_failed;
    } else {
        run.set(1, make_values(*options.shape, options.generated_n, options.seed, options.shape_params));
    }
    if (!run.finish()) status = ksweep_failed;
    out << std::flush;
    if (!out) {
        err << "ksweep: cannot write to standard output\n";
        status = ksweep_failed;
    }
    return status;
}

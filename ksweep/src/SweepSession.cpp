/*
 * Runs the sweeps that a ksweep command asks for and keeps their results in sweeps_ and
 * size_points_, from which the chart and the saved run are built afterwards. Rows and tables go to
 * out_ as each set or size ends, while progress, notes and warnings go to err_. Both kinds of
 * sweep take their ks from ks_of and their settings from settings(), so the capping note and the
 * progress line work the same way in each. chart() and save_and_compare() only read what was
 * stored, so they have to come after the sweeps.
 */
#include "SweepSession.h"

#include <cerrno>
#include <cstring>
#include <utility>
#include <variant>

#include "RunFiles.h"
#include "Tables.h"
#include "setsort/analysis/SweepText.h"
#include "setsort/analysis/SweepValues.h"
#include "setsort/charts/Charts.h"
#include "setsort/cli/CommandLine.h"
#include "setsort/runs/RunText.h"

namespace setsort::ksweep_session {

using namespace ksweep_text;

ChosenKs SweepSession::ks_of(long long n, int own_k) {
    ChosenKs chosen = choose_ks(options_.request.ks, n, own_k);
    // A size sweep asks for ks through here too, size after size, so the flag keeps the note from
    // being repeated.
    if (chosen.capped && !capped_noted_) {
        err_ << "ksweep: k past n sorts as k = n (one insertion sort), so ranges stop at n\n";
        capped_noted_ = true;
    }
    return chosen;
}

SweepSettings SweepSession::settings(const ChosenKs& ks, std::function<std::string()> label,
                                     std::function<double()> later_ns) {
    SweepSettings settings = sweep_settings(options_.request, ks);
    if (show_progress_) {
        // The callback owns label and later_ns but holds a plain this, so the settings must not be
        // used after the session is gone. It rewrites one terminal line: the carriage return goes
        // back to its start, the escape erases what a longer text left behind, and the flush is
        // needed because no newline ends it.
        settings.progress = [this, label = std::move(label), later_ns = std::move(later_ns)](const SweepProgress& p) {
            err_ << "\rksweep: " << label() << ", " << progress_text(p, later_ns()) << "\x1b[K" << std::flush;
        };
    }
    return settings;
}

void SweepSession::clear_progress() {
    // Has to run before warnings or rows are written, or they would continue the unfinished
    // progress line on a terminal.
    if (show_progress_) err_ << "\r\x1b[K" << std::flush;
}

void SweepSession::sweep_one_set(int number, const std::vector<int>& values, int own_k, const TypedValues* typed) {
    const SweepSettings s = settings(ks_of(static_cast<long long>(values.size()), own_k),
                                     [number] { return "set " + std::to_string(number); }, [] { return 0.0; });
    // For a typed set, values holds ranks and typed the numbers themselves. sweep_ranked_numbers
    // is not told the set's number, so it is filled in below.
    SetSweep result = typed == nullptr ? sweep_set(number, values, s) : sweep_ranked_numbers(*typed, values, s);
    result.set = number;
    if (!options_.values_file.empty()) {  // The values' own digest, for comparing runs of them from anywhere.
        // Digests the typed values where there are some: 10, 20 and 3, 7 have the same ranks but
        // are different data.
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
    // The move comes last because the warnings and rows above still read result.
    sweeps_.push_back(std::move(result));
}

void SweepSession::sweep_each_size() {
    // A "-" as the SVG or JSON file sends that document to standard output, where a table would
    // mix with it.
    const bool table = options_.svg_file != "-" && options_.json_file != "-";
    if (options_.csv) {
        out_ << size_csv_header();
    } else if (table) {
        out_ << "Best k against n (" << data_text(options_, 0) << "; " << rounds_text(options_.request.repeat) << "; "
             << kernels_text(options_.request.kernels) << ")\n"
             << "           n  kernel    least work k  fastest k  fastest time  break-even   as fast within noise\n";
    }
    SizeSweepSettings sizes;
    sizes.sizes = *options_.sizes;
    sizes.shape = *options_.shape;
    sizes.seed = options_.request.seed;
    sizes.shape_params = options_.shape_params;
    sizes.ks = [this](long long n) { return ks_of(n, 0).ks; };
    const std::size_t count = sweep_sizes(*options_.sizes).size();
    std::string label;
    double later_ns = 0;
    // The ks are left empty here because sizes.ks supplies them for each n. The lambdas refer to
    // the locals label and later_ns, which before_size updates, so one callback can name whichever
    // size is being swept.
    sizes.sweep = settings({{}, false, options_.request.ks.walks()}, [&label] { return label; },
                           [&later_ns] { return later_ns; });
    sizes.before_size = [&](std::size_t index, long long n, double later) {
        // index counts from 0, so the second of five sizes reads "n = 1000 (2 of 5)".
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

SavedRun SweepSession::saved(RunOrigin origin) const {
    origin.started = started_;
    origin.data.values_sha256 = values_sha256_;
    // Empty, like the digest, unless a values file was named and a set of it swept.
    origin.data.value_type = value_type_;
    return saved_run(provenance_of(std::move(origin)), sweep_settings(options_.request, {}), sweeps_, size_points_);
}

std::string SweepSession::chart() const {
    if (options_.sizes) {
        return render_size_svg(size_points_, data_text(options_, 0) + "; " + rounds_text(options_.request.repeat) +
                                                 "; " + kernels_text(options_.request.kernels));
    }
    std::vector<std::string> titles;
    // Titles are paired with sweeps by position, so both lists must keep the same order and
    // length.
    for (const SetSweep& sweep : sweeps_) titles.push_back(set_header(sweep, options_));
    return render_svg(sweeps_, titles);
}

int SweepSession::save_and_compare(const std::vector<std::string>& args, HashingSource* hashed, OutputFile* json,
                                   const SavedRun* old) {
    RunOrigin origin = ksweep_runs::origin_of(options_, args);
    if (hashed != nullptr) {
        // The digest must be complete before saved() takes origin over. A read error ends here,
        // before any JSON is written.
        const HashingSource::Digest digest = hashed->finish();
        if (digest.error != 0) {
            err_ << "ksweep: cannot read " << file_text(origin.data.file) << ": " << std::strerror(digest.error)
                 << '\n';
            return command_line::exit_failed;
        }
        origin.data.sha256 = digest.sha256;
        origin.data.file_bytes = digest.bytes;
    }
    const SavedRun run = saved(std::move(origin));
    const std::string text = run_json(run, ksweep_runs::saved_advice(options_));
    if (options_.json_file == "-") out_ << text;
    if (json != nullptr) {
        if (const int error = json->commit(text); error != 0) {
            err_ << "ksweep: cannot write " << options_.json_file << ": " << std::strerror(error) << '\n';
            return command_line::exit_failed;
        }
    }
    // The run is already written at this point, so it is kept whatever status the comparison
    // returns.
    if (old == nullptr) return command_line::exit_ok;
    return ksweep_runs::compare(*old, run, options_.compare_anyway, options_.fail_above, out_, err_);
}

}  // namespace setsort::ksweep_session

/*
 * Tells from the first byte that counts whether an input is a saved run, and reads, checks and
 * compares such runs; it also records a run's command and data. look_at_start has to see the input
 * before anything else reads it, and what it takes from a pipe must be given to the next reader,
 * for read_run as consumed, or the text would lack its beginning. load_run opens a path and goes
 * through read_run as well, which leaves the parsing to run_of_text.
 */
#include "SavedRuns.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "setsort/analysis/Limits.h"

#include "setsort/cli/CommandLine.h"
#include "setsort/analysis/SweepText.h"

namespace setsort::ksweep_runs {

RunOrigin origin_of(const SweepOptions& options, const std::vector<std::string>& args) {
    RunOrigin o;
    o.program = "ksweep";
    o.command.push_back("ksweep");
    o.command.insert(o.command.end(), args.begin(), args.end());
    for (const Kernel kernel : options.kernels) o.kernels.emplace_back(kernel_name(kernel));
    o.threads = options.threads;
    o.seed = options.seed;
    o.data = data_of(options);
    return o;
}

DataSource data_of(const SweepOptions& options) {
    DataSource d;
    // Either option alone means generated data, and file names in the options are then left out of
    // the record.
    if (options.shape || options.sizes) {
        d.kind = DataSource::Kind::generated;
        d.shape = options.shape ? *options.shape : Shape::random;
        d.n = options.sizes ? 0 : options.generated_n;
        d.params = options.shape_params;
        d.seed = options.seed;
    } else {
        d.kind = DataSource::Kind::file;
        d.file = options.values_file.empty() ? options.file : options.values_file;
        d.sets = options.values_file.empty();
    }
    return d;
}

// The pieces are matched to SweepAdvice by position, so their order matters. Advice the options
// already follow is left blank: ranking by min blanks the second piece, and a repeat above
// default_repeat blanks the third.
SweepAdvice saved_advice(const SweepOptions& options) {
    return {"widen --k", options.statistic == Statistic::min ? "" : "rank by --statistic min",
            options.repeat > default_repeat ? "" : "take more samples (--repeat)", "pin to a core (taskset -c 1)"};
}

namespace {

// The first byte of bytes past a byte order mark and white space, or
// nullopt when there is none yet.
std::optional<char> first_byte(std::string_view bytes) {
    // The view is a copy, so trimming it leaves the caller's text whole. For a newline, two spaces
    // and '{', the search below stops at index 3 and gives '{'.
    if (bytes.starts_with(utf8_bom)) bytes.remove_prefix(utf8_bom.size());
    const std::size_t at = bytes.find_first_not_of(" \t\r\n");
    if (at == std::string_view::npos) return std::nullopt;
    return bytes[at];
}

// Bytes read at a time to look at an input's start.
constexpr std::size_t look_bytes = 4096;

}  // namespace

InputStart look_at_start(FdSource& input) {
    InputStart start;
    std::string seen;
    bool by_offset = true;
    char buffer[look_bytes];
    for (;;) {
        // A read at an offset takes nothing away from a later reader. The offset is the count of
        // bytes seen so far: 0 at first, then 4096 after one full buffer.
        ReadResult r = by_offset ? input.read_at(buffer, sizeof buffer, static_cast<std::int64_t>(seen.size()))
                                 : input.read(buffer, sizeof buffer);
        if (by_offset && r.error == ESPIPE) {
            // ESPIPE means that the input has no offsets, as with a pipe, so the same bytes are
            // asked for again in sequence. The flag is not set back, so this happens at most once.
            by_offset = false;
            continue;
        }
        if (r.error != 0) {
            // saved_run is left undecided here, so a caller has to look at error first.
            start.error = r.error;
            break;
        }
        // A byte order mark cut in two, or a long stretch of white space,
        // needs the next read; the first other byte decides.
        seen.append(buffer, r.bytes);
        const std::optional<char> first = first_byte(seen);
        // The look ends at the end of the input, at a byte that decides, or at the size limit,
        // which keeps endless white space from filling memory.
        if (r.bytes == 0 || first || seen.size() >= static_cast<std::size_t>(max_saved_run_bytes)) {
            // An empty or all-blank input leaves first without a value, which compares unequal to
            // '{', so it is no saved run.
            start.saved_run = first == '{';
            break;
        }
    }
    // Only bytes read in sequence are gone from the input and must be handed on. After reads by
    // offset consumed stays empty; filling it would make the next reader see the start twice.
    if (!by_offset) start.consumed = std::move(seen);
    return start;
}

std::optional<SavedRun> run_of_text(const std::string& text, const std::string& name, std::ostream& err) {
    try {
        return run_from_json(text);
    } catch (const std::invalid_argument& e) {
        err << "ksweep: " << name << " is no saved run: " << e.what() << '\n';
        return std::nullopt;
    }
}

std::optional<SavedRun> read_run(FdSource& source, std::string consumed, const std::string& name,
                                 bool regular_only, std::ostream& err) {
    const auto cannot = [&](const std::string& why) {
        err << "ksweep: cannot read the saved run " << name << ": " << why << '\n';
        return std::nullopt;
    };
    struct stat info {};
    if (::fstat(source.fd(), &info) != 0) return cannot(std::strerror(errno));
    // A caller that accepts pipes passes false; load_run passes true.
    if (regular_only && !S_ISREG(info.st_mode)) return cannot("not a regular file");
    if (S_ISREG(info.st_mode) && info.st_size > max_saved_run_bytes) {
        return cannot("larger than a saved run may be (" + std::to_string(max_saved_run_bytes) + " bytes)");
    }
    // The bytes already consumed go in front of what is left, so that the parser gets the text
    // from its start.
    WholeInput whole = read_to_end(source, std::move(consumed), max_saved_run_bytes);
    if (whole.error != 0) return cannot(std::strerror(whole.error));
    return run_of_text(whole.bytes, name, err);
}

std::optional<SavedRun> load_run(const std::string& path, std::ostream& err) {
    Opened<FdSource> opened = FdSource::open(path);
    if (!opened.file) {
        err << "ksweep: cannot open " << path << ": " << std::strerror(opened.error) << '\n';
        return std::nullopt;
    }
    return read_run(*opened.file, "", path, true, err);
}

int compare(const SavedRun& old, const SavedRun& now, bool anyway, std::optional<double> fail_above, std::ostream& out,
            std::ostream& err) {
    const RunComparison c = compare_runs(old, now, anyway);
    if (c.refusal) {
        err << "ksweep: cannot compare: " << c.refusal->why
            << (c.refusal->why.find("other") != std::string::npos ? "; --compare-anyway compares them all the same" : "")
            << '\n';
        return command_line::exit_failed;
    }
    // Differing machines only warn: the exit status stays as it is.
    for (const std::string& difference : c.machine_differences) {
        err << "ksweep: warning: the runs' machines differ: " << difference << '\n';
    }
    out << "Compared with the run of " << old.provenance.date << " on " << old.provenance.host << " ("
        << old.provenance.cpu << "):\n";
    int status = command_line::exit_ok;
    for (const KernelChange& change : c.changes) {
        // The set is named only when the old run holds more than one sweep, and the same prefix
        // marks the line on out and the one on err.
        const std::string set = old.sweeps.size() > 1 ? "set " + std::to_string(change.set) + ", " : "";
        out << set << change.text << '\n';
        if (fail_above && change.grew_more_than(*fail_above)) {
            char grew[160];
            // With old_ns 80 and new_ns 100 the growth is 100 * (100 / 80 - 1) = 25, printed as
            // 25%.
            std::snprintf(grew, sizeof grew, "%s's fastest time grew %.0f%%, beyond the noise and past --fail-above %g%%",
                          kernel_name(change.kernel), 100 * (change.new_ns / change.old_ns - 1), *fail_above);
            err << "ksweep: " << set << grew << '\n';
            status = command_line::exit_failed;
        }
    }
    return status;
}

}  // namespace setsort::ksweep_runs

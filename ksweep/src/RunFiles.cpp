/*
 * Gathers what a run records about itself from its options, and reads and compares saved runs. A
 * run to be read comes from a path or from a source already open; both ways go through read_run,
 * which checks the source, reads it to its end and has run_of_text parse the text. compare_saved
 * gets the old run, then the new one, and passes both to compare. Failures to read or compare are
 * told on err and come back as nullopt or a failing exit status.
 */
#include "RunFiles.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "Tables.h"
#include "setsort/analysis/Limits.h"

#include "setsort/cli/CommandLine.h"
#include "setsort/analysis/SweepText.h"

namespace setsort::ksweep_runs {

RunOrigin origin_of(const CommandOptions& options, const std::vector<std::string>& args) {
    RunOrigin o;
    o.program = "ksweep";
    o.command.push_back("ksweep");
    o.command.insert(o.command.end(), args.begin(), args.end());
    for (const Kernel kernel : options.request.kernels) o.kernels.emplace_back(kernel_name(kernel));
    o.threads = options.request.threads;
    o.seed = options.request.seed;
    o.data = data_of(options);
    return o;
}

DataSource data_of(const CommandOptions& options) {
    DataSource d;
    if (options.shape || options.sizes) {
        d.kind = DataSource::Kind::generated;
        // Sizes given without a shape are recorded as the random shape. With sizes, n is recorded
        // as 0, because generated_n is not what the run used.
        d.shape = options.shape ? *options.shape : Shape::random;
        d.n = options.sizes ? 0 : options.generated_n;
        d.params = options.shape_params;
        d.seed = options.request.seed;
    } else {
        d.kind = DataSource::Kind::file;
        // A values_file wins when both names are set, and sets then becomes false; it is true only
        // when the name recorded is options.file.
        d.file = options.values_file.empty() ? options.file : options.values_file;
        d.sets = options.values_file.empty();
        d.column = options.values_column;
    }
    return d;
}

SweepAdvice saved_advice(const CommandOptions& options) { return ksweep_text::advice_of(options, false); }

std::optional<SavedRun> run_of_text(const std::string& text, const std::string& name, std::ostream& err) {
    // Only std::invalid_argument counts as text that is no saved run; other exceptions pass on to
    // the caller.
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
    // Asking the open descriptor, not the path, makes these checks hold for the very file that is
    // read below.
    if (::fstat(source.fd(), &info) != 0) return cannot(std::strerror(errno));
    if (regular_only && !S_ISREG(info.st_mode)) return cannot("not a regular file");
    // Only a regular file tells its size beforehand, so one past the limit is refused unread,
    // while one of exactly the limit passes. For a pipe the limit given to read_to_end has to do.
    if (S_ISREG(info.st_mode) && info.st_size > max_saved_run_bytes) {
        return cannot("larger than a saved run may be (" + std::to_string(max_saved_run_bytes) + " bytes)");
    }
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
    // Nothing has been taken from a source just opened, so consumed is empty.
    return read_run(*opened.file, "", path, true, err);
}

int compare(const SavedRun& old, const SavedRun& now, bool anyway, std::optional<double> fail_above, std::ostream& out,
            std::ostream& err) {
    const RunComparison c = compare_runs(old, now, anyway);
    if (c.refusal) {
        err << "ksweep: cannot compare: " << c.refusal->why
            << (c.anyway_compares ? "; --compare-anyway compares them all the same" : "")
            << '\n';
        // Returning here leaves out untouched: the heading is written only once the runs are known
        // to compare.
        return command_line::exit_failed;
    }
    for (const std::string& difference : c.machine_differences) {
        err << "ksweep: warning: the runs' machines differ: " << difference << '\n';
    }
    out << "Compared with the run of " << old.provenance.date << " on " << old.provenance.host << " ("
        << old.provenance.cpu << "):\n";
    // One kernel past the limit fails the whole comparison, but the loop goes on, so that later
    // changes are still printed.
    int status = command_line::exit_ok;
    for (const KernelChange& change : c.changes) {
        const std::string set = old.sweeps.size() > 1 ? "set " + std::to_string(change.set) + ", " : "";
        out << set << change.text << '\n';
        if (fail_above && change.grew_more_than(*fail_above)) {
            char grew[160];
            // The growth is the ratio less one: from 200 ns to 250 ns it is 250 / 200 - 1 = 0.25,
            // printed as 25%. snprintf cuts a long name short rather than write past the buffer.
            std::snprintf(grew, sizeof grew, "%s's fastest time grew %.0f%%, beyond the noise and past --fail-above %g%%",
                          change.timed.c_str(), 100 * (change.new_ns / change.old_ns - 1), *fail_above);
            err << "ksweep: " << set << grew << '\n';
            status = command_line::exit_failed;
        }
    }
    return status;
}

std::optional<Refusal> refuse_options_of_a_sweep(const ParsedCommandLine& parsed) {
    for (const command_line::ParsedOption& o : parsed.options) {
        // These three belong to the comparison itself. The first other option ends the loop and is
        // the one named.
        if (o.name == "compare" || o.name == "compare-anyway" || o.name == "fail-above") continue;
        return Refusal("--" + o.name + " does not apply to comparing two saved runs: " + parsed.command_options.file +
                       " is a saved run, so nothing is swept");
    }
    return std::nullopt;
}

int compare_saved(const CommandOptions& options, FdSource& input, std::string consumed, std::ostream& out,
                  std::ostream& err) {
    // OLD is loaded first, so when it fails, input is read no further.
    const std::optional<SavedRun> old = load_run(options.compare_file, err);
    if (!old) return command_line::exit_failed;
    // NEW may come from a pipe: it is read within the limit all the same.
    const std::optional<SavedRun> now =
        read_run(input, std::move(consumed), ksweep_text::file_text(options.file), false, err);
    if (!now) return command_line::exit_failed;
    return compare(*old, *now, options.compare_anyway, options.fail_above, out, err);
}

}  // namespace setsort::ksweep_runs

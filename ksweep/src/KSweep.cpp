// ksweep's run from its command line to its exit status: the input opened
// and looked at, two saved runs compared, or the outputs prepared and one
// of the untimed looks or the sweeps run.
#include "ksweep/KSweep.h"

#include <cstring>
#include <memory>
#include <optional>
#include <ostream>
#include <utility>

#include "InputStart.h"
#include "Inputs.h"
#include "Outputs.h"
#include "RunFiles.h"
#include "SweepSession.h"
#include "Tables.h"
#include "Untimed.h"
#include "ksweep/Options.h"
#include "setsort/base/Refusal.h"
#include "setsort/cli/CommandLine.h"
#include "setsort/io/ByteSource.h"
#include "setsort/io/OutputFile.h"

namespace setsort {

namespace {

using ksweep_text::file_text;

// The input, opened once (a FIFO cannot be opened twice), and what its
// start says: a saved run, when one may be compared.
struct OpenedInput {
    std::unique_ptr<FdSource> file;  // Null for generated data.
    ksweep_inputs::InputStart start;
};

// Opens the input the options name and looks at its start, without losing
// a byte of it, when it may be a saved run to compare; nullopt after saying
// why on err.
std::optional<OpenedInput> open_and_look(const CommandOptions& options, std::ostream& err) {
    Opened<FdSource> opened = ksweep_inputs::open_input(options);
    if (opened.error != 0) {
        err << "ksweep: cannot open " << file_text(ksweep_inputs::input_path(options)) << ": "
            << std::strerror(opened.error) << '\n';
        return std::nullopt;
    }
    OpenedInput input{std::move(opened.file), {}};
    const bool from_a_file = !options.shape && !options.sizes && options.values_file.empty();
    if (!options.compare_file.empty() && from_a_file) {
        input.start = ksweep_inputs::look_at_start(*input.file);
        if (input.start.error != 0) {
            err << "ksweep: cannot read " << file_text(options.file) << ": " << std::strerror(input.start.error)
                << '\n';
            return std::nullopt;
        }
    }
    return input;
}

// Says a refusal as a usage error: command_line::exit_usage.
int refused(const Refusal& refusal, std::ostream& err) {
    err << "ksweep: " << refusal.why << '\n';
    return command_line::exit_usage;
}

// --compare OLD NEW.json: the saved run the input holds compared with OLD,
// without a sweep. Returns the exit status.
int compare_two_saved(const ParsedCommandLine& parsed, OpenedInput& input, std::ostream& out, std::ostream& err) {
    const CommandOptions& options = parsed.command_options;
    if (const std::optional<Refusal> refusal = ksweep_runs::refuse_options_of_a_sweep(parsed)) {
        return command_line::finish(ksweep_program(), command_line::usage_error(refusal->why), out, err);
    }
    if (const std::optional<Refusal> refusal = ksweep_outputs::refuse_clashing_outputs(input.file.get(), options, out)) {
        return refused(*refusal, err);
    }
    const int status = ksweep_runs::compare_saved(options, *input.file, std::move(input.start.consumed), out, err);
    return command_line::flush_output(ksweep_program(), out, err, status);
}

// What a run writes to, opened before any work, and the run it compares
// with.
struct Prepared {
    std::unique_ptr<OutputFile> json;
    std::unique_ptr<OutputFile> svg;
    std::optional<SavedRun> old;
};

// Everything that can fail before the work, failed before it: outputs that
// clash, the saved run to compare with, the output files. nullopt with the
// exit status in status after saying why on err.
std::optional<Prepared> prepare(const CommandOptions& options, const FdSource* input, std::ostream& out,
                                std::ostream& err, int& status) {
    if (const std::optional<Refusal> refusal = ksweep_outputs::refuse_clashing_outputs(input, options, out)) {
        status = refused(*refusal, err);
        return std::nullopt;
    }
    status = command_line::exit_failed;
    Prepared prepared;
    if (!options.compare_file.empty()) {
        prepared.old = ksweep_runs::load_run(options.compare_file, err);
        if (!prepared.old) return std::nullopt;
    }
    if (!ksweep_outputs::open_unless_standard(options.json_file, prepared.json, err) ||
        !ksweep_outputs::open_unless_standard(options.svg_file, prepared.svg, err)) {
        return std::nullopt;
    }
    status = command_line::exit_ok;
    return prepared;
}

// What the run reads its sets through: the input with what was read of a
// pipe to look at it read again, and hashed as it is read when the run is
// saved or compared.
struct Reading {
    std::unique_ptr<PrefixedSource> replayed;
    std::unique_ptr<HashingSource> hashed;
    ByteSource* unhashed = nullptr;  // Null for generated data.
    ByteSource* source = nullptr;    // What the sweep reads.
};

Reading reading_of(OpenedInput& input, bool keeps_the_run) {
    Reading r;
    if (!input.start.consumed.empty()) {
        r.replayed = std::make_unique<PrefixedSource>(std::move(input.start.consumed), *input.file);
    }
    r.unhashed = r.replayed ? static_cast<ByteSource*>(r.replayed.get()) : input.file.get();
    if (r.unhashed != nullptr && keeps_the_run) r.hashed = std::make_unique<HashingSource>(*r.unhashed);
    r.source = r.hashed ? static_cast<ByteSource*>(r.hashed.get()) : r.unhashed;
    return r;
}

// The untimed look the options ask for, if any: its exit status.
std::optional<int> look_untimed(const CommandOptions& options, ByteSource* input, OutputFile* json,
                                std::ostream& out, std::ostream& err) {
    if (options.levels || !options.tree_file.empty()) return ksweep_untimed::look_at_levels(options, input, out, err);
    if (options.counts) return ksweep_untimed::look_at_counts(options, input, out, err);
    if (options.steps) return ksweep_untimed::look_at_steps(options, input, json, out, err);
    return std::nullopt;
}

// The sweeps, their chart, the run saved and compared. Returns the exit
// status.
int sweep_and_write(const std::vector<std::string>& args, const CommandOptions& options, Reading& reading,
                    Prepared& prepared, std::ostream& out, std::ostream& err, bool show_progress) {
    ksweep_session::SweepSession session(options, out, err, show_progress);
    int status = command_line::exit_ok;
    if (options.sizes) {
        session.sweep_each_size();
    } else {
        if (options.csv) out << ksweep_text::csv_header();
        status = ksweep_inputs::for_each_input_set(
            reading.source, options, err,
            [&session](int set, const std::vector<int>& values, int own_k, const TypedValues* typed) {
                session.sweep_one_set(set, values, own_k, typed);
                return true;
            });
    }
    if (status != command_line::exit_ok) return status;
    if (options.svg_file == "-") out << session.chart();
    if (!options.json_file.empty() || !options.compare_file.empty()) {
        status = session.save_and_compare(args, reading.hashed.get(), prepared.json.get(),
                                          prepared.old ? &*prepared.old : nullptr);
    }
    if (prepared.svg && status == command_line::exit_ok &&
        !ksweep_outputs::commit_output(*prepared.svg, options.svg_file, session.chart(), err)) {
        status = command_line::exit_failed;
    }
    return status;
}

}  // namespace

int run_ksweep(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool show_progress) {
    ParsedCommandLine parsed = parse_command_line(args);
    if (parsed.action != ParsedCommandLine::Action::run) return command_line::finish(ksweep_program(), parsed, out, err);
    CommandOptions& options = parsed.command_options;
    if (options.request.kernels.empty()) {
        options.request.kernels = {command_line::kernel_from_environment(ksweep_program(), err)};
    }
    std::optional<OpenedInput> input = open_and_look(options, err);
    if (!input) return command_line::exit_failed;
    if (input->start.saved_run) return compare_two_saved(parsed, *input, out, err);
    int status = command_line::exit_ok;
    std::optional<Prepared> prepared = prepare(options, input->file.get(), out, err, status);
    if (!prepared) return status;
    Reading reading = reading_of(*input, !options.json_file.empty() || !options.compare_file.empty());
    if (const std::optional<int> looked = look_untimed(options, reading.unhashed, prepared->json.get(), out, err)) {
        return command_line::flush_output(ksweep_program(), out, err, *looked);
    }
    status = sweep_and_write(args, options, reading, *prepared, out, err, show_progress);
    return command_line::flush_output(ksweep_program(), out, err, status);
}

}  // namespace setsort

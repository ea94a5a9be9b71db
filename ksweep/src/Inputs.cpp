#include "Inputs.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <ostream>

#include "Tables.h"
#include "setsort/analysis/Shapes.h"
#include "setsort/analysis/SweepValues.h"
#include "setsort/cli/CommandLine.h"
#include "setsort/formats/SetReader.h"
#include "setsort/formats/SetFormat.h"
#include "setsort/formats/ValuesFile.h"
#include "setsort/analysis/Limits.h"
#include "setsort/sort/Dll.h"

namespace setsort::ksweep_inputs {

namespace {

using ksweep_text::file_text;

// Reads the sets of input (named options.file) one at a time and calls
// one_set(number, values, own_k) for each, or for set options.only_set
// alone; one_set returns false to end the run. Returns the exit status: a
// set that cannot be read, a file without sets or without the set asked
// for is an error, said on err.
int for_each_set(ByteSource& input, const CommandOptions& options, std::ostream& err, const SetVisitor& one_set) {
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

// Says on err why read was refused: its error, or its first bad tokens and
// how many there were.
void say_refused(const ValuesRead& read, const std::string& name, ValueType type, std::ostream& err) {
    if (read.pick_a_column) {
        err << "ksweep: " << name << " has " << read.pick_a_column->count << " columns (" << read.pick_a_column->names
            << "): pick one with --column\n";
        return;
    }
    if (!read.error.empty()) {
        err << "ksweep: " << name << ": " << read.error << '\n';
        return;
    }
    for (const BadToken& bad : read.bad) {
        err << "ksweep: " << name << " line " << bad.line << ", column " << bad.column
            << (bad.column_name.empty() ? "" : " (" + set_format::shown_token(bad.column_name) + ")") << ": '"
            << bad.token << "' " << bad.why << '\n';
    }
    const std::int64_t rest = read.bad_count - static_cast<std::int64_t>(read.bad.size());
    if (rest > 0) err << "ksweep: " << name << ": and " << rest << " more\n";
    err << "ksweep: " << name << " holds " << read.bad_count << (read.bad_count == 1 ? " token" : " tokens")
        << " that " << (read.bad_count == 1 ? "is" : "are") << " no " << value_type_name(type)
        << " number; --lenient reads them as far as they go\n";
}

// The ranks of values of a type other than int32, in the order of the
// sorts (NumberLess): ties told apart by position when stable.
std::vector<int> ranks_of(const TypedValues& typed, bool stable) {
    return std::visit(
        [stable](const auto& values) {
            using T = typename std::decay_t<decltype(values)>::value_type;
            return value_ranks(std::span<const T>(values), NumberLess{}, {}, stable);
        },
        typed);
}

// How the options ask the values file to be read.
ValuesRequest values_request(const CommandOptions& options) {
    ValuesRequest request;
    request.type = options.value_type;
    request.column = options.values_column;
    request.delimiter = options.delimiter;
    request.lenient = options.lenient;
    request.skip_nan = options.skip_nan;
    return request;
}

// Reads input (named options.values_file) as one set of values of one type
// and calls one_set(1, values, 0, typed). Returns the exit status: values
// that cannot be read are an error (a bad token a usage error, exit 2, as
// --lenient says), and so is a file of none.
int for_the_values(ByteSource& input, const CommandOptions& options, std::ostream& err, const SetVisitor& one_set) {
    const std::string name = file_text(options.values_file);
    const WholeInput whole = read_to_end(input, "", max_values_file_bytes);
    if (whole.error != 0) {
        err << "ksweep: cannot read " << name << ": "
            << (whole.error == EFBIG ? "larger than a values file may be (" + std::to_string(max_values_file_bytes) +
                                           " bytes)"
                                     : std::string(std::strerror(whole.error)))
            << '\n';
        return command_line::exit_failed;
    }
    const ValuesRead read = read_values(whole.bytes, values_request(options));
    const ValueType type = type_of(read.values);
    if (!read.error.empty() || read.bad_count > 0 || read.pick_a_column) {
        say_refused(read, name, type, err);
        return command_line::exit_usage;
    }
    for (const std::string& note : read.lenient_notes) err << "ksweep: warning: " << name << ": " << note << '\n';
    for (const std::string& note : read.missing_notes) err << "ksweep: " << name << ": " << note << '\n';
    const std::size_t n = std::visit([](const auto& v) { return v.size(); }, read.values);
    if (n == 0) {
        err << "ksweep: " << name << " holds no value\n";
        return command_line::exit_failed;
    }
    if (n > static_cast<std::size_t>(max_values_read)) {
        err << "ksweep: " << name << " holds " << count_text(static_cast<std::int64_t>(n)) << " values; a sweep takes at most "
            << count_text(max_values_read) << '\n';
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
    return one_set(1, ranks_of(read.values, options.request.stable), 0, &read.values) ? command_line::exit_ok
                                                                                       : command_line::exit_failed;
}

}  // namespace

int for_each_input_set(ByteSource* input, const CommandOptions& options, std::ostream& err, const SetVisitor& one_set) {
    if (input == nullptr) {
        return one_set(1, make_values(*options.shape, options.generated_n, options.request.seed, options.shape_params), 0, nullptr)
                   ? command_line::exit_ok
                   : command_line::exit_failed;
    }
    if (!options.values_file.empty()) return for_the_values(*input, options, err, one_set);
    return for_each_set(*input, options, err, one_set);
}

const std::string& input_path(const CommandOptions& options) {
    return options.values_file.empty() ? options.file : options.values_file;
}

Opened<FdSource> open_input(const CommandOptions& options) {
    if (options.shape) return {};
    const std::string& path = input_path(options);
    return path == "-" ? FdSource::standard_input() : FdSource::open(path);
}

}  // namespace setsort::ksweep_inputs

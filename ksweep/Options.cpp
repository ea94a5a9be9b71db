/*
 * Turns the command line into SweepOptions, or into a message saying what is wrong with it.
 * parse_command_line lets the command_line library split the arguments, then passes each option in
 * turn to apply, which checks its value and stores it. check_together follows, because some rules
 * need the whole line, and the defaults that depend on other options come last. Helpers report a
 * bad value through nullopt or false, apply and check_together through a non-empty string, and the
 * first error ends the parse.
 */
#include "Options.h"

#include <array>
#include <charconv>
#include <climits>

namespace setsort {

namespace {

using command_line::usage_error;

// The text is fixed, so a default, limit or shape changed in the code must be changed here by hand
// as well.
const command_line::Program program{
    "ksweep",
    "usage: ksweep [OPTIONS] [FILE]\n"
    "Sorts every set of FILE (default test_file.txt), or one generated set, once\n"
    "for every k of a range, ignoring the set's own k, and reports the merge\n"
    "comparisons, the insertion shifts, their total, the counts expected for\n"
    "random distinct values, and the time of one sort (median and quartiles of\n"
    "repeated samples) for each k, with the fastest k and the band of k as fast\n"
    "as it within the measured noise.\n"
    "\n"
    "  --k FROM:TO[:STEP]  the values of k (default 1 to the smaller of n and 128)\n"
    "  --csv               one CSV row per set and k on standard output\n"
    "  --svg FILE          write a chart of the counts and the time against k\n"
    "  --repeat R          timed samples per k (default 15)\n"
    "  --threads N         threads per sort (default 1)\n"
    "\n"
    "Generated data, instead of FILE (SHAPE N sweeps one set of N values):\n"
    "  --random N          uniform over all ints, from the seed\n"
    "  --ascending N       1 to N\n"
    "  --descending N      N down to 1\n"
    "  --few-distinct N    uniform over 0 to D-1, from the seed (D from --distinct)\n"
    "  --nearly-sorted N   1 to N with P% of the positions swapped in pairs drawn\n"
    "                      from the seed (P from --swapped)\n"
    "  --organ-pipe N      0, 1, 2, ... up to the middle, then down to 0\n"
    "  --sawtooth N        ascending runs 0 to L-1, repeated (L from --run-length)\n"
    "  --distinct D        distinct values of --few-distinct (default 16)\n"
    "  --swapped P         percent of positions swapped by --nearly-sorted (default 1)\n"
    "  --run-length L      run length of --sawtooth (default 1000)\n"
    "  --seed S            seed of the shapes drawn at random (default 1)\n"
    "\n"
    "Best k against n:\n"
    "  --sizes FROM:TO[:D] sweep generated sets of FROM, 2*FROM, 4*FROM, ... values\n"
    "                      up to TO, or of D sizes per decade, and report for each n\n"
    "                      the k of least work and the fastest band\n"
    "  --shape SHAPE       the data of --sizes: random (default), ascending,\n"
    "                      descending, few-distinct, nearly-sorted, organ-pipe\n"
    "                      or sawtooth\n"
    "\n"
    "  -h, --help          show this text\n"
    "  --version           show the version\n"
    "\n"
    "Exit status: 0 done, 1 the file could not be read, held no set, or an output\n"
    "could not be written, 2 a usage error.\n"};

// shape_option_id has to stay last: the shapes are numbered upwards from it, and an id added
// behind it would equal that of the second shape. As the list stands it is 267, so the third shape
// has 269.
enum Id {
    k_id = 256, csv_id, svg_id, repeat_id, threads_id, seed_id, distinct_id, swapped_id,
    run_length_id, sizes_id, shape_id,
    shape_option_id,  // The first of the --SHAPE N options, one per shape in all_shapes order.
};

// Each entry gives the name without dashes, whether a value follows, and the id that apply
// switches on.
std::vector<command_line::Option> make_options() {
    std::vector<command_line::Option> options{
        {"k", true, k_id},           {"csv", false, csv_id},       {"svg", true, svg_id},
        {"repeat", true, repeat_id}, {"threads", true, threads_id}, {"seed", true, seed_id},
        {"distinct", true, distinct_id}, {"swapped", true, swapped_id},
        {"run-length", true, run_length_id}, {"sizes", true, sizes_id}, {"shape", true, shape_id}};
    // Taking the names from all_shapes keeps ids and array positions in step; apply relies on this
    // when it turns an id back into a shape.
    int id = shape_option_id;
    for (Shape shape : all_shapes) options.push_back({shape_name(shape), true, id++});
    return options;
}

// A whole decimal number filling text, or nullopt.
std::optional<long long> parse_whole(const std::string& text) {
    // std::from_chars takes no leading space or plus sign and reports overflow as an error.
    // Comparing ptr with end refuses trailing text, as in "12x". Negative numbers pass, so callers
    // check the range.
    long long value = 0;
    const char* const end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

// A decimal fraction filling text, or nullopt.
std::optional<double> parse_decimal(const std::string& text) {
    // Besides "0.5" and "1e1" this accepts "inf" and "nan", which callers must refuse by a range
    // check.
    double value = 0;
    const char* const end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

// The fields of "A:B[:C]"; false when there are not two or three.
bool split_range(const std::string& text, std::string& a, std::string& b, std::string& c, bool& has_c) {
    // Fails only when there is no colon at all. Further colons stay in c: "1:2:3:4" gives "3:4",
    // which then fails as a number. "1:2:" sets has_c with an empty c, which fails too, so a
    // trailing colon is not taken for a step left out.
    const std::size_t first = text.find(':');
    if (first == std::string::npos) return false;
    const std::size_t second = text.find(':', first + 1);
    a = text.substr(0, first);
    b = text.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    has_c = second != std::string::npos;
    c = has_c ? text.substr(second + 1) : "";
    return true;
}

// Reads a whole number option value into out when it lies in [low, high].
template <class Int>
bool whole_in(const std::string& value, long long low, long long high, Int& out) {
    // Leaves out untouched on failure. The cast is unchecked, so low and high must both be values
    // that Int can hold.
    const auto v = parse_whole(value);
    if (!v || *v < low || *v > high) return false;
    out = static_cast<Int>(*v);
    return true;
}

// Takes the bounds again rather than sharing them with whole_in; both calls must be given the same
// pair or the message misstates the limit.
std::string range_message(const command_line::ParsedOption& o, long long low, long long high) {
    return "--" + o.name + " takes a number from " + std::to_string(low) + " to " +
           std::to_string(high) + ", not '" + o.value + "'";
}

// Applies one option to options; empty, or what was wrong.
std::string apply(const command_line::ParsedOption& o, SweepOptions& options, bool& have_generator) {
    SweepOptions& s = options;
    switch (o.id) {
        case csv_id: s.csv = true; return "";
        case svg_id:
            if (o.value.empty()) return "--svg needs a FILE";
            s.svg_file = o.value;
            return "";
        case k_id: {
            // Stored before it is checked, which is harmless as an error discards the options. A
            // repeated --k replaces the earlier one.
            s.k_range = parse_k_range(o.value);
            if (!s.k_range) {
                return "--k takes FROM:TO[:STEP] with 1 <= FROM <= TO and STEP >= 1, not '" + o.value + "'";
            }
            // parse_k_range has ensured a step of at least 1 and FROM <= TO, so the division is
            // defined and the count at least 1. For 1:128:10 it is 127 / 10 + 1 = 13, the last k
            // being 121.
            const long long count = (static_cast<long long>(s.k_range->to) - s.k_range->from) / s.k_range->step + 1;
            if (count > max_k_values) {
                return "--k visits " + std::to_string(count) + " values of k; at most " +
                       std::to_string(max_k_values) + " are allowed";
            }
            return "";
        }
        case repeat_id: return whole_in(o.value, 1, max_repeat, s.repeat) ? "" : range_message(o, 1, max_repeat);
        case threads_id:
            return whole_in(o.value, 1, max_threads, s.threads) ? "" : range_message(o, 1, max_threads);
        case seed_id: return whole_in(o.value, 0, UINT32_MAX, s.seed) ? "" : range_message(o, 0, UINT32_MAX);
        case distinct_id:
            return whole_in(o.value, 1, INT_MAX, s.shape_params.distinct) ? "" : range_message(o, 1, INT_MAX);
        case run_length_id:
            return whole_in(o.value, 1, max_generated_n, s.shape_params.run_length)
                       ? ""
                       : range_message(o, 1, max_generated_n);
        case swapped_id: {
            const auto p = parse_decimal(o.value);
            // Written as a negated "in range" because every comparison with NaN is false: "nan"
            // fails the inner test and is refused, where a test for below 0 or above 100 would let
            // it through.
            if (!p || !(*p >= 0 && *p <= 100)) return "--swapped takes a percentage from 0 to 100, not '" + o.value + "'";
            s.shape_params.swapped_percent = *p;
            return "";
        }
        case sizes_id:
            // An invalid range leaves sizes empty, so the message covers bad syntax and bad bounds
            // alike.
            s.sizes = parse_size_range(o.value);
            if (!s.sizes) {
                return "--sizes takes FROM:TO[:D] with 1 <= FROM <= TO <= " + std::to_string(max_generated_n) +
                       " and 1 <= D <= 100, not '" + o.value + "'";
            }
            return "";
        case shape_id: {
            // Records the shape but leaves have_generator alone; this is how check_together tells
            // --shape random from --random N, which both end up in s.shape.
            const auto shape = shape_named(o.value);
            if (!shape) return "--shape takes random, ascending, descending, few-distinct, nearly-sorted, organ-pipe or sawtooth, not '" + o.value + "'";
            s.shape = shape;
            return "";
        }
        // Every id without a case above is taken for a shape option. A new option therefore needs
        // its own case, or its id would be used to index all_shapes.
        default: break;
    }
    // One of the --SHAPE N options.
    if (have_generator) return "only one generated set at a time";
    // Unlike the other options, which a later use overrides, a second generated set is an error,
    // even of the same shape.
    have_generator = true;
    // The inverse of the numbering in make_options: id 269 less 267 is index 2, the third shape.
    s.shape = all_shapes[o.id - shape_option_id];
    if (!whole_in(o.value, 1, max_generated_n, s.generated_n)) {
        return "--" + o.name + " takes N from 1 to " + std::to_string(max_generated_n) + ", not '" + o.value + "'";
    }
    return "";
}

// The checks across options; empty, or what was wrong.
std::string check_together(const SweepOptions& s, bool have_generator, std::size_t operands) {
    if (operands > 1) return "";  // Reported with the operand.
    // Comes before the test for a FILE, so when both rules are broken this message is the one
    // shown.
    if (s.sizes && have_generator) return "--sizes takes its data from --shape, not from a generated set";
    // A generated set also fills s.shape, so the shape alone does not prove that --shape was
    // given; have_generator has to be false as well.
    if (!s.sizes && s.shape && !have_generator) return "--shape goes with --sizes";
    // s.sizes is tested too because the default shape has not been filled in yet: with a bare
    // --sizes, s.shape is still empty here.
    if (operands == 1 && (s.shape || s.sizes)) return "FILE cannot be given with generated data";
    return "";
}

}  // namespace

namespace {
// The numbers of "A:B[:C]", C being `third` when left out; nullopt when
// malformed.
std::optional<std::array<long long, 3>> parse_triple(const std::string& text, long long third) {
    std::string a, b, c;
    bool has_c = false;
    if (!split_range(text, a, b, c, has_c)) return std::nullopt;
    const auto first = parse_whole(a);
    const auto second = parse_whole(b);
    // The default applies when the field is absent, not when it is empty or malformed.
    const std::optional<long long> last = has_c ? parse_whole(c) : third;
    if (!first || !second || !last) return std::nullopt;
    return std::array<long long, 3>{*first, *second, *last};
}
}  // namespace

std::optional<KRange> parse_k_range(const std::string& text) {
    const auto v = parse_triple(text, 1);
    if (!v) return std::nullopt;
    const auto [from, to, step] = *v;
    // With TO and STEP at most INT_MAX, and FROM between 1 and TO, the three casts below cannot
    // lose anything.
    if (from < 1 || to < from || to > INT_MAX || step < 1 || step > INT_MAX) return std::nullopt;
    return KRange{static_cast<int>(from), static_cast<int>(to), static_cast<int>(step)};
}

std::optional<SizeRange> parse_size_range(const std::string& text) {
    // 0 marks a D left out. It lies outside the valid 1 to 100, so it cannot be confused with a
    // count that was asked for.
    const auto v = parse_triple(text, 0);
    if (!v) return std::nullopt;
    const auto [from, to, per_decade] = *v;
    // The first and last colon differ exactly when a third field was written. This keeps the
    // marker apart from a typed zero: "1:100" is accepted with 0, while "1:100:0" is refused.
    const bool has_steps = text.find(':') != text.rfind(':');
    if (from < 1 || to < from || to > max_generated_n) return std::nullopt;
    if (has_steps && (per_decade < 1 || per_decade > 100)) return std::nullopt;
    return SizeRange{from, to, static_cast<int>(per_decade)};
}

ParsedCommandLine parse_command_line(const std::vector<std::string>& args) {
    // Built on the first call and shared by later ones, as the table does not depend on args.
    static const std::vector<command_line::Option> options = make_options();
    const command_line::Parsed parsed = command_line::parse(program, options, args);
    ParsedCommandLine result;
    result.action = parsed.action;
    result.error = parsed.error;
    // Help, version and errors found by the library leave here with the options at their defaults;
    // callers should read options only when the action is run.
    if (parsed.action != ParsedCommandLine::Action::run) return result;
    // Changes result in place and returns a copy. Options applied before the error remain in it,
    // so the action has to be checked first.
    auto fail = [&result](std::string message) {
        result.action = ParsedCommandLine::Action::usage_error;
        result.error = std::move(message);
        return result;
    };
    bool have_generator = false;
    // Applied in the order given, so of a repeated option the last value counts, and of several
    // errors the first is reported.
    for (const command_line::ParsedOption& o : parsed.options) {
        const std::string error = apply(o, result.options, have_generator);
        if (!error.empty()) return fail(error);
    }
    // Index 1 is the first operand too many; the one at index 0 is the FILE.
    if (parsed.operands.size() > 1) return fail("unexpected operand '" + parsed.operands[1] + "'");
    const std::string error = check_together(result.options, have_generator, parsed.operands.size());
    if (!error.empty()) return fail(error);
    // run_ksweep depends on this: it takes a set shape as the sign that no file is to be opened,
    // and Run::sizes dereferences the shape.
    if (result.options.sizes && !result.options.shape) result.options.shape = Shape::random;
    // Without an operand the file keeps the default name it has in SweepOptions.
    if (!parsed.operands.empty()) result.options.file = parsed.operands[0];
    return result;
}

// Gives run_ksweep the name and usage text for command_line::finish while the object itself stays
// private to this namespace.
const command_line::Program& ksweep_program() { return program; }

}  // namespace setsort

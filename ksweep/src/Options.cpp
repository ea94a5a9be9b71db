/*
 * Turns the argument list of ksweep into settings, or into a usage error that says why they are
 * refused. The work runs in stages: the generic parser splits the arguments using the option
 * table, each option is then applied in the order given to one CommandOptions, and a last pass
 * checks the options against each other. A refusal travels back as an optional reason, and
 * parse_command_line turns the first one into the result and stops. The parsers of ranges and
 * lists give nullopt for malformed text and leave the wording of the message to their callers.
 */
#include "ksweep/Options.h"

#include "setsort/analysis/Counts.h"
#include "setsort/base/Refusal.h"

#include <array>
#include <charconv>
#include <algorithm>
#include <climits>

namespace setsort {

namespace {

using command_line::max_threads;
using command_line::parse_whole;
using command_line::usage_error;

// Nothing ties this text to the rest: the option names, defaults and limits in it are typed by
// hand. A change to make_options, to a bound in the apply functions or to a rule in check_together
// needs the matching edit here.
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
    "  --k LIST            the values of k: single values and FROM:TO[:STEP] ranges\n"
    "                      separated by commas, FROM:TO:xF stepping by a factor F\n"
    "                      (1:4096:x2), or 'own' for each set's own k from the\n"
    "                      file; at most 100000 values (default: every group of k\n"
    "                      from k = 1 up, until the time has turned)\n"
    "  --kernel LIST       the sort kernels to time side by side: avx512, avx2,\n"
    "                      plain, literal (the algorithm step by step),\n"
    "                      separated by commas, or all (default: the fastest\n"
    "                      this CPU runs)\n"
    "  --csv               one CSV row per set, k and kernel on standard output\n"
    "  --svg FILE          write a chart of the counts and the time against k\n"
    "                      (- for standard output, instead of the table)\n"
    "  --set N             only set N of FILE\n"
    "  --levels            at one k (--k K or --k own), the ranges, leaves and counts\n"
    "                      of each depth of the split tree, instead of the sweep\n"
    "  --tree FILE         at one k, draw the split tree of the first set (or --set\n"
    "                      N) of at most 64 values as an SVG chart\n"
    "  --steps             at one k, every step of the sort of the first set (or\n"
    "                      --set N) of at most 64 values: splits, shifts,\n"
    "                      comparisons and copies with the running counts (with\n"
    "                      --json FILE, as data)\n"
    "  --html FILE         with --steps, a page that steps through the sort\n"
    "  --counts            the exact counts at each k of --k (default: the smallest\n"
    "                      k of every group of k that sort alike, 1 to n), and the\n"
    "                      least work and fewest key comparisons over every k,\n"
    "                      untimed, instead of the sweep\n"
    "  --repeat R          timed samples per k (default 15), over every trial\n"
    "  --trials T          independent trials the samples are taken in, each with\n"
    "                      fresh buffers and its own order of k (default 3, at most\n"
    "                      R); the band holds across them\n"
    "  --statistic S       what ranks the ks and draws the band: median (default)\n"
    "                      or min\n"
    "  --shuffles R        shuffles of a set whose values repeat, for the counts to\n"
    "                      expect of a random order of its values (default 200;\n"
    "                      0 takes none, and the order is not judged)\n"
    "  --reference K       a k of your own (one a product ships, say) to compare the\n"
    "                      fastest with: swept besides --k, and timed in every\n"
    "                      trial, as k = 1 is\n"
    "  --stable            merges take ties from the left run, as CLRS's L[i] <= R[j]\n"
    "                      (default: from the right): the sorts timed are stable,\n"
    "                      and the counts, the null and the steps are that rule's\n"
    "  --threads N         threads per sort (default 1; literal always runs on one)\n"
    "  --jobs N            threads the null's shuffles are counted on (default: the\n"
    "                      CPUs this process may run on); the answer is the same\n"
    "  --values VFILE      one set of numbers from VFILE (- for standard input),\n"
    "                      separated by white space, instead of FILE; a token that\n"
    "                      is not a number of the type is an error\n"
    "  --type T            the type of --values's numbers: int32, int64, uint64,\n"
    "                      float32 or float64 (default: the narrowest of int32,\n"
    "                      int64 and float64 that holds every one exactly); other\n"
    "                      types than int32 run the generic sort\n"
    "  --column C          read --values's column C (its header's name, or its\n"
    "                      number from 1) of a CSV or TSV file\n"
    "  --delimiter D       the columns' delimiter: comma, tab, semicolon or one\n"
    "                      character (default: found from the first lines)\n"
    "  --lenient           read --values's bad tokens as far as they go (a number\n"
    "                      out of range as its nearest end, a number with more\n"
    "                      after it as that number, any other as 0) and skip a\n"
    "                      column's bad cells, with a warning per kind\n"
    "  --skip-nan          leave out --values's NaN and a column's empty cells\n"
    "                      (as pandas' dropna does), counted on standard error\n"
    "  --json JFILE        save the run as JSON: every sample, the counts, the\n"
    "                      answers and where they were made (- for standard output)\n"
    "  --compare OLD       say whether the fastest k, its band or its time moved\n"
    "                      beyond the noise since the run saved in OLD (with FILE\n"
    "                      a saved run too, compare the two without sweeping)\n"
    "  --compare-anyway    compare runs of other data or kernels too\n"
    "  --fail-above P      with --compare, exit 1 when a kernel's fastest time grew\n"
    "                      beyond the noise by more than P percent\n"
    "\n"
    "FILE - reads the sets from standard input.\n"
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
    "could not be written, 2 a usage error.\n"
    "Environment: SETSORT_SORT_PATH names the kernel used when --kernel is not given.\n"};

// The ids count up by one, and make_options carries on past the last enumerator, giving
// shape_option_id + 1 to the second shape and so on. A new id therefore has to go before
// shape_option_id; placed after it, the id would equal that of a shape option.
enum Id {
    k_id = 256, csv_id, svg_id, repeat_id, threads_id, seed_id, distinct_id, swapped_id,
    run_length_id, sizes_id, shape_id, kernel_id, set_id, levels_id, tree_id, statistic_id, shuffles_id, values_id, trials_id, json_id,
    compare_id, compare_anyway_id, counts_id, steps_id, html_id, fail_above_id, type_id, column_id, delimiter_id,
    lenient_id, jobs_id, skip_nan_id, reference_id, stable_id,
    shape_option_id,  // The first of the --SHAPE N options, one per shape in all_shapes order.
};

// Builds the table the generic parser matches names against. Each entry holds the name without its
// dashes, whether the option takes a value, and the id that the apply functions switch on. A new
// option needs an entry here and a case in one of those functions.
std::vector<command_line::Option> make_options() {
    std::vector<command_line::Option> options{
        {"k", true, k_id},           {"csv", false, csv_id},       {"svg", true, svg_id},
        {"repeat", true, repeat_id}, {"threads", true, threads_id}, {"seed", true, seed_id},
        {"distinct", true, distinct_id}, {"swapped", true, swapped_id},
        {"run-length", true, run_length_id}, {"sizes", true, sizes_id}, {"shape", true, shape_id},
        {"kernel", true, kernel_id}, {"set", true, set_id}, {"levels", false, levels_id}, {"tree", true, tree_id},
        {"statistic", true, statistic_id}, {"shuffles", true, shuffles_id}, {"values", true, values_id},
        {"trials", true, trials_id}, {"json", true, json_id}, {"compare", true, compare_id},
        {"compare-anyway", false, compare_anyway_id}, {"counts", false, counts_id},
        {"steps", false, steps_id}, {"html", true, html_id}, {"fail-above", true, fail_above_id},
        {"type", true, type_id}, {"column", true, column_id}, {"delimiter", true, delimiter_id},
        {"lenient", false, lenient_id}, {"jobs", true, jobs_id}, {"skip-nan", false, skip_nan_id},
        {"reference", true, reference_id}, {"stable", false, stable_id}};
    // An int rather than an Id, because it is counted beyond the enumerators. Shape number i of
    // all_shapes gets shape_option_id + i, and apply_generator subtracts to find the shape again,
    // so both rely on the same order of all_shapes.
    int id = shape_option_id;
    for (Shape shape : all_shapes) options.push_back({shape_name(shape), true, id++});
    return options;
}

// A decimal fraction filling text, or nullopt.
std::optional<double> parse_decimal(const std::string& text) {
    double value = 0;
    const char* const end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // The whole text has to be the number: for "1.5x" the conversion succeeds but ptr stops at the
    // x, so it is refused. from_chars also reads "nan" and "inf" as values, so callers must test
    // the range in a way that turns those away.
    if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

// The fields of "A:B[:C]" (c empty when there is no third), or nullopt
// when there are not two or three.
struct RangeFields {
    std::string a, b, c;
    // Tells "1:8:" from "1:8": c is empty in both, but in the first a third field was begun, so
    // parse_triple parses it instead of using its default.
    bool has_c = false;
};
// Splits at the first two colons and does not look at what the fields hold. A further colon stays
// in c, so "1:2:3:4" gives a = "1", b = "2" and c = "3:4", and the parser of the third field has
// to deal with it.
std::optional<RangeFields> split_range(const std::string& text) {
    const std::size_t first = text.find(':');
    if (first == std::string::npos) return std::nullopt;
    const std::size_t second = text.find(':', first + 1);
    RangeFields f;
    f.a = text.substr(0, first);
    // The length leaves out both colons: in "10:200:5" they stand at 2 and 6, so b takes 6 - 2 - 1
    // = 3 characters, "200". Without a second colon, b runs to the end of the text.
    f.b = text.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    f.has_c = second != std::string::npos;
    if (f.has_c) f.c = text.substr(second + 1);
    return f;
}

// Why an option's value, or the options together, are refused; none when
// they are taken.
using Refused = std::optional<Refusal>;

// Reads a whole number option value in [low, high] into out, or refuses it.
template <class Int>
[[nodiscard]] Refused whole_in(const command_line::ParsedOption& o, long long low, long long high, Int& out) {
    const auto v = parse_whole(o.value);
    // Both ends are allowed values. On refusal out keeps what it held, because it is written only
    // after this test.
    if (!v || *v < low || *v > high) {
        return Refusal("--" + o.name + " takes a number from " + std::to_string(low) + " to " +
                       std::to_string(high) + ", not '" + o.value + "'");
    }
    // The cast keeps the value only while low and high fit Int, so a caller's bounds have to suit
    // the type of the field it passes.
    out = static_cast<Int>(*v);
    return std::nullopt;
}

// Sets out to an option's file, or refuses an empty one with `needs`.
[[nodiscard]] Refused file_in(const command_line::ParsedOption& o, const char* needs, std::string& out) {
    // Only emptiness is checked here. No file is opened, and "-" is stored as it stands, for
    // check_together to compare when two outputs would share standard output.
    if (o.value.empty()) return Refusal("--" + o.name + " needs " + needs);
    out = o.value;
    return std::nullopt;
}

// --k: "own", or values and ranges of k.
[[nodiscard]] Refused apply_k(const std::string& value, CommandOptions& s) {
    // Both forms of --k set own and ranges together, so a repeated --k replaces the earlier one:
    // after "--k own --k 5" own is false and ranges holds just 5.
    if (value == "own") {
        s.request.ks.own = true;
        s.request.ks.ranges.clear();
        return std::nullopt;
    }
    const auto pieces = parse_k_list(value);
    if (!pieces) {
        return Refusal("--k takes values k >= 1 and ranges FROM:TO[:STEP] with 1 <= FROM <= TO and STEP >= 1, "
                       "or FROM:TO:xF with a factor F above 1 and at most " + std::to_string(static_cast<long long>(max_k_factor)) +
                       ", separated by commas, or 'own', not '" + value + "'");
    }
    // A short text can name a huge number of ks, as "1:2000000000" does, so the count is checked
    // as well as the syntax. Both checks come before s is touched.
    if (std::optional<Refusal> too_many = refuse_k_count(ks_in_ranges(*pieces, max_k_values), "--k")) return too_many;
    s.request.ks.own = false;
    s.request.ks.ranges = *pieces;
    return std::nullopt;
}

// The options that name what to write and what to read: flags and files.
[[nodiscard]] std::optional<Refused> apply_output(const command_line::ParsedOption& o, CommandOptions& s) {
    // The nested optional has three answers. An outer nullopt means the option belongs to another
    // group, an outer value holding nothing (Refused{}) means it was taken, and one holding a
    // Refusal means it was refused. Returning std::nullopt from a case that handled its option
    // would pass the option on to the next group.
    switch (o.id) {
        case csv_id: s.csv = true; return Refused{};
        case levels_id: s.levels = true; return Refused{};
        case counts_id: s.counts = true; return Refused{};
        case steps_id: s.steps = true; return Refused{};
        case html_id: return file_in(o, "a FILE", s.html_file);
        case compare_anyway_id: s.compare_anyway = true; return Refused{};
        case svg_id: return file_in(o, "a FILE", s.svg_file);
        case json_id: return file_in(o, "a FILE", s.json_file);
        case tree_id: return file_in(o, "a FILE", s.tree_file);
        case compare_id: return file_in(o, "a saved run, OLD.json", s.compare_file);
        case values_id: return file_in(o, "a file, or - for standard input", s.values_file);
        case column_id: return file_in(o, "a column's name or number", s.values_column);
        case lenient_id: s.lenient = true; return Refused{};
        case skip_nan_id: s.skip_nan = true; return Refused{};
        case stable_id: s.request.stable = true; return Refused{};
        default: return std::nullopt;
    }
}

// The options that take a number.
[[nodiscard]] std::optional<Refused> apply_number(const command_line::ParsedOption& o, CommandOptions& s) {
    switch (o.id) {
        // The lower bound of 1 keeps 0 free to mean that no --set was given, which is how
        // check_together reads only_set.
        case set_id: return whole_in(o, 1, INT_MAX, s.only_set);
        case repeat_id: return whole_in(o, 1, max_repeat, s.request.repeat);
        case trials_id: return whole_in(o, 1, max_repeat, s.request.trials);
        case shuffles_id: return whole_in(o, 0, max_shuffles, s.request.shuffles);
        case threads_id: return whole_in(o, 1, max_threads, s.request.threads);
        case jobs_id: return whole_in(o, 1, max_jobs, s.request.jobs);
        case seed_id: return whole_in(o, 0, UINT32_MAX, s.request.seed);
        case distinct_id: return whole_in(o, 1, INT_MAX, s.shape_params.distinct);
        case run_length_id: return whole_in(o, 1, max_generated_n, s.shape_params.run_length);
        // emplace() makes the optional hold a value first, so that whole_in has something to write
        // to. A refused --reference therefore leaves it engaged, which matters little because
        // parse_command_line then returns a usage error.
        case reference_id: return whole_in(o, 1, INT_MAX, s.request.ks.reference.emplace());
        case fail_above_id: {
            const auto p = parse_decimal(o.value);
            // Written as the negation of being in range because of NaN: every comparison with NaN
            // is false, so this form refuses it, while "*p < 0 || *p > max" would let it through.
            if (!p || !(*p >= 0 && *p <= max_fail_above_percent)) {
                return Refusal("--fail-above takes a percentage from 0 to " + std::to_string(static_cast<long long>(max_fail_above_percent)) +
                               ", not '" + o.value + "'");
            }
            s.fail_above = *p;
            return Refused{};
        }
        case swapped_id: {
            const auto p = parse_decimal(o.value);
            // The same negated form as for --fail-above, so "nan" is refused along with numbers
            // outside 0 to 100. Fractions such as 0.5 are taken.
            if (!p || !(*p >= 0 && *p <= 100)) {
                return Refusal("--swapped takes a percentage from 0 to 100, not '" + o.value + "'");
            }
            s.shape_params.swapped_percent = *p;
            return Refused{};
        }
        default: return std::nullopt;
    }
}

// The options that choose one of a list: kernels, the statistic, sizes and
// the shape of --sizes.
[[nodiscard]] std::optional<Refused> apply_choice(const command_line::ParsedOption& o, CommandOptions& s) {
    switch (o.id) {
        case kernel_id: {
            const auto kernels = parse_kernel_list(o.value);
            if (!kernels) {
                return Refusal("--kernel takes " + supported_kernel_names() +
                               " (the kernels this CPU runs), separated by commas, or all; not '" + o.value + "'");
            }
            s.request.kernels = *kernels;
            // Records that the kernels were chosen on the command line, which the list alone does
            // not show.
            s.kernels_given = true;
            return Refused{};
        }
        case type_id: {
            const auto type = value_type_named(o.value);
            if (!type) return Refusal("--type takes int32, int64, uint64, float32 or float64, not '" + o.value + "'");
            s.value_type = type;
            return Refused{};
        }
        case delimiter_id: {
            const std::string& d = o.value;
            // The names are tried before the single character rule, so "tab" and a real tab
            // character give the same delimiter. An empty value has size 0 and falls through to
            // the refusal, as does a character that takes several bytes, since the size counts
            // bytes. A double quote, a newline and a carriage return are single characters but are
            // refused too.
            if (d == "comma" || d == ",") {
                s.delimiter = ',';
            } else if (d == "tab" || d == "\t") {
                s.delimiter = '\t';
            } else if (d == "semicolon" || d == ";") {
                s.delimiter = ';';
            } else if (d.size() == 1 && d != "\"" && d != "\n" && d != "\r") {
                s.delimiter = d[0];
            } else {
                return Refusal("--delimiter takes comma, tab, semicolon or one character, not '" + d + "'");
            }
            return Refused{};
        }
        case statistic_id: {
            const auto statistic = statistic_named(o.value);
            if (!statistic) return Refusal("--statistic takes median or min, not '" + o.value + "'");
            s.request.statistic = *statistic;
            return Refused{};
        }
        case sizes_id:
            // Assigned before it is tested, so a malformed value leaves sizes empty and is then
            // refused. The last of several --sizes is the one that stays.
            s.sizes = parse_size_range(o.value);
            if (!s.sizes) {
                return Refusal("--sizes takes FROM:TO[:D] with 1 <= FROM <= TO <= " + std::to_string(max_generated_n) +
                               " and 1 <= D <= 100, not '" + o.value + "'");
            }
            return Refused{};
        case shape_id: {
            const auto shape = shape_named(o.value);
            if (!shape) {
                return Refusal("--shape takes random, ascending, descending, few-distinct, nearly-sorted, organ-pipe "
                               "or sawtooth, not '" + o.value + "'");
            }
            s.shape = shape;
            return Refused{};
        }
        default: return std::nullopt;
    }
}

// One of the --SHAPE N options.
[[nodiscard]] Refused apply_generator(const command_line::ParsedOption& o, CommandOptions& s) {
    // generated_n doubles as the mark that a generated set was already asked for, so a second such
    // option is refused even if it names the same shape. This works because N is at least 1, which
    // leaves 0 to mean none.
    if (s.generated_n != 0) return Refusal("only one generated set at a time");
    // Undoes the numbering of make_options: the option whose id is shape_option_id + 2 picks
    // all_shapes[2].
    s.shape = all_shapes[o.id - shape_option_id];
    const auto n = parse_whole(o.value);
    if (!n || *n < 1 || *n > max_generated_n) {
        return Refusal("--" + o.name + " takes N from 1 to " + std::to_string(max_generated_n) + ", not '" +
                       o.value + "'");
    }
    s.generated_n = *n;
    return std::nullopt;
}

// Applies one option to s, or refuses it. Each group of options above
// gives nullopt for an option that is none of its own.
[[nodiscard]] Refused apply(const command_line::ParsedOption& o, CommandOptions& s) {
    // --k is dealt with first because apply_k wants the bare value, and its signature differs from
    // that of the groups below.
    if (o.id == k_id) return apply_k(o.value, s);
    for (const auto& group : {apply_output, apply_number, apply_choice}) {
        // The first group with an engaged answer ends the search, whether it took the option or
        // refused it. What is returned is the inner optional: empty when taken, a Refusal
        // otherwise.
        if (std::optional<Refused> mine = group(o, s)) return std::move(*mine);
    }
    // Whatever no group claimed is treated as a --SHAPE N option and its id becomes an index into
    // all_shapes. An option in the table without a case in a group would end up here with an id
    // below shape_option_id, and so with an index out of range.
    return apply_generator(o, s);
}

// The checks across options, given the names of the options given.
[[nodiscard]] Refused check_together(const CommandOptions& s, const std::vector<std::string>& given, std::size_t operands) {
    // The checks run in order and the first conflict found is the one reported, so several later
    // checks can count on what the earlier ones have excluded.
    const bool have_generator = s.generated_n != 0;
    // Looks at what was typed rather than at the settings. A setting with a default cannot show
    // whether its option was given: "--seed 1" would look the same as no --seed at all.
    const auto has = [&](const char* name) { return std::find(given.begin(), given.end(), name) != given.end(); };
    // The shape the data will have. --sizes without --shape means random, but parse_command_line
    // fills that in only after these checks, so the default is worked out here as well.
    const std::optional<Shape> shape = s.sizes && !s.shape ? Shape::random : s.shape;
    if (operands > 1) return std::nullopt;  // Reported with the operand.
    if (s.sizes && have_generator) return Refusal("--sizes takes its data from --shape, not from a generated set");
    if (has("shape") && !s.sizes) return Refusal("--shape goes with --sizes");
    if (operands == 1 && (s.shape || s.sizes)) return Refusal("FILE cannot be given with generated data");
    if (!s.values_file.empty()) {
        if (operands == 1) return Refusal("--values reads the set from its own file, so it goes without FILE");
        if (s.shape || s.sizes) return Refusal("--values cannot be given with generated data");
    }
    for (const char* option : {"type", "column", "delimiter", "lenient", "skip-nan"}) {
        if (has(option) && s.values_file.empty()) return Refusal(std::string("--") + option + " reads --values's file, so it goes with --values");
    }
    if (has("delimiter") && s.values_column.empty()) return Refusal("--delimiter splits the columns of --column's file, so it goes with --column");
    // An option for a shape other than the one asked for would be ignored.
    struct Needs {
        const char* option;
        Shape shape;
    };
    for (const Needs n : {Needs{"distinct", Shape::few_distinct}, Needs{"swapped", Shape::nearly_sorted},
                          Needs{"run-length", Shape::sawtooth}}) {
        // shape may be empty, and an empty optional differs from every value, so --distinct with
        // no shape at all is refused like --distinct with the wrong one. With "--sizes 10:1000
        // --distinct 4" the shape is random, so that is refused too.
        if (has(n.option) && shape != n.shape) {
            return Refusal(std::string("--") + n.option + " goes with --" + shape_name(n.shape) + " (or --shape " +
                   shape_name(n.shape) + ")");
        }
    }
    // An empty shape equals none of these, so drawn is false for FILE and for --values, and --seed
    // is refused with them.
    const bool drawn = shape == Shape::random || shape == Shape::few_distinct || shape == Shape::nearly_sorted;
    if (has("seed") && !drawn) return Refusal("--seed goes with --random, --few-distinct or --nearly-sorted (or their --shape)");
    // Names the option to blame in the messages below. sizes comes first because --shape may be
    // set along with it, and then --sizes is the better name. The fallback "values" is used only
    // when not_a_file holds without a shape or sizes, which leaves --values as the source.
    const std::string other_data = s.sizes ? "sizes" : s.shape ? shape_name(*s.shape) : "values";
    const bool not_a_file = s.shape || s.sizes || !s.values_file.empty();
    if (s.request.ks.own && not_a_file) return Refusal("--k own takes each set's k from FILE, so it goes without --" + other_data);
    if (s.only_set != 0 && not_a_file) return Refusal("--set N picks a set of FILE, so it goes without --" + other_data);
    if (has("shuffles") && s.sizes) return Refusal("--shuffles goes with the sweep of a set, so it goes without --sizes");
    if (has("stable") && (!s.tree_file.empty() || s.sizes)) {
        return Refusal("--stable goes with a sweep, --counts, --levels and --steps, so it goes without --tree and --sizes");
    }
    if (has("reference") && (s.sizes || s.counts || s.levels || s.steps || !s.tree_file.empty() || s.request.ks.own)) {
        return Refusal("--reference compares the fastest k of a timed sweep of k with it, so it goes without --sizes, "
                       "--counts, --levels, --tree, --steps and --k own");
    }
    // Applies only when --trials was typed. "--trials 5 --repeat 4" is refused, while a small
    // --repeat alone is not turned down for being below the default number of trials, which the
    // user did not choose.
    if (s.request.trials > s.request.repeat && has("trials")) {
        return Refusal("--trials " + std::to_string(s.request.trials) + " takes at least as many samples: --repeat " +
               std::to_string(s.request.trials) + " or more");
    }
    if (s.svg_file == "-" && s.csv) return Refusal("--svg - and --csv both write to standard output");
    if (s.json_file == "-" && (s.csv || s.svg_file == "-")) {
        return Refusal(std::string("--json - and --") + (s.csv ? "csv" : "svg -") + " both write to standard output");
    }
    if (s.compare_anyway && s.compare_file.empty()) return Refusal("--compare-anyway goes with --compare");
    if (s.fail_above && s.compare_file.empty()) return Refusal("--fail-above goes with --compare");
    // A single value is stored as a range with equal ends, so "--k 7" and "--k 7:7" both count as
    // one k. "--k 7,7" does not, because it makes two ranges.
    const bool one_k = s.request.ks.own || (s.request.ks.ranges.size() == 1 && s.request.ks.ranges[0].from == s.request.ks.ranges[0].to);
    for (const char* option : {"levels", "tree", "steps"}) {
        if (!has(option)) continue;
        if (!one_k) return Refusal(std::string("--") + option + " takes one k: --k K, or --k own");
        if (s.sizes) return Refusal(std::string("--") + option + " looks at one set, so it goes without --sizes");
        if (!s.svg_file.empty()) return Refusal(std::string("--") + option + " draws no sweep, so it goes without --svg");
        // --json passes when --steps is given, since the steps can be written as data. --compare
        // is refused for each of these options.
        if (!s.compare_file.empty() || (!s.json_file.empty() && !s.steps)) {
            return Refusal(std::string("--") + option + " times nothing, so it goes without --json and --compare");
        }
    }
    if (!s.html_file.empty() && !s.steps) return Refusal("--html goes with --steps");
    if (s.steps && (s.levels || !s.tree_file.empty())) return Refusal("--steps goes without --levels and --tree");
    if (s.steps && s.csv) return Refusal("--steps prints its lines, or writes them with --json, so it goes without --csv");
    // The JSON is the one output left to clash with the page here: --html needs --steps, and
    // --steps has already been refused together with --csv and --svg.
    if (s.html_file == "-" && s.json_file == "-") return Refusal("--html - and --json - both write to standard output");
    if (s.counts) {
        if (s.levels || !s.tree_file.empty() || s.steps) {
            return Refusal("--counts goes without --levels, --tree and --steps");
        }
        if (s.sizes) return Refusal("--counts counts the sets given, so it goes without --sizes");
        if (!s.svg_file.empty() || !s.json_file.empty() || !s.compare_file.empty()) {
            return Refusal("--counts times nothing, so it goes without --svg, --json and --compare");
        }
        // Judged by what was typed, because these settings have values even when their options are
        // absent. --jobs is not in the list, so it may be given with --counts.
        for (const char* option : {"kernel", "repeat", "trials", "statistic", "shuffles", "threads"}) {
            if (has(option)) return Refusal(std::string("--") + option + " goes with a timed sweep, not with --counts");
        }
    }
    return std::nullopt;
}

}  // namespace

namespace {
// The numbers of "A:B[:C]", C being `third` when left out; nullopt when
// malformed.
std::optional<std::array<long long, 3>> parse_triple(const std::string& text, long long third) {
    // third replaces only a field that is missing altogether. One that is present goes through
    // parse_whole, and if it is not a number the whole text is refused rather than given the
    // default.
    const std::optional<RangeFields> f = split_range(text);
    if (!f) return std::nullopt;
    const auto first = parse_whole(f->a);
    const auto second = parse_whole(f->b);
    const std::optional<long long> last = f->has_c ? parse_whole(f->c) : third;
    if (!first || !second || !last) return std::nullopt;
    return std::array<long long, 3>{*first, *second, *last};
}
}  // namespace

std::optional<KRange> parse_k_range(const std::string& text) {
    // A lone value becomes a range of one: "7" gives from 7, to 7 and step 1, which is what
    // check_together recognises as one k.
    if (text.find(':') == std::string::npos) {
        const auto k = parse_whole(text);
        if (!k || *k < 1 || *k > INT_MAX) return std::nullopt;
        return KRange{static_cast<int>(*k), static_cast<int>(*k), 1};
    }
    // FROM:TO:xF, a factor above 1 (at most max_k_factor).
    if (const std::optional<RangeFields> f = split_range(text); f && f->has_c && f->c.starts_with("x")) {
        // For "1:4096:x2" the fields are "1", "4096" and "x2", and substr(1) drops the x before
        // the factor is read. Once the third field starts with x the text is judged here alone:
        // "1:9:x" has an empty factor and is refused, not tried as a step.
        const auto from = parse_whole(f->a);
        const auto to = parse_whole(f->b);
        const auto factor = parse_decimal(f->c.substr(1));
        // The bounds are tested on the wide values, before the casts to int below. The negated
        // test of the factor also turns away NaN, and a factor of exactly 1 is refused because
        // multiplying by it would never move on from FROM.
        if (!from || !to || !factor || *from < 1 || *to < *from || *to > INT_MAX || !(*factor > 1 && *factor <= max_k_factor)) {
            return std::nullopt;
        }
        return KRange{static_cast<int>(*from), static_cast<int>(*to), 1, *factor};
    }
    // The default of 1 is the step, so "3:6" reads as 3, 6, 1.
    const auto v = parse_triple(text, 1);
    if (!v) return std::nullopt;
    const auto [from, to, step] = *v;
    // step is held to INT_MAX as well, because all three are narrowed to int on the next line.
    if (from < 1 || to < from || to > INT_MAX || step < 1 || step > INT_MAX) return std::nullopt;
    return KRange{static_cast<int>(from), static_cast<int>(to), static_cast<int>(step)};
}

std::optional<std::vector<KRange>> parse_k_list(const std::string& text) {
    std::vector<KRange> pieces;
    std::size_t from = 0;
    // Each turn takes the text up to the next comma, and the last turn takes the rest. After a
    // trailing comma from equals the length of the text, where substr still works and gives an
    // empty piece, which is parsed like any other.
    for (;;) {
        const std::size_t comma = text.find(',', from);
        const auto piece = parse_k_range(text.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
        if (!piece) return std::nullopt;
        // Pieces are kept in the order typed, and repeated or overlapping ones are not merged
        // here.
        pieces.push_back(*piece);
        if (comma == std::string::npos) return pieces;
        from = comma + 1;
    }
}

std::optional<std::vector<Kernel>> parse_kernel_list(const std::string& text) {
    // "all" counts only as the entire value; inside a list it is looked up as a kernel name like
    // the other pieces.
    if (text == "all") return supported_kernels();
    std::vector<Kernel> kernels;
    std::size_t from = 0;
    for (;;) {
        const std::size_t comma = text.find(',', from);
        const auto path = kernel_named(text.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
        // A known kernel that this CPU cannot run refuses the whole list, just as an unknown name
        // does, so none is dropped without notice.
        if (!path || !kernel_supported(*path)) return std::nullopt;
        // A repeated name keeps its first place, so "plain,literal,plain" gives plain, then
        // literal.
        if (std::find(kernels.begin(), kernels.end(), *path) == kernels.end()) kernels.push_back(*path);
        if (comma == std::string::npos) return kernels;
        from = comma + 1;
    }
}

std::optional<SizeRange> parse_size_range(const std::string& text) {
    // The 0 stands for a D left out. It lies outside the 1 to 100 allowed for a written D, so the
    // two cannot be confused in the result.
    const auto v = parse_triple(text, 0);
    if (!v) return std::nullopt;
    const auto [from, to, per_decade] = *v;
    // Two colons are present exactly when the first and the last stand at different places.
    // Without this, a typed "10:1000:0" would look the same as "10:1000"; with it, the typed 0 is
    // refused.
    const bool has_steps = text.find(':') != text.rfind(':');
    if (from < 1 || to < from || to > max_generated_n) return std::nullopt;
    if (has_steps && (per_decade < 1 || per_decade > 100)) return std::nullopt;
    return SizeRange{from, to, static_cast<int>(per_decade)};
}

ParsedCommandLine parse_command_line(const std::vector<std::string>& args) {
    // Static, so the table is built on the first call and shared by later ones.
    static const std::vector<command_line::Option> options = make_options();
    ParsedCommandLine result{command_line::parse(program, options, args), {}};
    // A reference to the base part of result, not a copy. Once fail has run, parsed shows the
    // usage error and the option being looped over is gone, so each call of fail is followed at
    // once by a return.
    const command_line::Parsed& parsed = result;
    // Anything but a run, such as a usage error found by the generic parser, is handed back as it
    // is, with the command options still at their defaults.
    if (parsed.action != ParsedCommandLine::Action::run) return result;
    auto fail = [&result](std::string message) {
        // The cast makes the assignment replace only the generic parser's part of result.
        // command_options keeps whatever was applied before the refusal, so a caller should look
        // at action before using it.
        static_cast<command_line::Parsed&>(result) = command_line::usage_error(std::move(message));
        return result;
    };
    std::vector<std::string> given;
    for (const command_line::ParsedOption& o : parsed.options) {
        if (Refused refused = apply(o, result.command_options)) return fail(std::move(refused->why));
        // Names are collected only for options that were taken, and check_together gets them all
        // at once, so the order of options on the command line does not affect the rules between
        // them.
        given.push_back(o.name);
    }
    if (parsed.operands.size() > 1) return fail("unexpected operand '" + parsed.operands[1] + "'");
    if (Refused refused = check_together(result.command_options, given, parsed.operands.size())) {
        return fail(std::move(refused->why));
    }
    // Done after the checks, so that they still see whether a shape was asked for. From here on,
    // settings with sizes also have a shape.
    if (result.command_options.sizes && !result.command_options.shape) result.command_options.shape = Shape::random;
    // With no operand, file keeps the value CommandOptions starts with.
    if (!parsed.operands.empty()) result.command_options.file = parsed.operands[0];
    return result;
}

// program has internal linkage, so code outside this source reaches it through this function.
const command_line::Program& ksweep_program() { return program; }

}  // namespace setsort

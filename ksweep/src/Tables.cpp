/*
 * Turns finished sweeps, size sweeps, exact counts and the work per split level into CSV rows or
 * aligned text, leaving the results themselves unchanged. CSV headers come from the lists in
 * columns, but the cells are streamed here by hand, so the order in each writer has to follow its
 * list. Text rows are formatted in fixed buffers with widths that repeat those of the heading
 * strings, so a width changed in one place must change in the other. The writers for counts and
 * levels choose between CSV and text by the options, while a sweep has a separate function for
 * each form.
 */
#include "Tables.h"

#include "RunFiles.h"

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "setsort/analysis/Columns.h"
#include "setsort/analysis/Duration.h"
#include "setsort/analysis/SweepText.h"
#include "setsort/runs/RunText.h"

namespace setsort::ksweep_text {

namespace {

// A decimal with ten significant digits, as the CSV gives expectations;
// an empty cell for none (no null was taken).
std::string decimal(double v) {
    // Catches infinities as well as NaN, so neither word ever reaches a CSV cell.
    if (!std::isfinite(v)) return "";
    char text[32];
    // The g format drops trailing zeros, so 1234.50 is written as 1234.5. Ten digits with a sign,
    // a point and an exponent stay well within 32 characters.
    std::snprintf(text, sizeof text, "%.10g", v);
    return text;
}

// Halves round away from zero, so 1234.5 ns becomes 1235. The time has to be finite, since llround
// has no defined result for NaN or infinity.
long long whole_ns(double ns) { return std::llround(ns); }

// Within this namespace the name hides setsort::kernel_name from ordinary lookup; kernels_text
// qualifies its call to reach the one that takes a Kernel.
std::string kernel_name(const KernelTimes& kt) { return timed_name(kt); }

// True when this process may run on one CPU only.
bool pinned_to_a_core() {
    cpu_set_t cpus;
    // Process 0 means the caller itself. If the query fails, the answer is false, so the advice to
    // pin is still given.
    return ::sched_getaffinity(0, sizeof cpus, &cpus) == 0 && CPU_COUNT(&cpus) == 1;
}

// The "as fast" column of one row: "fastest" for the fastest group's ks,
// "yes" for the others of the band.
const char* as_fast_mark(const SetSweep& sweep, const KernelTimes& kt, std::size_t at) {
    // Compares groups and not positions, because the ks of one group run the same sort on pooled
    // samples. If k = 30 and k = 40 both have group 25 and 30 is the fastest, both rows say
    // "fastest".
    if (sweep.points[at].group == sweep.points[kt.fastest].group) return "fastest";
    return kt.as_fast[at] ? "yes" : "";
}

}  // namespace

SweepAdvice advice_of(const CommandOptions& o, bool pinned) {
    // An empty string leaves that piece of advice out. Widening --k has no condition, and a repeat
    // count equal to the default still gets the advice to take more samples.
    return {"widen --k", o.request.statistic == Statistic::min ? "" : "rank by --statistic min",
            o.request.repeat > default_repeat ? "" : "take more samples (--repeat)",
            pinned ? "" : "pin to a core (taskset -c 1)"};
}

std::string csv_header() { return columns::header(columns::sweep); }

std::string size_csv_header() { return columns::header(columns::sizes); }

// "kernel avx512" or "kernels avx512, plain, literal".
std::string kernels_text(const std::vector<Kernel>& kernels) {
    std::string text = kernels.size() == 1 ? "kernel " : "kernels ";
    // The separator goes before each name but the first, so a single kernel gets no comma.
    for (std::size_t i = 0; i < kernels.size(); ++i) text += (i ? ", " : "") + std::string(setsort::kernel_name(kernels[i]));
    return text;
}

// A file as the messages name it: standard input for "-".
std::string file_text(const std::string& file) { return file == "-" ? "standard input" : file; }

// What the data are: "random, seed 1", "ascending", "set 2 of sets.txt",
// "the values of col.txt".
std::string data_text(const CommandOptions& o, int set) { return setsort::data_text(ksweep_runs::data_of(o), set); }

std::string set_header(const SetSweep& sweep, const CommandOptions& o) {
    return sweep_heading(sweep, ksweep_runs::data_of(o));
}

// A point's bounds as CSV cells: best and worst merge comparisons, best and
// worst insertion shifts.
std::string bounds_csv(const CountBounds& b) {
    // Four cells with no comma at either end, so the callers add their own. What the bounds are
    // exact for is not among them: the sweep rows put the group's two cells in between, the counts
    // rows do not.
    return std::to_string(b.best_merge_comparisons) + ',' + std::to_string(b.worst_merge_comparisons) + ',' +
           std::to_string(b.best_insertion_shifts) + ',' + std::to_string(b.worst_insertion_shifts);
}

void write_csv_rows(const SetSweep& sweep, std::ostream& out) {
    // The lists in kt run parallel to sweep.points, so the same position picks the k and its
    // timings. With 10 ks and 2 kernels this writes 20 rows, and the counts of a k are repeated in
    // both of its rows.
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
            // z and p stay empty when the deviation is undefined, but their commas are still
            // written, or every later cell would shift to the left.
            if (p.deviation.defined) out << decimal(p.z_total());
            out << ',';
            if (p.deviation.defined) out << decimal(p.deviation.p);
            // least_work and fewest_comparisons are positions in points, so they name the best
            // among the ks swept, while every_k holds the best over all ks. If 8, 16 and 32 were
            // swept, the first could be 16 and the second 12. These cells describe the whole set
            // and are the same in each of its rows.
            out << ',' << (sweep.distinct ? "exact" : "shuffles") << ',' << sweep.shuffles << ','
                << statistic_name(kt.statistic) << ',' << decimal(kt.fastest_share[at]) << ','
                << (kt.unsteady[at] ? 1 : 0) << ',' << p.insertion_comparisons << ',' << p.key_comparisons() << ','
                << decimal(p.expected_insertion_comparisons) << ',' << decimal(p.expected_key_comparisons()) << ','
                << decimal(p.sd_insertion_comparisons) << ',' << decimal(p.sd_key_comparisons) << ','
                << kt.trial_fastest.size() << ',' << trials_won(sweep.points, kt, at) << ',' << edge_name(kt.fastest_edge)
                << ',' << edge_name(kt.band_edge) << ',' << fit_status_name(kt.fit.status) << ','
                << sweep.points[sweep.least_work].k << ',' << sweep.every_k.least_work_k << ','
                << sweep.points[sweep.fewest_comparisons].k << ',' << sweep.every_k.fewest_comparisons_k << ','
                << bounds_csv(p.bounds) << ',' << p.group << ',' << p.group_last_k << ','
                << bounds_of_name(p.bounds.of) << '\n';
        }
    }
}

void write_table(const SetSweep& sweep, const CommandOptions& o, std::ostream& out) {
    char cell[200];
    // The quartile column appears only for a single kernel. The heading and the rows both test
    // this flag, so they stay in step.
    const bool one = sweep.kernels.size() == 1;
    out << set_header(sweep, o) << '\n';
    out << "         k     group  merge comparisons  insertion shifts         total  expected total  key comparisons";
    for (const KernelTimes& kt : sweep.kernels) {
        // Uses the same widths as the row cells below, so headings and times line up while the
        // name with " median" fits in 14 characters, as "avx512 median" does with 13.
        std::snprintf(cell, sizeof cell, "  %14s  %-7s", (kernel_name(kt) + " median").c_str(), "as fast");
        out << cell;
        if (one) out << "  interquartile range";
    }
    out << '\n';
    for (std::size_t at = 0; at < sweep.points.size(); ++at) {
        const SweepPoint& p = sweep.points[at];
        const double expected = p.expected_total();
        // The dash remains only if the finite test below does not overwrite it.
        char expected_cell[32] = "-";  // No null was taken.
        if (std::isfinite(expected)) std::snprintf(expected_cell, sizeof expected_cell, "%.1f", expected);
        // The widths add up to 104 characters with the gaps, the same as the fixed part of the
        // heading above.
        std::snprintf(cell, sizeof cell, "%10d  %8lld  %17lld  %16lld  %12lld  %14s  %15lld", p.k, p.group,
                      static_cast<long long>(p.merge_comparisons), static_cast<long long>(p.insertion_shifts),
                      static_cast<long long>(p.total()), expected_cell, static_cast<long long>(p.key_comparisons()));
        // The line grows in a string because each kernel adds cells, so its length has no fixed
        // limit; cell only ever holds one part.
        std::string line = cell;
        for (const KernelTimes& kt : sweep.kernels) {
            std::snprintf(cell, sizeof cell, "  %14s  %-7s", format_duration(kt.ns[at].median).c_str(),
                          as_fast_mark(sweep, kt, at));
            line += cell;
            if (one) line += "  " + format_duration(kt.ns[at].q1) + " - " + format_duration(kt.ns[at].q3);
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        // By now the padding of the last column is trimmed, which matters most when the "as fast"
        // mark is empty.
        out << line << '\n';
    }
    out << "(group: the longest range that k makes a leaf; the ks of one group run the same sort, and their\n"
           "samples are pooled)\n";
    if (sweep.walk.walked) out << walk_text(sweep) << '\n';
    // Whether the process is pinned is asked when the table is written, and only affects the
    // advice in the summary.
    out << answers_text(sweep, advice_of(o, pinned_to_a_core())) << '\n';
}

void write_size_row(const SizePoint& s, bool csv, std::ostream& out) {
    if (csv) {
        // The band is the one cell in quotes, so that a comma inside its text does not split it
        // into two cells.
        out << s.n << ',' << s.least_work_k << ',' << s.least_work_total << ',' << s.fastest_k << ','
            << whole_ns(s.fastest_ns) << ',' << s.band_from << ',' << s.band_to << ",\"" << s.band << "\","
            << kernel_name(s.kernel) << ',' << edge_name(s.fastest_edge) << ',' << s.least_work_k_every << ','
            << s.fewest_comparisons_k << ',' << s.break_even_k << ',' << (s.break_even_beyond ? 1 : 0) << '\n';
        return;
    }
    char line[240];
    // "1580+": the break-even may lie beyond the ks timed; "-": k = 1 was not timed.
    const std::string even = s.break_even_k == 0 ? "-" : std::to_string(s.break_even_k) + (s.break_even_beyond ? "+" : "");
    // The heading these widths must match is written by SweepSession::sweep_each_size. The edge
    // note is added when the fastest k is the first or last one timed, since a faster k could then
    // lie outside the range.
    std::snprintf(line, sizeof line, "%12lld  %-8s  %12d  %9d  %12s  %10s   k %s%s\n", s.n, kernel_name(s.kernel),
                  s.least_work_k, s.fastest_k, format_duration(s.fastest_ns).c_str(), even.c_str(), s.band.c_str(),
                  s.fastest_edge == Edge::inside ? "" : s.fastest_edge == Edge::first ? " (at the first k: widen --k)"
                                                                                      : " (at the last k: widen --k)");
    out << line;
}

void write_warnings(const SetSweep& sweep, const CommandOptions& o, std::ostream& err) {
    for (const KernelTimes& kt : sweep.kernels) {
        const std::string start = "ksweep: warning: set " + std::to_string(sweep.set) + ", " + kernel_name(kt) + ": ";
        // Either text may be empty, which means there is nothing to warn about, so a kernel writes
        // no line, one or two. Each line starts with the set and kernel, so it can be read on its
        // own.
        if (const std::string text = unsteady_text(sweep, kt, advice_of(o, pinned_to_a_core())); !text.empty()) err << start << text << '\n';
        if (const std::string text = disagreement_text(sweep, kt); !text.empty()) err << start << text << '\n';
    }
}

std::string levels_csv_header() { return columns::header(columns::levels); }

std::string counts_csv_header() { return columns::header(columns::counts); }

// What the best and worst totals of a set's counts are, by what they are
// exact for.
std::string bounds_note(const ExactCounts& counts) {
    const std::string n = std::to_string(counts.n);
    const std::string start = "(best and worst total: the fewest and the most merge comparisons and shifts any order of ";
    // The first k speaks for the whole set, so the counts at every k must share one kind of
    // bounds. With no ks at all, the wording for distinct values is used.
    const BoundsOf of = counts.at.empty() ? BoundsOf::distinct : counts.at.front().bounds.of;
    if (of == BoundsOf::these_values) return start + "these " + n + " values gives at k, found by counting every order of them)";
    const std::string rule = " values gives at k: each leaf in order or reversed, each merge's shorter run all below the other or "
                             "the two interleaved to the end";
    if (of == BoundsOf::distinct) return start + n + rule + ")";
    // For repeated values the bounds are those of n distinct ones, so the note presents them as
    // limits that might not be reached.
    return start + n + " distinct" + rule + "; these values repeat, so no order of them need reach it, and they have too "
           "many orders to count)";
}

void write_counts(int set, const ExactCounts& counts, const CommandOptions& o, std::ostream& out) {
    const BestOverEveryK& best = counts.best;
    if (o.csv) {
        // No header is written here, so the rows of several sets can follow a single
        // counts_csv_header. The best ks belong to the whole set and are repeated in each row.
        for (const CountsAtK& c : counts.at) {
            const KeyCounts& k = c.counts;
            out << set << ',' << counts.n << ',' << c.k << ',' << c.group << ',' << k.merge_comparisons << ','
                << k.insertion_shifts << ',' << k.total() << ',' << k.insertion_comparisons << ','
                << k.key_comparisons() << ',' << best.least_work_k << ',' << best.fewest_comparisons_k << ','
                << bounds_csv(c.bounds) << ',' << bounds_of_name(c.bounds.of) << '\n';
        }
        return;
    }
    // Nine columns and their gaps take 159 characters. Even with each number at the full length of
    // its type, a row with its newline and terminator takes 189, so 200 is enough.
    char line[200];
    out << "Set " << set << ": n = " << counts.n << " (" << data_text(o, set) << "); exact counts, untimed\n";
    // Wide enough for the counts of the largest set a sweep takes.
    std::snprintf(line, sizeof line, "%10s  %10s  %17s  %17s  %17s  %21s  %17s  %17s  %17s\n", "k", "group",
                  "merge comparisons", "insertion shifts", "total", "insertion comparisons", "key comparisons",
                  "best total", "worst total");
    out << line;
    for (const CountsAtK& c : counts.at) {
        const KeyCounts& k = c.counts;
        std::snprintf(line, sizeof line, "%10d  %10lld  %17lld  %17lld  %17lld  %21lld  %17lld  %17lld  %17lld\n", c.k,
                      c.group, static_cast<long long>(k.merge_comparisons), static_cast<long long>(k.insertion_shifts),
                      static_cast<long long>(k.total()), static_cast<long long>(k.insertion_comparisons),
                      static_cast<long long>(k.key_comparisons()), static_cast<long long>(c.bounds.best_total()),
                      static_cast<long long>(c.bounds.worst_total()));
        out << line;
    }
    out << bounds_note(counts) << '\n';
    // These cover every k and not just the rows above, so the k named may have no row in the
    // table. The blank line at the end separates one set from the next.
    out << "least work over every k: k = " << best.least_work_k << " (" << best.least_work << ")\n"
        << "fewest key comparisons over every k: k = " << best.fewest_comparisons_k << " ("
        << best.fewest_comparisons << ")\n\n";
}

void write_levels(int set, int n, int k, const std::vector<LevelCounts>& levels, const CommandOptions& o,
                  std::ostream& out) {
    if (o.csv) {
        // The CSV gives only the depths, without a total row, so a reader can sum a column without
        // counting the work twice.
        for (const LevelCounts& l : levels) {
            out << set << ',' << k << ',' << l.depth << ',' << l.ranges << ',' << l.min_length << ',' << l.max_length
                << ',' << l.leaves << ',' << l.merge_comparisons << ',' << l.insertion_shifts << ','
                << l.insertion_comparisons << '\n';
        }
        return;
    }
    char line[200];
    out << "Set " << set << ": n = " << n << " (" << data_text(o, set) << "); k = " << k << '\n'
        << "  depth    ranges    lengths    leaves  merge comparisons  insertion shifts  insertion comparisons\n";
    // The sums below start from a default LevelCounts, so its fields must begin at zero.
    LevelCounts total;
    for (const LevelCounts& l : levels) {
        // A depth whose ranges are all equally long shows one number, such as 100; one with ranges
        // of 12 and 13 shows "12-13".
        const std::string lengths = l.min_length == l.max_length ? std::to_string(l.min_length)
                                                                 : std::to_string(l.min_length) + "-" + std::to_string(l.max_length);
        std::snprintf(line, sizeof line, "  %5d  %8lld  %9s  %8lld  %17lld  %16lld  %21lld\n", l.depth, l.ranges,
                      lengths.c_str(), l.leaves, static_cast<long long>(l.merge_comparisons),
                      static_cast<long long>(l.insertion_shifts), static_cast<long long>(l.insertion_comparisons));
        out << line;
        // Ranges are counted at each depth they occur, so a set split once into two leaves totals
        // 1 + 2 = 3 ranges but 2 leaves. Depth and lengths have no meaningful sum and are left
        // alone.
        total.ranges += l.ranges;
        total.leaves += l.leaves;
        total.merge_comparisons += l.merge_comparisons;
        total.insertion_shifts += l.insertion_shifts;
        total.insertion_comparisons += l.insertion_comparisons;
    }
    // The word total fills the depth column, and the empty string keeps the lengths column blank,
    // so the sums stand under their own columns.
    std::snprintf(line, sizeof line, "  total  %8lld  %9s  %8lld  %17lld  %16lld  %21lld\n\n", total.ranges, "",
                  total.leaves, static_cast<long long>(total.merge_comparisons),
                  static_cast<long long>(total.insertion_shifts), static_cast<long long>(total.insertion_comparisons));
    out << line;
}

}  // namespace setsort::ksweep_text

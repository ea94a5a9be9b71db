// The chart of a k sweep: per set, the work panel and the time panel.
#include <cctype>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "SvgKit.h"
#include "setsort/charts/SvgText.h"
#include "setsort/charts/Charts.h"
#include "setsort/analysis/Duration.h"
#include "setsort/analysis/SweepText.h"

namespace setsort {

namespace {

// What kt timed, as an element's id may hold it: "avx2", "generic_int64_".
std::string id_name(const KernelTimes& kt) {
    std::string id = timed_name(kt);
    for (char& c : id) c = std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
    return id;
}

using namespace chart_kit;

// Kernels whose medians differ more than this factor share a log time axis.
constexpr double log_time_span = 10;
// Room above the highest median on a linear time axis.
constexpr double time_headroom = 1.15;

// The chart's page and the heights of its frames.
struct Layout {
    Page page;
    double work_frame;
    double z_frame;
    double time_frame;
};
// One kernel: the work, z and time panels stacked on a page of 900.
constexpr Layout one_kernel_layout{{900}, 230, 120, 170};
// Several kernels: their times in one panel, on one time scale, and a page
// wide enough for a legend row and a line of text per kernel, so that a set
// of the four kernels fits a window of 1400 x 1000 (the browser's test of
// the charts, tests/chart_in_browser_test.sh).
constexpr Layout kernels_layout{{1400}, 160, 80, 190};

const Layout& layout_of(const SetSweep& sweep) {
    return sweep.kernels.size() > 1 ? kernels_layout : one_kernel_layout;
}

Scale k_scale(const SetSweep& sweep) {
    const double first = sweep.points.front().k;
    const double last = sweep.points.back().k;
    return Scale(first, last, frame_left, layout_of(sweep).page.frame_right(), last / first > log_scale_span);
}

// The last k that point at stands for on a curve: its group's last k, up
// to the k before the next point (the point's own k when it is the last, or
// when the next point is the next k).
int span_end(const std::vector<SweepPoint>& points, std::size_t at) {
    const long long next = at + 1 < points.size() ? points[at + 1].k - 1LL : points[at].k;
    return static_cast<int>(std::max<long long>(points[at].k, std::min(points[at].group_last_k, next)));
}

// The vertices of a curve over points, as (k, index of the point whose
// value it takes), in the order of the points: a point whose group's ks run
// on past it before the next point (a walk times one k per group) holds its
// value to its span's end, so the curve steps where the counts and times
// do; a sweep of every k draws as a point per k.
std::vector<std::pair<int, std::size_t>> curve_vertices(const std::vector<SweepPoint>& points) {
    std::vector<std::pair<int, std::size_t>> out;
    for (std::size_t at = 0; at < points.size(); ++at) {
        out.emplace_back(points[at].k, at);
        if (const int end = span_end(points, at); end > points[at].k) out.emplace_back(end, at);
    }
    return out;
}

// The legend of the work panel. The dashed expectations and their bands
// are drawn in each count's colour, so their samples show all three.
// Whether the sweep took a null, so that there are expectations to draw
// (a sweep asked for no shuffles of repeated values has none).
bool has_expectations(const SetSweep& sweep) {
    return std::all_of(sweep.points.begin(), sweep.points.end(),
                       [](const SweepPoint& p) { return std::isfinite(p.expected_total() + p.sd_total()); });
}

// Past this many times the largest count drawn, the expectations go off
// the work panel's scale (clipped at its top, their reach said in the
// legend): beneath them the counts would lie flat on zero, as a nearly
// sorted set's do, a thousandth of a random order's.
constexpr double off_scale_factor = 4;

// The largest count the work panel draws, and the largest expectation's
// upper 2 sd (0 without a null).
double largest_count(const SetSweep& sweep) {
    double most = 1;
    for (const SweepPoint& p : sweep.points) {
        most = std::max({most, static_cast<double>(p.total()), static_cast<double>(p.key_comparisons())});
    }
    return most;
}
double largest_expectation(const SetSweep& sweep) {
    if (!has_expectations(sweep)) return 0;
    double most = 0;
    for (const SweepPoint& p : sweep.points) most = std::max(most, p.expected_total() + 2 * p.sd_total());
    return most;
}

// The expectations dwarf the counts (off_scale_factor): the scale is the counts'.
bool expectations_off_scale(const SetSweep& sweep) {
    return largest_expectation(sweep) > off_scale_factor * largest_count(sweep);
}

// The top of the work panel's count axis: above every count and every
// expectation's upper 2 sd, unless those go off the scale.
double count_top_of(const SetSweep& sweep) {
    double max_count = largest_count(sweep);
    if (!expectations_off_scale(sweep)) max_count = std::max(max_count, largest_expectation(sweep));
    const double step = nice_step(max_count, 1);  // Counts are whole: ticks are too.
    return std::ceil(max_count / step) * step;
}

// Thinner than this, in pixels, a band of 2 sd either side of an
// expectation cannot be seen under its line.
constexpr double min_visible_band = 1.5;

// True when the widest band of the null's spread is wide enough to see.
bool spread_visible(const SetSweep& sweep) {
    const double per_count = layout_of(sweep).work_frame / count_top_of(sweep);
    double widest = 0;
    for (const SweepPoint& p : sweep.points) {
        widest = std::max({widest, 4 * p.sd_total(), 4 * p.sd.merge_comparisons, 4 * p.sd.insertion_shifts});
    }
    return widest * per_count >= min_visible_band;
}

// The colour of the range of the total from the best to the worst case.
const char* const bounds_colour = "#7f7f7f";

// The legend of the bounds, by what they are exact for.
std::string bounds_legend(const SetSweep& sweep) {
    switch (sweep.points.front().bounds.of) {
        case BoundsOf::these_values: return "the total's best to worst case over every order of these values";
        case BoundsOf::distinct_only:
            return "the total's best to worst case over every order of " + std::to_string(sweep.n) +
                   " distinct values (these repeat: theirs is narrower)";
        case BoundsOf::distinct: break;
    }
    return "the total's best to worst case over every order";
}

std::vector<LegendEntry> work_legend(const SetSweep& sweep) {
    const std::vector<const char*> all{merge_colour, shifts_colour, total_colour};
    std::vector<LegendEntry> entries{line_entry({merge_colour}, "merge comparisons"),
                                     line_entry({shifts_colour}, "insertion shifts"), line_entry({total_colour}, "total"),
                                     line_entry({key_comparisons_colour}, "key comparisons")};
    if (has_expectations(sweep)) {
        entries.push_back(line_entry(all,
                                     expectations_off_scale(sweep)
                                         ? "expected for a random order of these values (above the scale, up to " +
                                               format_count(largest_expectation(sweep)) + ")"
                                         : std::string("expected for a random order of these values"),
                                     1.2, "5 4"));
        entries.push_back(box_entry(
            all, 0.15, spread_visible(sweep) ? "\u00b12 sd" : "\u00b12 sd (thinner than the lines here: see z below)"));
    }
    entries.push_back(box_entry({bounds_colour}, 0.08, bounds_legend(sweep)));
    return entries;
}

// Above the work frame: the legend's rows, then the least work.
double work_header_height(const SetSweep& sweep) {
    const int rows = legend(nullptr, layout_of(sweep).page, frame_left, 0, work_legend(sweep));
    return first_row + legend_row * (rows - 1) + text_row + header_gap;
}

// An invisible point that says its values when pointed at.
void hover_point(Svg& svg, double x, double y, const std::string& text) {
    svg.raw("<circle cx=\"" + num(x) + "\" cy=\"" + num(y) + "\" r=\"5\" fill=\"#000000\" fill-opacity=\"0\"><title>" +
            svg_text::escape(text) + "</title></circle>\n");
}

// What a point of the work panel says: "k = 4: 1445400 merge comparisons, ...".
std::string work_hover(const SweepPoint& p) {
    char text[400];
    if (!std::isfinite(p.expected_total() + p.sd_total())) {  // No null was taken.
        std::snprintf(text, sizeof text, "k = %d: %lld merge comparisons, %lld insertion shifts, total %lld, %lld key comparisons",
                      p.k, static_cast<long long>(p.merge_comparisons), static_cast<long long>(p.insertion_shifts),
                      static_cast<long long>(p.total()), static_cast<long long>(p.key_comparisons()));
        return text;
    }
    std::snprintf(text, sizeof text,
                  "k = %d: %lld merge comparisons, %lld insertion shifts, total %lld (expected %.1f, sd %.1f), "
                  "%lld key comparisons (expected %.1f)",
                  p.k, static_cast<long long>(p.merge_comparisons), static_cast<long long>(p.insertion_shifts),
                  static_cast<long long>(p.total()), p.expected_total(), p.sd_total(),
                  static_cast<long long>(p.key_comparisons()), p.expected_key_comparisons());
    return text;
}

// Behind the counts: the total's range from its best case to its worst
// over every order of the set's n values, clipped to the frame from y0 to
// y1 (the worst case reaches far above the counts).
void draw_bounds(Svg& svg, const SetSweep& sweep, const Scale& x, const Scale& y, double y0, double y1) {
    std::string outline;
    const auto vertices = curve_vertices(sweep.points);
    for (const auto& [k, at] : vertices) {
        outline += num(x(k)) + "," + num(std::max(y(static_cast<double>(sweep.points[at].bounds.worst_total())), y0)) + " ";
    }
    for (auto v = vertices.rbegin(); v != vertices.rend(); ++v) {
        outline += num(x(v->first)) + "," +
                   num(std::min(y(static_cast<double>(sweep.points[v->second].bounds.best_total())), y1)) + " ";
    }
    svg.raw(std::string("<polygon data-band=\"bounds_total\" fill=\"") + bounds_colour +
            "\" fill-opacity=\"0.08\" stroke=\"none\" points=\"" + outline + "\"/>\n");
}

// A line of the work panel through value(point) at each k.
template <class Value>
void draw_series(Svg& svg, const SetSweep& sweep, const Scale& x, const Scale& y, const char* id, const char* colour,
                 double width, const char* dash, Value value) {
    std::vector<std::pair<double, double>> xy;
    for (const auto& [k, at] : curve_vertices(sweep.points)) xy.emplace_back(x(k), y(value(sweep.points[at])));
    svg.raw(polyline(id, colour, width, dash, xy));
}

// The spread a random set shows: a band of two standard deviations on
// either side of mean(point), not below 0.
template <class Mean, class Sd>
void draw_spread(Svg& svg, const SetSweep& sweep, const Scale& x, const Scale& y, const char* id, const char* colour,
                 Mean mean, Sd sd) {
    std::string outline;
    const auto vertices = curve_vertices(sweep.points);
    for (const auto& [k, at] : vertices) {
        outline += num(x(k)) + "," + num(y(mean(sweep.points[at]) + 2 * sd(sweep.points[at]))) + " ";
    }
    for (auto v = vertices.rbegin(); v != vertices.rend(); ++v) {
        const SweepPoint& p = sweep.points[v->second];
        outline += num(x(v->first)) + "," + num(y(std::max(mean(p) - 2 * sd(p), 0.0))) + " ";
    }
    svg.raw(std::string("<polygon data-band=\"") + id + "\" fill=\"" + colour +
            "\" fill-opacity=\"0.15\" stroke=\"none\" points=\"" + outline + "\"/>\n");
}

// The null's expectation of each count, dashed, over its band of 2 sd.
void draw_expectations(Svg& svg, const SetSweep& sweep, const Scale& x, const Scale& y) {
    draw_spread(svg, sweep, x, y, "sd_merge_comparisons", merge_colour,
                [](const SweepPoint& p) { return p.expected.merge_comparisons; },
                [](const SweepPoint& p) { return p.sd.merge_comparisons; });
    draw_spread(svg, sweep, x, y, "sd_insertion_shifts", shifts_colour,
                [](const SweepPoint& p) { return p.expected.insertion_shifts; },
                [](const SweepPoint& p) { return p.sd.insertion_shifts; });
    draw_spread(svg, sweep, x, y, "sd_total", total_colour, [](const SweepPoint& p) { return p.expected_total(); },
                [](const SweepPoint& p) { return p.sd_total(); });
    draw_series(svg, sweep, x, y, "expected_merge_comparisons", merge_colour, 1.2, "5 4",
                [](const SweepPoint& p) { return p.expected.merge_comparisons; });
    draw_series(svg, sweep, x, y, "expected_insertion_shifts", shifts_colour, 1.2, "5 4",
                [](const SweepPoint& p) { return p.expected.insertion_shifts; });
    draw_series(svg, sweep, x, y, "expected_total", total_colour, 1.2, "5 4",
                [](const SweepPoint& p) { return p.expected_total(); });
}

// The work panel of one set, its top at top.
void work_panel(Svg& svg, const SetSweep& sweep, double top) {
    const double y0 = top + work_header_height(sweep);
    const double y1 = y0 + layout_of(sweep).work_frame;
    const Scale x = k_scale(sweep);
    const double count_top = count_top_of(sweep);
    const double step = nice_step(count_top, 1);
    const Scale y(0, count_top, y1, y0, false);
    const int rows = legend(&svg, svg.page(), frame_left, top + first_row, work_legend(sweep));
    const SweepPoint& least = sweep.points[sweep.least_work];
    const SweepPoint& fewest = sweep.points[sweep.fewest_comparisons];
    const double header_y = top + first_row + legend_row * (rows - 1) + text_row;
    svg.text(frame_left, header_y,
             "least work: k = " + std::to_string(least.k) + " (" + format_count(static_cast<double>(least.total())) + ")",
             "start", std::string(" fill=\"") + total_colour + "\" font-weight=\"bold\"");
    svg.text((frame_left + svg.page().frame_right()) / 2, header_y,
             "fewest key comparisons: k = " + std::to_string(fewest.k) + " (" +
                 format_count(static_cast<double>(fewest.key_comparisons())) + ")",
             "start", std::string(" fill=\"") + key_comparisons_colour + "\" font-weight=\"bold\"");
    svg.rect(frame_left, y0, svg.page().frame_right() - frame_left, y1 - y0, "fill=\"#ffffff\" stroke=\"#333333\"");
    left_axis(svg, count_top, step, y0, y1, "comparisons and shifts", [](double v) { return format_count(v); });
    draw_bounds(svg, sweep, x, y, y0, y1);
    if (has_expectations(sweep)) {  // Clipped to the frame, which they may pass (expectations_off_scale).
        const std::string clip = "work-frame-" + std::to_string(sweep.set);
        svg.raw("<clipPath id=\"" + clip + "\"><rect x=\"" + num(frame_left) + "\" y=\"" + num(y0) + "\" width=\"" +
                num(svg.page().frame_right() - frame_left) + "\" height=\"" + num(y1 - y0) + "\"/></clipPath>\n");
        svg.raw("<g clip-path=\"url(#" + clip + ")\">\n");
        draw_expectations(svg, sweep, x, y);
        svg.raw("</g>\n");
    }
    draw_series(svg, sweep, x, y, "merge_comparisons", merge_colour, 2, "",
                [](const SweepPoint& p) { return static_cast<double>(p.merge_comparisons); });
    draw_series(svg, sweep, x, y, "insertion_shifts", shifts_colour, 2, "",
                [](const SweepPoint& p) { return static_cast<double>(p.insertion_shifts); });
    draw_series(svg, sweep, x, y, "total", total_colour, 2, "", [](const SweepPoint& p) { return static_cast<double>(p.total()); });
    draw_series(svg, sweep, x, y, "key_comparisons", key_comparisons_colour, 2, "",
                [](const SweepPoint& p) { return static_cast<double>(p.key_comparisons()); });
    marker(svg, x(least.k), y(static_cast<double>(least.total())), y0, y1, total_colour);
    for (const SweepPoint& p : sweep.points) hover_point(svg, x(p.k), y(static_cast<double>(p.total())), work_hover(p));
    bottom_axis(svg, x, whole_ticks(sweep.points.front().k, sweep.points.back().k, x, 30), y1,
                std::string("k (ranges of at most k elements are insertion-sorted)") + (x.log() ? ", log scale" : ""));
}

// True when the panel shades each kernel's band of k as fast as its
// fastest across the frame: with one kernel; with several, the shadings
// would hide one another, and each band is only a bar along the top.
bool bands_shaded(const SetSweep& sweep) { return sweep.kernels.size() == 1; }

// The legend of one kernel in the time panel, every sample in its colour.
std::vector<LegendEntry> kernel_legend(const SetSweep& sweep, std::size_t index) {
    const KernelTimes& kt = sweep.kernels[index];
    const char* colour = kernel_colour(kt.kernel);
    std::vector<LegendEntry> entries{line_entry({colour}, timed_name(kt) + " " + statistic_name(kt.statistic))};
    if (kt.fit.fitted()) entries.push_back(line_entry({colour}, "fitted cost", 1.2, "6 3"));
    entries.push_back(box_entry({colour}, 0.18, "quartiles"));
    entries.push_back(bands_shaded(sweep) ? box_entry({colour}, 0.10, "as fast within noise", band_dash(index))
                                          : box_entry({colour}, 0.4, "as fast within noise (the bar along the top)"));
    return entries;
}

// The text of one kernel's fastest k and band, in lines that fit.
std::vector<std::string> fastest_lines(const SetSweep& sweep, const KernelTimes& kt) {
    // With gaps, the shading shows them and the text gives the span.
    const std::vector<SweepPoint>& points = sweep.points;
    const auto runs = band_runs(kt.as_fast);
    std::string band = band_text(points, kt.as_fast);
    if (runs.size() > 1) {
        band = std::to_string(points[runs.front().first].k) + "-" + std::to_string(points[runs.back().second].k) +
               " (with gaps)";
    } else if (const std::string groups = band_groups_text(points, kt.as_fast); groups != band) {
        band += " (all of k " + groups + " sort alike)";
    }
    const std::string text = std::string("fastest (") + timed_name(kt) + ", by the " +
                             statistic_name(kt.statistic) + "): k = " + std::to_string(points[kt.fastest].k) + " (" +
                             format_duration(kt.fastest_ns) + "); as fast within noise: k " + band +
                             (kt.fastest_edge != Edge::inside || kt.band_edge != Edge::inside
                                  ? "; at the edge of the range: widen --k"
                                  : "");
    return svg_text::wrap(text, "; ", layout_of(sweep).page.text_right() - frame_left, font_size);
}

// Above the time frame: per kernel its legend's rows, then per kernel its
// fastest k's lines.
double time_header_height(const SetSweep& sweep) {
    double rows = 0;
    double lines = 0;
    for (std::size_t i = 0; i < sweep.kernels.size(); ++i) {
        rows += legend(nullptr, layout_of(sweep).page, frame_left, 0, kernel_legend(sweep, i));
        lines += static_cast<double>(fastest_lines(sweep, sweep.kernels[i]).size());
    }
    return first_row + legend_row * (rows - 1) + text_row * lines + header_gap;
}

// The time axis of a panel: scaled to the medians (the interquartile bands
// that reach past it are clipped), on a log scale when the kernels' medians
// differ more than log_time_span-fold.
Scale time_scale(const SetSweep& sweep, double y0, double y1) {
    double low = 0;
    double high = 0;
    for (const KernelTimes& kt : sweep.kernels) {
        for (const TimeStats& t : kt.ns) {
            const double v = statistic_of(t, kt.statistic);
            low = low == 0 ? v : std::min(low, v);
            high = std::max(high, v);
        }
    }
    low = std::max(low, 1.0);
    high = std::max(high, 1.0);
    if (high / low > log_time_span) {
        // From the 1, 2 or 5 times a power of ten below the least median to
        // the one above the highest.
        const auto nice = [](double v, bool up) {
            static constexpr double steps[] = {1, 2, 5, 10};
            const double power = std::pow(10.0, std::floor(std::log10(v)));
            double best = up ? 10 * power : power;
            for (const double f : steps) {
                if (up && f * power >= v) return f * power;
                if (!up && f * power <= v) best = f * power;
            }
            return best;
        };
        return Scale(nice(low * 0.8, false), nice(high * 1.05, true), y1, y0, true);
    }
    const double step = nice_step(high * time_headroom, 1);
    return Scale(0, std::ceil(high * time_headroom / step) * step, y1, y0, false);
}

// The left axis of a time frame, linear or log, labelled in the unit of its top.
void time_axis(Svg& svg, const Scale& y, double y0, double y1) {
    const TimeUnit unit = time_unit_for(y.high());
    std::vector<double> ticks;
    if (y.log()) {
        for (double power = std::pow(10.0, std::floor(std::log10(y.low()))); power <= y.high() * 1.0001; power *= 10) {
            for (double f : {1.0, 2.0, 5.0}) {
                if (f * power >= y.low() * 0.9999 && f * power <= y.high() * 1.0001) ticks.push_back(f * power);
            }
        }
    } else {
        const double step = nice_step(y.high(), 1);
        for (double v = 0; v <= y.high() + step / 2; v += step) ticks.push_back(v);
    }
    for (double v : ticks) {
        svg.line(frame_left, y(v), svg.page().frame_right(), y(v), "stroke=\"#e6e6e6\"");
        svg.line(frame_left - 5, y(v), frame_left, y(v), "stroke=\"#333333\"");
        const TimeUnit own = y.log() ? time_unit_for(v) : unit;
        svg.text(frame_left - 8, y(v) + 4, fmt("%g ", v / own.ns) + own.name, "end");
    }
    const double mid = (y0 + y1) / 2;
    svg.text(20, mid, std::string("time of one sort") + (y.log() ? ", log scale" : ""), "middle",
             " transform=\"rotate(-90 20 " + num(mid) + ")\"");
}

// Where a kernel's fastest k or band lies on an end of the range: a
// triangle on that side of the frame, pointing out, at the fastest's time.
void edge_mark(Svg& svg, const KernelTimes& kt, double y) {
    const Edge edge = kt.fastest_edge != Edge::inside ? kt.fastest_edge : kt.band_edge;
    if (edge == Edge::inside) return;
    const double right = svg.page().frame_right();
    const double tip = edge == Edge::last ? right + 10 : frame_left - 10;
    const double base = edge == Edge::last ? right + 2 : frame_left - 2;
    svg.raw(std::string("<polygon data-edge=\"") + edge_name(edge) + "\" data-kernel=\"" + timed_name(kt) +
            "\" fill=\"" + kernel_colour(kt.kernel) + "\" points=\"" + num(base) + "," + num(y - 6) + " " + num(tip) +
            "," + num(y) + " " + num(base) + "," + num(y + 6) + "\"><title>at the " + edge_name(edge) +
            " k swept: widen --k</title></polygon>\n");
}

// The frame of a time panel: k across, the time of one sort up, from y0 at
// the top to y1.
struct TimeFrame {
    const std::vector<SweepPoint>& points;
    Scale x;
    Scale y;
    double y0;
    double y1;

    // The y of a time, at least 1 ns (the log scale has no 0).
    double at(double ns) const { return y(std::max(ns, 1.0)); }
};

// The top of a time panel: each kernel's legend, then its fastest lines.
void time_header(Svg& svg, const SetSweep& sweep, double top) {
    double row = top + first_row;
    for (std::size_t i = 0; i < sweep.kernels.size(); ++i) {
        row += legend_row * legend(&svg, svg.page(), frame_left, row, kernel_legend(sweep, i));
    }
    row -= legend_row;
    for (const KernelTimes& kt : sweep.kernels) {
        for (const std::string& line : fastest_lines(sweep, kt)) {
            row += text_row;
            svg.text(frame_left, row, line, "start",
                     std::string(" fill=\"") + kernel_colour(kt.kernel) + "\" font-weight=\"bold\"");
        }
    }
}

// Each kernel's band: for each run of such k, reaching halfway to the
// points on either side (a few pixels for a lone point), a bar of its
// colour along the top, one row per kernel, and a stretch shaded below it
// when bands_shaded.
void draw_time_bands(Svg& svg, const SetSweep& sweep, const TimeFrame& f) {
    const std::vector<SweepPoint>& points = f.points;
    // Halfway from the span of point at (its k, or its span's end past it)
    // to the neighbouring point's.
    auto edge = [&](std::size_t at, std::size_t neighbour, double lone) {
        if (neighbour >= points.size()) return f.x(points[at].k) + lone;
        const bool after = neighbour > at;
        const double mine = f.x(after ? span_end(points, at) : points[at].k);
        const double theirs = f.x(after ? points[neighbour].k : span_end(points, neighbour));
        return (mine + theirs) / 2;
    };
    double bar = f.y0;
    for (std::size_t i = 0; i < sweep.kernels.size(); ++i) {
        const KernelTimes& kt = sweep.kernels[i];
        const char* colour = kernel_colour(kt.kernel);
        std::string shading = std::string("<g data-band=\"as_fast\" data-kernel=\"") +
                              timed_name(kt) + "\" fill=\"" + colour + "\">\n";
        for (const auto& [first, last] : band_runs(kt.as_fast)) {
            const double from = std::max(frame_left, edge(first, first == 0 ? points.size() : first - 1, -6));
            const double to = std::min(svg.page().frame_right(), edge(last, last + 1, 6));
            if (bands_shaded(sweep)) {
                shading += "<rect x=\"" + num(from) + "\" y=\"" + num(f.y0) + "\" width=\"" + num(to - from) +
                           "\" height=\"" + num(f.y1 - f.y0) + "\" fill-opacity=\"0.10\" stroke=\"" + colour +
                           "\" stroke-dasharray=\"" + band_dash(i) + "\"/>\n";
            }
            shading += "<rect x=\"" + num(from) + "\" y=\"" + num(bar) + "\" width=\"" + num(to - from) +
                       "\" height=\"5\" fill-opacity=\"0.8\"/>\n";
        }
        svg.raw(shading + "</g>\n");
        bar += 6;
    }
}

// A kernel's interquartile band: up along the upper quartiles, back along
// the lower.
void draw_interquartile(Svg& svg, const KernelTimes& kt, const TimeFrame& f) {
    std::string outline;
    const auto vertices = curve_vertices(f.points);
    for (const auto& [k, at] : vertices) outline += num(f.x(k)) + "," + num(f.at(kt.ns[at].q3)) + " ";
    for (auto v = vertices.rbegin(); v != vertices.rend(); ++v) {
        outline += num(f.x(v->first)) + "," + num(f.at(kt.ns[v->second].q1)) + " ";
    }
    svg.raw(std::string("<polygon data-band=\"interquartile\" fill=\"") + kernel_colour(kt.kernel) +
            "\" fill-opacity=\"0.18\" stroke=\"" + kernel_colour(kt.kernel) + "\" stroke-opacity=\"0.5\" " +
            "stroke-width=\"0.8\" points=\"" + outline + "\"/>\n");
}

// A kernel's curve of the statistic that ranked the ks, and the time its
// fitted costs predict (clipped to the frame) when it was fitted.
void draw_time_curves(Svg& svg, const KernelTimes& kt, const TimeFrame& f) {
    std::vector<std::pair<double, double>> curve;
    const auto vertices = curve_vertices(f.points);
    for (const auto& [k, at] : vertices) curve.emplace_back(f.x(k), f.at(statistic_of(kt.ns[at], kt.statistic)));
    const std::string id = std::string("ns_") + id_name(kt);
    svg.raw(polyline(id.c_str(), kernel_colour(kt.kernel), 2, "", curve));
    if (!kt.fit.fitted()) return;
    std::vector<std::pair<double, double>> fitted;
    for (const auto& [k, at] : vertices) {
        fitted.emplace_back(f.x(k), std::clamp(f.at(kt.fit.at(f.points[at])), f.y0, f.y1));
    }
    const std::string fit_id = std::string("fit_") + id_name(kt);
    svg.raw(polyline(fit_id.c_str(), kernel_colour(kt.kernel), 1.2, "6 3", fitted));
}

// A kernel's fastest k marked (and its edge, when it lies on one), and a
// point to hover over at each k.
void draw_time_marks(Svg& svg, const KernelTimes& kt, const TimeFrame& f) {
    const double fastest = f.at(statistic_of(kt.ns[kt.fastest], kt.statistic));
    marker(svg, f.x(f.points[kt.fastest].k), fastest, f.y0, f.y1, kernel_colour(kt.kernel));
    edge_mark(svg, kt, fastest);
    for (std::size_t at = 0; at < f.points.size(); ++at) {
        const TimeStats& t = kt.ns[at];
        hover_point(svg, f.x(f.points[at].k), std::clamp(f.at(statistic_of(t, kt.statistic)), f.y0, f.y1),
                    timed_name(kt) + ", k = " + std::to_string(f.points[at].k) + ": median " +
                        format_duration(t.median) + ", quartiles " + format_duration(t.q1) + " - " +
                        format_duration(t.q3) + ", minimum " + format_duration(t.min) +
                        (at < kt.as_fast.size() && kt.as_fast[at] ? "; as fast as the fastest" : "") +
                        (at < kt.unsteady.size() && kt.unsteady[at] ? "; unsteady" : ""));
    }
}

// The time panel of one set, its top at top: per kernel the median time of
// one sort, its interquartile band and its band of k as fast as its fastest.
void time_panel(Svg& svg, const SetSweep& sweep, double top, int panel) {
    const double y0 = top + time_header_height(sweep);
    const double y1 = y0 + layout_of(sweep).time_frame;
    const TimeFrame f{sweep.points, k_scale(sweep), time_scale(sweep, y0, y1), y0, y1};
    time_header(svg, sweep, top);
    svg.rect(frame_left, y0, svg.page().frame_right() - frame_left, y1 - y0, "fill=\"#ffffff\" stroke=\"#333333\"");
    time_axis(svg, f.y, y0, y1);
    const std::string clip = "time-frame-" + std::to_string(panel);
    svg.raw("<clipPath id=\"" + clip + "\"><rect x=\"" + num(frame_left) + "\" y=\"" + num(y0) + "\" width=\"" +
            num(svg.page().frame_right() - frame_left) + "\" height=\"" + num(y1 - y0) + "\"/></clipPath>\n");
    svg.raw("<g clip-path=\"url(#" + clip + ")\">\n");
    draw_time_bands(svg, sweep, f);
    for (const KernelTimes& kt : sweep.kernels) draw_interquartile(svg, kt, f);
    svg.raw("</g>\n");
    for (const KernelTimes& kt : sweep.kernels) {
        draw_time_curves(svg, kt, f);
        draw_time_marks(svg, kt, f);
    }
    bottom_axis(svg, f.x, whole_ticks(f.points.front().k, f.points.back().k, f.x, 30), y1,
                std::string("k") + (f.x.log() ? ", log scale" : ""));
}

double work_panel_height(const SetSweep& sweep) {
    return work_header_height(sweep) + layout_of(sweep).work_frame + below_frame;
}

// True when some k's total has a deviation from the null to draw.
bool has_z(const SetSweep& sweep) {
    return std::any_of(sweep.points.begin(), sweep.points.end(), [](const SweepPoint& p) { return p.deviation.defined; });
}

double z_panel_height(const SetSweep& sweep) {
    return has_z(sweep) ? first_row + header_gap + layout_of(sweep).z_frame + below_frame : 0;
}

// The panel of z against k: how far the total lies from a random order of
// the set's own values, in standard deviations, with the lines at 0, at 2
// and at far_from_random_sd on either side.
void z_panel(Svg& svg, const SetSweep& sweep, double top) {
    if (!has_z(sweep)) return;
    const double y0 = top + first_row + header_gap;
    const double y1 = y0 + layout_of(sweep).z_frame;
    const Scale x = k_scale(sweep);
    double reach = far_from_random_sd + 1;
    for (const SweepPoint& p : sweep.points) {
        if (p.deviation.defined) reach = std::max(reach, std::abs(p.z_total()) * 1.1);
    }
    // Far from random, the frame reaches to a round number past the largest
    // |z|, ticked in round steps; near it, to a whole number, ticked at 0, 2
    // and the far line.
    const bool far = reach > 3 * far_from_random_sd;
    const double step = far ? nice_step(2 * reach, 1) : 1;
    reach = std::ceil(reach / step) * step;
    const Scale y(-reach, reach, y1, y0, false);
    legend(&svg, svg.page(), frame_left, top + first_row,
           {line_entry({total_colour}, "z of the total against a random order of these values"),
            line_entry({"#d62728"}, fmt("\u00b1%g: far from random", far_from_random_sd), 1.2, "4 3")});
    svg.rect(frame_left, y0, svg.page().frame_right() - frame_left, y1 - y0, "fill=\"#ffffff\" stroke=\"#333333\"");
    // Ticks at 0, 2 and the far line on either side, and at the ends when
    // the frame reaches well past the far line.
    std::vector<double> ticks;
    if (far) {
        for (double v = -reach; v <= reach + step / 2; v += step) ticks.push_back(v);
    } else {
        ticks = {0, 2, -2, far_from_random_sd, -far_from_random_sd};
        if (reach > far_from_random_sd + 1) ticks.insert(ticks.end(), {reach, -reach});
    }
    for (const double v : ticks) {
        svg.line(frame_left - 5, y(v), frame_left, y(v), "stroke=\"#333333\"");
        svg.text(frame_left - 8, y(v) + 4, fmt("%g", v), "end");
    }
    svg.line(frame_left, y(0), svg.page().frame_right(), y(0), "stroke=\"#999999\"");
    for (const double v : {-far_from_random_sd, far_from_random_sd}) {
        svg.line(frame_left, y(v), svg.page().frame_right(), y(v), "stroke=\"#d62728\" stroke-dasharray=\"4 3\"");
    }
    std::vector<std::pair<double, double>> xy;
    for (const auto& [k, at] : curve_vertices(sweep.points)) {
        if (sweep.points[at].deviation.defined) xy.emplace_back(x(k), y(sweep.points[at].z_total()));
    }
    svg.raw(polyline("z_total", total_colour, 2, "", xy));
    for (const SweepPoint& p : sweep.points) {
        if (!p.deviation.defined) continue;
        char text[96];
        std::snprintf(text, sizeof text, "k = %d: z = %.2f, p = %.2g", p.k, p.z_total(), p.deviation.p);
        hover_point(svg, x(p.k), y(p.z_total()), text);
    }
    const double mid = (y0 + y1) / 2;
    svg.text(20, mid, "z", "middle", " transform=\"rotate(-90 20 " + num(mid) + ")\"");
    bottom_axis(svg, x, whole_ticks(sweep.points.front().k, sweep.points.back().k, x, 30), y1,
                std::string("k") + (x.log() ? ", log scale" : ""));
}

double time_panel_height(const SetSweep& sweep) {
    return time_header_height(sweep) + layout_of(sweep).time_frame + below_frame;
}

double set_height(const SetSweep& sweep, const std::string& heading) {
    return title_height(layout_of(sweep).page, heading) + work_panel_height(sweep) + z_panel_height(sweep) +
           time_panel_height(sweep) + set_gap;
}

// The heading of sweep i: its title, when given.
std::string heading_of(const std::vector<SetSweep>& sweeps, const std::vector<std::string>& titles, std::size_t i) {
    return i < titles.size() ? titles[i]
                             : "Set " + std::to_string(sweeps[i].set) + ": n = " + std::to_string(sweeps[i].n);
}

}  // namespace

std::string render_svg(const std::vector<SetSweep>& sweeps, const std::vector<std::string>& titles) {
    // Every set of a sweep has the same kernels, and so the same page.
    Page page = one_kernel_layout.page;
    double height = 0;
    for (std::size_t i = 0; i < sweeps.size(); ++i) {
        if (sweeps[i].points.empty()) continue;
        page.width = std::max(page.width, layout_of(sweeps[i]).page.width);
        height += set_height(sweeps[i], heading_of(sweeps, titles, i));
    }
    std::string title = "ksweep: merge comparisons, insertion shifts and time against k";
    for (const std::string& t : titles) title += "; " + t;
    std::string out = document_start(page, std::max(height, 100.0), title);
    Svg svg(out, page);
    double top = 0;
    for (std::size_t i = 0; i < sweeps.size(); ++i) {
        const SetSweep& sweep = sweeps[i];
        if (sweep.points.empty()) continue;
        const std::string heading = heading_of(sweeps, titles, i);
        draw_title(svg, heading, top);
        double panel_top = top + title_height(page, heading);
        work_panel(svg, sweep, panel_top);
        panel_top += work_panel_height(sweep);
        z_panel(svg, sweep, panel_top);
        panel_top += z_panel_height(sweep);
        time_panel(svg, sweep, panel_top, static_cast<int>(i));
        top += set_height(sweep, heading);
    }
    out += "</svg>\n";
    return out;
}

}  // namespace setsort

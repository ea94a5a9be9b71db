#include "ksweep/Chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "SvgText.h"
#include "ksweep/Duration.h"

namespace setsort {

namespace {

// Geometry, in SVG user units (pixels at 100% zoom; the chart scales to its
// window by its viewBox).
constexpr double chart_width = 900;
constexpr double frame_left = 96;   // Room for the value axis's labels.
constexpr double frame_right = chart_width - 32;
constexpr double text_right = chart_width - 8;  // No text reaches past it.
constexpr double below_frame = 46;  // Tick labels and the axis title under a frame.
constexpr double work_frame_height = 230;
constexpr double time_frame_height = 170;
constexpr double set_gap = 18;
// The fonts: the document's, and the titles'.
constexpr double font_size = 13;
constexpr double title_size = 15;
// The baseline of a header's first row below its top, the height of each
// further legend row, of each row of text and of a title's lines, and the
// gap between a header and its frame.
constexpr double first_row = 18;
constexpr double legend_row = 18;
constexpr double text_row = 20;
constexpr double title_row = 20;
constexpr double header_gap = 14;
// Tick marks aimed at per axis; the nice step chosen gives 4 to 10.
constexpr double target_ticks = 6;
// A range of k spanning more than this factor gets a log scale.
constexpr double log_scale_span = 100;

std::string fmt(const char* pattern, double a) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, a);
    return text;
}

using svg_text::escape;
using svg_text::num;

// A step of 1, 2 or 5 times a power of ten near span / target_ticks; at
// least min_step.
double nice_step(double span, double min_step) {
    const double raw = std::max(span, 1e-9) / target_ticks;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    const double scaled = raw / power;
    const double factor = scaled <= 1 ? 1 : scaled <= 2 ? 2 : scaled <= 5 ? 5 : 10;
    return std::max(factor * power, min_step);
}

// A count as tick labels show it: in full below a million (no "k" suffix
// on a chart whose subject is k), else as 1.5·10⁶.
std::string format_count(double v) {
    if (v < 1e6) return fmt("%.0f", v);
    static const char* const superscripts[] = {"\u2070", "\u00b9", "\u00b2", "\u00b3", "\u2074",
                                               "\u2075", "\u2076", "\u2077", "\u2078", "\u2079"};
    const int exponent = static_cast<int>(std::floor(std::log10(v)));
    std::string text = fmt("%.3g", v / std::pow(10.0, exponent)) + "\u00b710";
    for (const char digit : std::to_string(exponent)) text += superscripts[digit - '0'];
    return text;
}

// The document being written.
class Svg {
public:
    explicit Svg(std::string& out) : out_(out) {}
    void text(double x, double y, std::string_view body, const char* anchor = "start", const std::string& extra = "") {
        out_ += "<text x=\"" + num(x) + "\" y=\"" + num(y) + "\" text-anchor=\"" + anchor + "\"" + extra + ">" +
                escape(body) + "</text>\n";
    }
    void line(double x1, double y1, double x2, double y2, const std::string& style) {
        out_ += "<line x1=\"" + num(x1) + "\" y1=\"" + num(y1) + "\" x2=\"" + num(x2) + "\" y2=\"" + num(y2) + "\" " +
                style + "/>\n";
    }
    void rect(double x, double y, double w, double h, const std::string& style) {
        out_ += "<rect x=\"" + num(x) + "\" y=\"" + num(y) + "\" width=\"" + num(w) + "\" height=\"" + num(h) + "\" " +
                style + "/>\n";
    }
    void raw(const std::string& s) { out_ += s; }

private:
    std::string& out_;
};

// An axis mapping values in [low, high] to pixels [from, to], linear or log.
class Scale {
public:
    Scale(double low, double high, double from, double to, bool log)
        : low_(low), high_(high), from_(from), to_(to), log_(log) {
        if (high_ <= low_) {  // A single value: give it room on both sides.
            low_ = log_ ? low_ / 2 : low_ - 1;
            high_ = log_ ? high_ * 2 : high_ + 1;
        }
    }
    double operator()(double v) const {
        const double t = log_ ? (std::log(v) - std::log(low_)) / (std::log(high_) - std::log(low_))
                              : (v - low_) / (high_ - low_);
        return from_ + t * (to_ - from_);
    }
    bool log() const { return log_; }
    double low() const { return low_; }
    double high() const { return high_; }

private:
    double low_, high_, from_, to_;
    bool log_;
};

// Tick values for an axis of whole numbers (k or n) from first to last: the
// first value itself, then nice values, on a log scale 1, 2 and 5 times the
// powers of ten. Ticks closer than min_gap pixels to one already placed are
// left out.
std::vector<double> whole_ticks(double first, double last, const Scale& scale, double min_gap) {
    std::vector<double> candidates{first};
    if (scale.log()) {
        for (double power = 1; power <= last * 10; power *= 10) {
            for (double f : {1.0, 2.0, 5.0}) {
                if (f * power >= first && f * power <= last) candidates.push_back(f * power);
            }
        }
    } else {
        const double step = nice_step(last - first, 1);
        for (double v = std::ceil(first / step) * step; v <= last; v += step) candidates.push_back(v);
    }
    std::vector<double> placed;
    for (double v : candidates) {
        const bool clear = std::all_of(placed.begin(), placed.end(),
                                       [&](double p) { return std::abs(scale(p) - scale(v)) >= min_gap; });
        if (clear) placed.push_back(v);
    }
    return placed;
}

// Draws the bottom axis of a frame: ticks, labels and title.
void bottom_axis(Svg& svg, const Scale& x, const std::vector<double>& ticks, double y, const std::string& title) {
    for (double v : ticks) {
        svg.line(x(v), y, x(v), y + 5, "stroke=\"#333333\"");
        svg.text(x(v), y + 18, format_count(v), "middle");
    }
    svg.text((frame_left + frame_right) / 2, y + 38, title, "middle");
}

// Draws the left axis of a frame for values 0..top in steps of step, with
// grid lines, labelled by label().
template <class Label>
void left_axis(Svg& svg, double top, double step, double y0, double y1, const std::string& title, Label label) {
    const Scale y(0, top, y1, y0, false);
    for (double v = 0; v <= top + step / 2; v += step) {
        svg.line(frame_left, y(v), frame_right, y(v), "stroke=\"#e6e6e6\"");
        svg.line(frame_left - 5, y(v), frame_left, y(v), "stroke=\"#333333\"");
        svg.text(frame_left - 8, y(v) + 4, label(v), "end");
    }
    const double mid = (y0 + y1) / 2;
    svg.text(20, mid, title, "middle", " transform=\"rotate(-90 20 " + num(mid) + ")\"");
}

// One entry of a legend: a sample of what it stands for, in the colours of
// the series it stands for (side by side, for a symbol that several series
// share), and its label.
struct LegendEntry {
    enum class Sample { line, box, outlined_box };
    std::vector<const char*> colours;
    std::string label;
    Sample sample = Sample::line;
    double width = 2.5;      // Of a line.
    const char* dash = "";   // Of a line or an outline.
    double opacity = 0;      // Of a box's fill.
};

LegendEntry line_entry(std::vector<const char*> colours, std::string label, double width = 2.5, const char* dash = "") {
    return {std::move(colours), std::move(label), LegendEntry::Sample::line, width, dash, 0};
}

LegendEntry box_entry(std::vector<const char*> colours, double opacity, std::string label, const char* outline = "") {
    return {std::move(colours), std::move(label), *outline ? LegendEntry::Sample::outlined_box : LegendEntry::Sample::box,
            1, outline, opacity};
}

// The width a legend entry takes: its sample, its label and the gap after it.
constexpr double sample_width = 26;
double entry_width(const LegendEntry& e) {
    return sample_width + 6 + svg_text::text_width(e.label, font_size) + 22;
}

// Draws one entry's sample at x on the baseline y.
void draw_sample(Svg& svg, const LegendEntry& e, double x, double y) {
    const double part = sample_width / static_cast<double>(e.colours.size());
    for (std::size_t i = 0; i < e.colours.size(); ++i) {
        const double from = x + part * static_cast<double>(i);
        const std::string colour = e.colours[i];
        const std::string dash = *e.dash ? std::string(" stroke-dasharray=\"") + e.dash + "\"" : "";
        if (e.sample == LegendEntry::Sample::line) {
            svg.line(from, y - 4, from + part, y - 4, "stroke=\"" + colour + "\" stroke-width=\"" + num(e.width) + "\"" + dash);
            continue;
        }
        // Twice as strong as the fill it stands for, which is faint on
        // purpose: a swatch of a few pixels would be hard to see otherwise.
        std::string style = "fill=\"" + colour + "\" fill-opacity=\"" + fmt("%.2f", std::min(1.0, 2 * e.opacity)) + "\"";
        if (e.sample == LegendEntry::Sample::outlined_box) style += " stroke=\"" + colour + "\"" + dash;
        svg.rect(from + 0.5, y - 9, part - 1, 10, style);
    }
}

// Lays out entries in rows from x on the baseline y, wrapping before
// text_right, and draws them when svg is given; returns the rows used.
int legend(Svg* svg, double x, double y, const std::vector<LegendEntry>& entries) {
    int rows = 1;
    double at = x;
    for (const LegendEntry& e : entries) {
        if (at > x && at + entry_width(e) - 22 > text_right) {
            ++rows;
            at = x;
            y += legend_row;
        }
        if (svg != nullptr) {
            draw_sample(*svg, e, at, y);
            svg->text(at + sample_width + 6, y, e.label);
        }
        at += entry_width(e);
    }
    return rows;
}

// The lines of a title wrapped at its "; " to fit the chart, and their
// height.
std::vector<std::string> title_lines(const std::string& title) {
    return svg_text::wrap(title, "; ", text_right - 8, title_size);
}
double title_height(const std::string& title) {
    return 14 + title_row * static_cast<double>(title_lines(title).size());
}

// Draws a title centred at the top of the chart, or of a set at top.
void draw_title(Svg& svg, const std::string& text, double top) {
    double y = top + 24;
    for (const std::string& line : title_lines(text)) {
        svg.text(chart_width / 2, y, line, "middle", " font-size=\"15\" font-weight=\"bold\"");
        y += title_row;
    }
}

std::string polyline(const char* id, const char* colour, double width, const char* dash,
                     const std::vector<std::pair<double, double>>& xy) {
    std::string points;
    for (const auto& [x, y] : xy) points += num(x) + "," + num(y) + " ";
    return std::string("<polyline data-series=\"") + id + "\" fill=\"none\" stroke=\"" + colour +
           "\" stroke-width=\"" + num(width) + "\"" + (*dash ? std::string(" stroke-dasharray=\"") + dash + "\"" : "") +
           " points=\"" + points + "\"/>\n";
}

// A marker on a curve: a dashed vertical line through the frame and a dot.
void marker(Svg& svg, double x, double y, double y0, double y1, const char* colour) {
    svg.line(x, y0, x, y1, std::string("stroke=\"") + colour + "\" stroke-dasharray=\"2 3\"");
    svg.raw("<circle cx=\"" + num(x) + "\" cy=\"" + num(y) + "\" r=\"4.5\" fill=\"" + colour +
            "\" stroke=\"#ffffff\"/>\n");
}

const char* const merge_colour = "#1f77b4";
const char* const shifts_colour = "#ff7f0e";
const char* const total_colour = "#2ca02c";
const char* const time_colour = "#d62728";

// Each kernel's colour in the time panel and the size chart.
const char* kernel_colour(Kernel kernel) {
    switch (kernel) {
        case Kernel::avx512: return "#d62728";
        case Kernel::avx2: return "#e377c2";
        case Kernel::plain: return "#9467bd";
        case Kernel::literal: return "#8c564b";
    }
    return time_colour;
}

// Kernels whose medians differ more than this factor share a log time axis.
constexpr double log_time_span = 10;
// Room above the highest median on a linear time axis.
constexpr double time_headroom = 1.15;
Scale k_scale(const SetSweep& sweep) {
    const double first = sweep.points.front().k;
    const double last = sweep.points.back().k;
    return Scale(first, last, frame_left, frame_right, last / first > log_scale_span);
}

// The legend of the work panel. The dashed expectations and their bands
// are drawn in each count's colour, so their samples show all three.
std::vector<LegendEntry> work_legend() {
    const std::vector<const char*> all{merge_colour, shifts_colour, total_colour};
    return {line_entry({merge_colour}, "merge comparisons"), line_entry({shifts_colour}, "insertion shifts"),
            line_entry({total_colour}, "total"), line_entry(all, "expected for a random order of these values", 1.2, "5 4"),
            box_entry(all, 0.15, "\u00b12 sd")};
}

// Above the work frame: the legend's rows, then the least work.
double work_header_height() {
    const int rows = legend(nullptr, frame_left, 0, work_legend());
    return first_row + legend_row * (rows - 1) + text_row + header_gap;
}

// The work panel of one set, its top at top.
void work_panel(Svg& svg, const SetSweep& sweep, double top) {
    const double y0 = top + work_header_height();
    const double y1 = y0 + work_frame_height;
    const Scale x = k_scale(sweep);
    double max_count = 1;
    for (const SweepPoint& p : sweep.points) {
        max_count = std::max({max_count, static_cast<double>(p.total()), p.expected_total() + 2 * p.sd_total()});
    }
    const double step = nice_step(max_count, 1);  // Counts are whole: ticks are too.
    const double count_top = std::ceil(max_count / step) * step;
    const Scale y(0, count_top, y1, y0, false);
    const int rows = legend(&svg, frame_left, top + first_row, work_legend());
    const SweepPoint& least = sweep.points[sweep.least_work];
    svg.text(frame_left, top + first_row + legend_row * (rows - 1) + text_row,
             "least work: k = " + std::to_string(least.k) + " (" + format_count(static_cast<double>(least.total())) + ")",
             "start", std::string(" fill=\"") + total_colour + "\" font-weight=\"bold\"");
    svg.rect(frame_left, y0, frame_right - frame_left, y1 - y0, "fill=\"#ffffff\" stroke=\"#333333\"");
    left_axis(svg, count_top, step, y0, y1, "comparisons and shifts", [](double v) { return format_count(v); });
    auto series = [&](const char* id, const char* colour, double width, const char* dash, auto value) {
        std::vector<std::pair<double, double>> xy;
        for (const SweepPoint& p : sweep.points) xy.emplace_back(x(p.k), y(value(p)));
        svg.raw(polyline(id, colour, width, dash, xy));
    };
    // The spread a random set shows: a band of two standard deviations on
    // either side of each expectation.
    auto spread = [&](const char* id, const char* colour, auto mean, auto sd) {
        std::string outline;
        for (const SweepPoint& p : sweep.points) outline += num(x(p.k)) + "," + num(y(mean(p) + 2 * sd(p))) + " ";
        for (auto p = sweep.points.rbegin(); p != sweep.points.rend(); ++p) {
            outline += num(x(p->k)) + "," + num(y(std::max(mean(*p) - 2 * sd(*p), 0.0))) + " ";
        }
        svg.raw(std::string("<polygon data-band=\"") + id + "\" fill=\"" + colour +
                "\" fill-opacity=\"0.15\" stroke=\"none\" points=\"" + outline + "\"/>\n");
    };
    spread("sd_merge_comparisons", merge_colour, [](const SweepPoint& p) { return p.expected.merge_comparisons; },
           [](const SweepPoint& p) { return p.sd.merge_comparisons; });
    spread("sd_insertion_shifts", shifts_colour, [](const SweepPoint& p) { return p.expected.insertion_shifts; },
           [](const SweepPoint& p) { return p.sd.insertion_shifts; });
    spread("sd_total", total_colour, [](const SweepPoint& p) { return p.expected_total(); },
           [](const SweepPoint& p) { return p.sd_total(); });
    series("expected_merge_comparisons", merge_colour, 1.2, "5 4", [](const SweepPoint& p) { return p.expected.merge_comparisons; });
    series("expected_insertion_shifts", shifts_colour, 1.2, "5 4", [](const SweepPoint& p) { return p.expected.insertion_shifts; });
    series("expected_total", total_colour, 1.2, "5 4",
           [](const SweepPoint& p) { return p.expected.merge_comparisons + p.expected.insertion_shifts; });
    series("merge_comparisons", merge_colour, 2, "", [](const SweepPoint& p) { return static_cast<double>(p.merge_comparisons); });
    series("insertion_shifts", shifts_colour, 2, "", [](const SweepPoint& p) { return static_cast<double>(p.insertion_shifts); });
    series("total", total_colour, 2, "", [](const SweepPoint& p) { return static_cast<double>(p.total()); });
    marker(svg, x(least.k), y(static_cast<double>(least.total())), y0, y1, total_colour);
    bottom_axis(svg, x, whole_ticks(sweep.points.front().k, sweep.points.back().k, x, 30), y1,
                std::string("k (ranges of at most k elements are insertion-sorted)") + (x.log() ? ", log scale" : ""));
}

// Each kernel's band of k as fast as its fastest is outlined with a dash of
// its own, so that overlapping bands of several kernels stay apart.
const char* band_dash(std::size_t kernel) {
    static const char* const dashes[] = {"6 3", "2 2", "9 3 2 3"};
    return dashes[kernel % std::size(dashes)];
}

// The legend of one kernel in the time panel, every sample in its colour.
std::vector<LegendEntry> kernel_legend(const KernelTimes& kt, std::size_t index) {
    const char* colour = kernel_colour(kt.kernel);
    return {line_entry({colour}, std::string(kernel_name(kt.kernel)) + " " + statistic_name(kt.statistic)),
            line_entry({colour}, "fitted cost", 1.2, "6 3"), box_entry({colour}, 0.18, "quartiles"),
            box_entry({colour}, 0.10, "as fast within noise", band_dash(index))};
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
    }
    const std::string text = std::string("fastest (") + kernel_name(kt.kernel) + ", by the " +
                             statistic_name(kt.statistic) + "): k = " + std::to_string(points[kt.fastest].k) + " (" +
                             format_duration(kt.fastest_ns) + "); as fast within noise: k " + band;
    return svg_text::wrap(text, "; ", text_right - frame_left, font_size);
}

// Above the time frame: per kernel its legend's rows, then per kernel its
// fastest k's lines.
double time_header_height(const SetSweep& sweep) {
    double rows = 0;
    double lines = 0;
    for (std::size_t i = 0; i < sweep.kernels.size(); ++i) {
        rows += legend(nullptr, frame_left, 0, kernel_legend(sweep.kernels[i], i));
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
        svg.line(frame_left, y(v), frame_right, y(v), "stroke=\"#e6e6e6\"");
        svg.line(frame_left - 5, y(v), frame_left, y(v), "stroke=\"#333333\"");
        const TimeUnit own = y.log() ? time_unit_for(v) : unit;
        svg.text(frame_left - 8, y(v) + 4, fmt("%g ", v / own.ns) + own.name, "end");
    }
    const double mid = (y0 + y1) / 2;
    svg.text(20, mid, std::string("time of one sort") + (y.log() ? ", log scale" : ""), "middle",
             " transform=\"rotate(-90 20 " + num(mid) + ")\"");
}

// The time panel of one set, its top at top: per kernel the median time of
// one sort, its interquartile band and its band of k as fast as its fastest.
void time_panel(Svg& svg, const SetSweep& sweep, double top, int panel) {
    const double y0 = top + time_header_height(sweep);
    const double y1 = y0 + time_frame_height;
    const Scale x = k_scale(sweep);
    const Scale y = time_scale(sweep, y0, y1);
    const std::vector<SweepPoint>& points = sweep.points;
    double row = top + first_row;
    for (std::size_t i = 0; i < sweep.kernels.size(); ++i) {
        row += legend_row * legend(&svg, frame_left, row, kernel_legend(sweep.kernels[i], i));
    }
    row -= legend_row;
    for (const KernelTimes& kt : sweep.kernels) {
        for (const std::string& line : fastest_lines(sweep, kt)) {
            row += text_row;
            svg.text(frame_left, row, line, "start",
                     std::string(" fill=\"") + kernel_colour(kt.kernel) + "\" font-weight=\"bold\"");
        }
    }
    svg.rect(frame_left, y0, frame_right - frame_left, y1 - y0, "fill=\"#ffffff\" stroke=\"#333333\"");
    time_axis(svg, y, y0, y1);
    const std::string clip = "time-frame-" + std::to_string(panel);
    svg.raw("<clipPath id=\"" + clip + "\"><rect x=\"" + num(frame_left) + "\" y=\"" + num(y0) + "\" width=\"" +
            num(frame_right - frame_left) + "\" height=\"" + num(y1 - y0) + "\"/></clipPath>\n");
    svg.raw("<g clip-path=\"url(#" + clip + ")\">\n");
    // Each kernel's band: a shaded stretch for each run of such k, reaching
    // halfway to the points on either side (a few pixels for a lone point),
    // and a bar of its colour along the top, one row per kernel.
    auto edge = [&](std::size_t at, std::size_t neighbour, double lone) {
        return neighbour < points.size() ? (x(points[at].k) + x(points[neighbour].k)) / 2 : x(points[at].k) + lone;
    };
    double bar = y0;
    for (std::size_t i = 0; i < sweep.kernels.size(); ++i) {
        const KernelTimes& kt = sweep.kernels[i];
        const char* colour = kernel_colour(kt.kernel);
        std::string shading = std::string("<g data-band=\"as_fast\" data-kernel=\"") +
                              kernel_name(kt.kernel) + "\" fill=\"" + colour + "\">\n";
        for (const auto& [first, last] : band_runs(kt.as_fast)) {
            const double from = std::max(frame_left, edge(first, first == 0 ? points.size() : first - 1, -6));
            const double to = std::min(frame_right, edge(last, last + 1, 6));
            shading += "<rect x=\"" + num(from) + "\" y=\"" + num(y0) + "\" width=\"" + num(to - from) +
                       "\" height=\"" + num(y1 - y0) + "\" fill-opacity=\"0.10\" stroke=\"" + colour +
                       "\" stroke-dasharray=\"" + band_dash(i) + "\"/>\n";
            shading += "<rect x=\"" + num(from) + "\" y=\"" + num(bar) + "\" width=\"" + num(to - from) +
                       "\" height=\"5\" fill-opacity=\"0.8\"/>\n";
        }
        svg.raw(shading + "</g>\n");
        bar += 6;
    }
    for (const KernelTimes& kt : sweep.kernels) {
        // The interquartile band: up along the upper quartiles, back along the lower.
        std::string outline;
        for (std::size_t at = 0; at < points.size(); ++at) {
            outline += num(x(points[at].k)) + "," + num(y(std::max(kt.ns[at].q3, 1.0))) + " ";
        }
        for (std::size_t at = points.size(); at-- > 0;) {
            outline += num(x(points[at].k)) + "," + num(y(std::max(kt.ns[at].q1, 1.0))) + " ";
        }
        svg.raw(std::string("<polygon data-band=\"interquartile\" fill=\"") + kernel_colour(kt.kernel) +
                "\" fill-opacity=\"0.18\" stroke=\"" + kernel_colour(kt.kernel) + "\" stroke-opacity=\"0.5\" " +
                "stroke-width=\"0.8\" points=\"" + outline + "\"/>\n");
    }
    svg.raw("</g>\n");
    for (const KernelTimes& kt : sweep.kernels) {
        // The curve of the statistic that ranked the ks.
        std::vector<std::pair<double, double>> curve;
        for (std::size_t at = 0; at < points.size(); ++at) {
            curve.emplace_back(x(points[at].k), y(std::max(statistic_of(kt.ns[at], kt.statistic), 1.0)));
        }
        const std::string id = std::string("ns_") + kernel_name(kt.kernel);
        svg.raw(polyline(id.c_str(), kernel_colour(kt.kernel), 2, "", curve));
        if (kt.fit.fitted()) {
            // The time the fitted costs predict, clipped to the frame.
            std::vector<std::pair<double, double>> fitted;
            for (const SweepPoint& p : points) {
                fitted.emplace_back(x(p.k), std::clamp(y(std::max(kt.fit.at(p), 1.0)), y0, y1));
            }
            const std::string fit_id = std::string("fit_") + kernel_name(kt.kernel);
            svg.raw(polyline(fit_id.c_str(), kernel_colour(kt.kernel), 1.2, "6 3", fitted));
        }
        marker(svg, x(points[kt.fastest].k), y(std::max(statistic_of(kt.ns[kt.fastest], kt.statistic), 1.0)), y0, y1,
               kernel_colour(kt.kernel));
    }
    bottom_axis(svg, x, whole_ticks(points.front().k, points.back().k, x, 30), y1,
                std::string("k") + (x.log() ? ", log scale" : ""));
}

double work_panel_height() { return work_header_height() + work_frame_height + below_frame; }

double set_height(const SetSweep& sweep, const std::string& heading) {
    return title_height(heading) + work_panel_height() + time_header_height(sweep) + time_frame_height + below_frame +
           set_gap;
}

// The document's start: a chart of chart_width by height that scales to
// the width of its window, on a white ground.
std::string document_start(double height, const std::string& title) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100%\" "
           "viewBox=\"0 0 " +
           fmt("%.0f", chart_width) + " " + fmt("%.0f", height) +
           "\" preserveAspectRatio=\"xMidYMin meet\" font-family=\"sans-serif\" font-size=\"13\">\n<title>" +
           escape(title) + "</title>\n" + "<rect x=\"0\" y=\"0\" width=\"" + fmt("%.0f", chart_width) +
           "\" height=\"" + fmt("%.0f", height) + "\" fill=\"#ffffff\"/>\n";
}

// The heading of sweep i: its title, when given.
std::string heading_of(const std::vector<SetSweep>& sweeps, const std::vector<std::string>& titles, std::size_t i) {
    return i < titles.size() ? titles[i]
                             : "Set " + std::to_string(sweeps[i].set) + ": n = " + std::to_string(sweeps[i].n);
}

}  // namespace

std::string render_svg(const std::vector<SetSweep>& sweeps, const std::vector<std::string>& titles) {
    double height = 0;
    for (std::size_t i = 0; i < sweeps.size(); ++i) {
        height += sweeps[i].points.empty() ? 0 : set_height(sweeps[i], heading_of(sweeps, titles, i));
    }
    std::string title = "ksweep: merge comparisons, insertion shifts and time against k";
    for (const std::string& t : titles) title += "; " + t;
    std::string out = document_start(std::max(height, 100.0), title);
    Svg svg(out);
    double top = 0;
    for (std::size_t i = 0; i < sweeps.size(); ++i) {
        const SetSweep& sweep = sweeps[i];
        if (sweep.points.empty()) continue;
        const std::string heading = heading_of(sweeps, titles, i);
        draw_title(svg, heading, top);
        const double panels = top + title_height(heading);
        work_panel(svg, sweep, panels);
        time_panel(svg, sweep, panels + work_panel_height(), static_cast<int>(i));
        top += set_height(sweep, heading);
    }
    out += "</svg>\n";
    return out;
}

std::string render_size_svg(const std::vector<SizePoint>& points, const std::string& what) {
    std::vector<Kernel> kernels;
    for (const SizePoint& p : points) {
        if (std::find(kernels.begin(), kernels.end(), p.kernel) == kernels.end()) kernels.push_back(p.kernel);
    }
    const std::string heading = "The best k against n (" + what + ")";
    std::vector<LegendEntry> entries{line_entry({total_colour}, "k of least work")};
    for (const Kernel kernel : kernels) {
        entries.push_back(line_entry({kernel_colour(kernel)}, std::string("fastest, ") + kernel_name(kernel)));
    }
    for (std::size_t i = 0; i < kernels.size(); ++i) {
        entries.push_back(
            box_entry({kernel_colour(kernels[i])}, 0.16, std::string("as fast, ") + kernel_name(kernels[i]), band_dash(i)));
    }
    const double top = title_height(heading);
    const double y0 = top + first_row + legend_row * (legend(nullptr, frame_left, 0, entries) - 1) + header_gap;
    const double frame_height = 300;
    const double y1 = y0 + frame_height;
    const double height = y1 + below_frame + 10;
    std::string out = document_start(height, "ksweep: the best k against n; " + what);
    Svg svg(out);
    draw_title(svg, heading, 0);
    if (points.empty()) {
        out += "</svg>\n";
        return out;
    }
    std::vector<double> ns;  // The measured n, ascending.
    for (const SizePoint& p : points) {
        if (ns.empty() || ns.back() != static_cast<double>(p.n)) ns.push_back(static_cast<double>(p.n));
    }
    const Scale x(ns.front(), ns.back(), frame_left, frame_right, true);
    double max_k = 1;
    for (const SizePoint& p : points) max_k = std::max({max_k, static_cast<double>(p.band_to), static_cast<double>(p.least_work_k)});
    const double step = nice_step(max_k, 1);
    const double k_top = std::ceil(max_k / step) * step;
    const Scale y(0, k_top, y1, y0, false);
    legend(&svg, frame_left, top + first_row, entries);
    svg.rect(frame_left, y0, frame_right - frame_left, y1 - y0, "fill=\"#ffffff\" stroke=\"#333333\"");
    left_axis(svg, k_top, step, y0, y1, "k", [](double v) { return fmt("%g", v); });
    // A band is a step at each measured n, reaching halfway (on the log
    // scale) to the neighbouring n, or a few pixels past a lone one; with
    // several kernels, each takes a slice of that width.
    auto step_edges = [&](double n) {
        const auto at = static_cast<std::size_t>(std::find(ns.begin(), ns.end(), n) - ns.begin());
        const double left = at == 0 ? x(n) - 8 : (x(ns[at - 1]) + x(n)) / 2;
        const double right = at + 1 == ns.size() ? x(n) + 8 : (x(n) + x(ns[at + 1])) / 2;
        return std::pair{std::max(left, frame_left), std::min(right, frame_right)};
    };
    for (std::size_t i = 0; i < kernels.size(); ++i) {
        const Kernel kernel = kernels[i];
        std::string band = std::string("<g data-band=\"as_fast\" data-kernel=\"") + kernel_name(kernel) + "\" fill=\"" +
                           kernel_colour(kernel) + "\" fill-opacity=\"0.16\" stroke=\"" + kernel_colour(kernel) +
                           "\" stroke-dasharray=\"" + band_dash(i) + "\">\n";
        for (const SizePoint& p : points) {
            if (p.kernel != kernel) continue;
            // Each kernel's step takes a slice of its own, side by side with
            // the others', so that no band hides another.
            const auto [from, to] = step_edges(static_cast<double>(p.n));
            const double slice = (to - from) / static_cast<double>(kernels.size());
            const double x0 = from + slice * static_cast<double>(i);
            band += "<rect x=\"" + num(x0) + "\" y=\"" + num(y(p.band_to + 0.5)) + "\" width=\"" + num(slice) +
                    "\" height=\"" + num(y(p.band_from - 0.5) - y(p.band_to + 0.5)) + "\"/>\n";
        }
        svg.raw(band + "</g>\n");
    }
    std::vector<std::pair<double, double>> least;
    for (const SizePoint& p : points) {
        if (p.kernel == kernels.front()) least.emplace_back(x(static_cast<double>(p.n)), y(p.least_work_k));
    }
    svg.raw(polyline("least_work_k", total_colour, 2, "", least));
    for (const auto& [px, py] : least) {
        svg.raw("<circle cx=\"" + num(px) + "\" cy=\"" + num(py) + "\" r=\"3.5\" fill=\"" + total_colour + "\"/>\n");
    }
    for (const Kernel kernel : kernels) {
        std::vector<std::pair<double, double>> fast;
        for (const SizePoint& p : points) {
            if (p.kernel == kernel) fast.emplace_back(x(static_cast<double>(p.n)), y(p.fastest_k));
        }
        const std::string id = kernels.size() == 1 ? std::string("fastest_k")
                                                   : std::string("fastest_k_") + kernel_name(kernel);
        svg.raw(polyline(id.c_str(), kernel_colour(kernel), 2, "", fast));
        for (const auto& [px, py] : fast) {
            svg.raw("<circle cx=\"" + num(px) + "\" cy=\"" + num(py) + "\" r=\"3.5\" fill=\"" + kernel_colour(kernel) +
                    "\"/>\n");
        }
    }
    bottom_axis(svg, x, whole_ticks(ns.front(), ns.back(), x, 40), y1, "n, the values in the set (log scale)");
    out += "</svg>\n";
    return out;
}

}  // namespace setsort

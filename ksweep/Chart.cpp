#include "Chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace setsort {

namespace {

// Geometry, in SVG user units (pixels at 100% zoom).
constexpr double chart_width = 900;
constexpr double frame_left = 96;   // Room for the value axis's labels.
constexpr double frame_right = chart_width - 32;
constexpr double header_rows = 52;  // Legend row and marker row above a frame.
constexpr double below_frame = 46;  // Tick labels and the axis title under a frame.
constexpr double work_frame_height = 230;
constexpr double time_frame_height = 170;
constexpr double set_title_height = 34;
constexpr double set_gap = 18;
// Average advance of one character of the 13-unit sans-serif font, for
// laying out text so that it keeps clear of other text and the edges.
constexpr double char_width = 7.2;
// Tick marks aimed at per axis; the nice step chosen gives 4 to 10.
constexpr double target_ticks = 6;
// A range of k spanning more than this factor gets a log scale.
constexpr double log_scale_span = 100;

std::string fmt(const char* pattern, double a) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, a);
    return text;
}

std::string num(double v) { return fmt("%.1f", v); }

// A step of 1, 2 or 5 times a power of ten near span / target_ticks; at
// least min_step.
double nice_step(double span, double min_step) {
    const double raw = std::max(span, 1e-9) / target_ticks;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    const double scaled = raw / power;
    const double factor = scaled <= 1 ? 1 : scaled <= 2 ? 2 : scaled <= 5 ? 5 : 10;
    return std::max(factor * power, min_step);
}

// A count as tick labels show it: 1500 as 1.5k, 2000000 as 2M.
std::string format_count(double v) {
    if (v >= 1e9) return fmt("%gG", v / 1e9);
    if (v >= 1e6) return fmt("%gM", v / 1e6);
    if (v >= 1e3) return fmt("%gk", v / 1e3);
    return fmt("%g", v);
}

struct TimeUnit {
    double ns;
    const char* name;
};

// The unit in which ns reads best: the largest whose value is at least 1.
TimeUnit unit_for(double ns) {
    if (ns >= 1e9) return {1e9, "s"};
    if (ns >= 1e6) return {1e6, "ms"};
    if (ns >= 1e3) return {1e3, "\u00b5s"};
    return {1, "ns"};
}

std::string escape(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else out += c;
    }
    return out;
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

// One entry of a legend: a sample of a line (width and dash) or, when
// opacity is set, of a shaded box, and its label.
struct LegendEntry {
    const char* colour;
    std::string label;
    double width = 2.5;
    const char* dash = "";
    double opacity = 0;
};

LegendEntry box_entry(const char* colour, double opacity, std::string label) {
    return {colour, std::move(label), 0, "", opacity};
}

// A row of legend entries starting at x, on the baseline y.
void legend(Svg& svg, double x, double y, const std::vector<LegendEntry>& entries) {
    for (const LegendEntry& e : entries) {
        if (e.opacity > 0) {
            svg.rect(x, y - 9, 26, 10, std::string("fill=\"") + e.colour + "\" fill-opacity=\"" + fmt("%.2f", e.opacity) + "\"");
        } else {
            svg.line(x, y - 4, x + 26, y - 4, std::string("stroke=\"") + e.colour + "\" stroke-width=\"" + num(e.width) +
                                                  "\"" + (*e.dash ? std::string(" stroke-dasharray=\"") + e.dash + "\"" : ""));
        }
        svg.text(x + 32, y, e.label);
        x += 32 + char_width * static_cast<double>(e.label.size()) + 22;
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
const char* const band_colour = "#9467bd";

Scale k_scale(const SetSweep& sweep) {
    const double first = sweep.points.front().k;
    const double last = sweep.points.back().k;
    return Scale(first, last, frame_left, frame_right, last / first > log_scale_span);
}

// The work panel of one set, its top at top.
void work_panel(Svg& svg, const SetSweep& sweep, double top) {
    const double y0 = top + header_rows;
    const double y1 = y0 + work_frame_height;
    const Scale x = k_scale(sweep);
    double max_count = 1;
    for (const SweepPoint& p : sweep.points) {
        max_count = std::max({max_count, static_cast<double>(p.total()),
                              p.expected.merge_comparisons + p.expected.insertion_shifts});
    }
    const double step = nice_step(max_count, 1);  // Counts are whole: ticks are too.
    const double count_top = std::ceil(max_count / step) * step;
    const Scale y(0, count_top, y1, y0, false);
    legend(svg, frame_left, top + 18,
           {{merge_colour, "merge comparisons"},
            {shifts_colour, "insertion shifts"},
            {total_colour, "total"},
            {"#555555", "expected for random distinct values", 1.2, "5 4"}});
    const SweepPoint& least = sweep.points[sweep.least_work];
    svg.text(frame_left, top + 38,
             "least work: k = " + std::to_string(least.k) + " (" + format_count(static_cast<double>(least.total())) + ")",
             "start", std::string(" fill=\"") + total_colour + "\" font-weight=\"bold\"");
    svg.rect(frame_left, y0, frame_right - frame_left, y1 - y0, "fill=\"#ffffff\" stroke=\"#333333\"");
    left_axis(svg, count_top, step, y0, y1, "comparisons and shifts", [](double v) { return format_count(v); });
    auto series = [&](const char* id, const char* colour, double width, const char* dash, auto value) {
        std::vector<std::pair<double, double>> xy;
        for (const SweepPoint& p : sweep.points) xy.emplace_back(x(p.k), y(value(p)));
        svg.raw(polyline(id, colour, width, dash, xy));
    };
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

// The time panel of one set, its top at top.
void time_panel(Svg& svg, const SetSweep& sweep, double top) {
    const double y0 = top + header_rows;
    const double y1 = y0 + time_frame_height;
    const Scale x = k_scale(sweep);
    double max_ns = 1;
    for (const SweepPoint& p : sweep.points) max_ns = std::max(max_ns, p.ns.q3);
    const TimeUnit unit = unit_for(max_ns);
    const double step = nice_step(max_ns, 1);
    const double ns_top = std::ceil(max_ns / step) * step;
    const Scale y(0, ns_top, y1, y0, false);
    legend(svg, frame_left, top + 18,
           {{time_colour, "median time of one sort"},
            box_entry(time_colour, 0.18, "interquartile range"),
            box_entry(band_colour, 0.16, "as fast as the fastest within noise")});
    const SweepPoint& fast = sweep.points[sweep.fastest];
    // With gaps, the shading shows them and the text gives the span.
    const auto runs = band_runs(sweep.points);
    std::string band = band_text(sweep.points);
    if (runs.size() > 1) {
        band = std::to_string(sweep.points[runs.front().first].k) + "-" +
               std::to_string(sweep.points[runs.back().second].k) + " (with gaps)";
    }
    svg.text(frame_left, top + 38,
             "fastest: k = " + std::to_string(fast.k) + " (" + format_duration(sweep.fastest_ns) +
                 "); as fast within noise: k " + band,
             "start", std::string(" fill=\"") + time_colour + "\" font-weight=\"bold\"");
    svg.rect(frame_left, y0, frame_right - frame_left, y1 - y0, "fill=\"#ffffff\" stroke=\"#333333\"");
    left_axis(svg, ns_top, step, y0, y1, "time of one sort", [&](double v) {
        return fmt("%g ", v / unit.ns) + unit.name;
    });
    // The band of k as fast as the fastest: a shaded stretch for each run
    // of such k, reaching halfway to the points on either side (a few
    // pixels for a lone point).
    const std::vector<SweepPoint>& points = sweep.points;
    auto edge = [&](std::size_t at, std::size_t neighbour, double lone) {
        return neighbour < points.size() ? (x(points[at].k) + x(points[neighbour].k)) / 2 : x(points[at].k) + lone;
    };
    std::string shading = "<g data-band=\"as_fast\" fill=\"" + std::string(band_colour) + "\" fill-opacity=\"0.16\">\n";
    for (const auto& [first, last] : band_runs(points)) {
        const double from = std::max(frame_left, edge(first, first == 0 ? points.size() : first - 1, -6));
        const double to = std::min(frame_right, edge(last, last + 1, 6));
        shading += "<rect x=\"" + num(from) + "\" y=\"" + num(y0) + "\" width=\"" + num(to - from) + "\" height=\"" +
                   num(y1 - y0) + "\"/>\n";
    }
    svg.raw(shading + "</g>\n");
    // The interquartile band: up along the upper quartiles, back along the lower.
    std::string outline;
    for (const SweepPoint& p : sweep.points) outline += num(x(p.k)) + "," + num(y(p.ns.q3)) + " ";
    for (auto p = sweep.points.rbegin(); p != sweep.points.rend(); ++p) outline += num(x(p->k)) + "," + num(y(p->ns.q1)) + " ";
    svg.raw(std::string("<polygon data-band=\"interquartile\" fill=\"") + time_colour +
            "\" fill-opacity=\"0.18\" stroke=\"none\" points=\"" + outline + "\"/>\n");
    std::vector<std::pair<double, double>> median;
    for (const SweepPoint& p : points) median.emplace_back(x(p.k), y(p.ns.median));
    svg.raw(polyline("ns", time_colour, 2, "", median));
    marker(svg, x(fast.k), y(fast.ns.median), y0, y1, time_colour);
    bottom_axis(svg, x, whole_ticks(sweep.points.front().k, sweep.points.back().k, x, 30), y1,
                std::string("k") + (x.log() ? ", log scale" : ""));
}

constexpr double work_panel_height = header_rows + work_frame_height + below_frame;
constexpr double time_panel_height = header_rows + time_frame_height + below_frame;
constexpr double set_height = set_title_height + work_panel_height + time_panel_height + set_gap;

std::string document_start(double height, const std::string& title) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
           fmt("%.0f", chart_width) + "\" height=\"" + fmt("%.0f", height) + "\" viewBox=\"0 0 " +
           fmt("%.0f", chart_width) + " " + fmt("%.0f", height) +
           "\" font-family=\"sans-serif\" font-size=\"13\">\n<title>" + escape(title) + "</title>\n" +
           "<rect x=\"0\" y=\"0\" width=\"" + fmt("%.0f", chart_width) + "\" height=\"" + fmt("%.0f", height) +
           "\" fill=\"#ffffff\"/>\n";
}

}  // namespace

std::string format_duration(double ns) {
    TimeUnit unit = unit_for(ns);
    double v = ns / unit.ns;
    // Three significant digits; a value that rounds up to 1000 moves on to
    // the next unit.
    if (v >= 999.5 && unit.ns < 1e9) {
        unit = unit_for(ns * 1.001);
        v = ns / unit.ns;
    }
    const char* pattern = v < 9.995 ? "%.2f %s" : v < 99.95 ? "%.1f %s" : "%.0f %s";
    char text[48];
    std::snprintf(text, sizeof text, pattern, v, unit.name);
    return text;
}

std::string render_svg(const std::vector<SetSweep>& sweeps) {
    const double height = set_height * static_cast<double>(std::max<std::size_t>(sweeps.size(), 1));
    std::string out = document_start(height, "ksweep: merge comparisons, insertion shifts and time against k");
    Svg svg(out);
    double top = 0;
    for (const SetSweep& sweep : sweeps) {
        if (sweep.points.empty()) continue;
        svg.text(chart_width / 2, top + 24, "Set " + std::to_string(sweep.set) + ": n = " + std::to_string(sweep.n),
                 "middle", " font-size=\"16\" font-weight=\"bold\"");
        work_panel(svg, sweep, top + set_title_height);
        time_panel(svg, sweep, top + set_title_height + work_panel_height);
        top += set_height;
    }
    out += "</svg>\n";
    return out;
}

std::string render_size_svg(const std::vector<SizePoint>& points, const std::string& shape) {
    const double top = set_title_height;
    const double y0 = top + header_rows;
    const double frame_height = 300;
    const double y1 = y0 + frame_height;
    const double height = y1 + below_frame + 10;
    std::string out = document_start(height, "ksweep: the best k against n");
    Svg svg(out);
    svg.text(chart_width / 2, 24, "The best k against n (" + shape + " data)", "middle",
             " font-size=\"16\" font-weight=\"bold\"");
    if (points.empty()) {
        out += "</svg>\n";
        return out;
    }
    const double first_n = static_cast<double>(points.front().n);
    const double last_n = static_cast<double>(points.back().n);
    const Scale x(first_n, last_n, frame_left, frame_right, true);
    double max_k = 1;
    for (const SizePoint& p : points) max_k = std::max({max_k, static_cast<double>(p.band_to), static_cast<double>(p.least_work_k)});
    const double step = nice_step(max_k, 1);
    const double k_top = std::ceil(max_k / step) * step;
    const Scale y(0, k_top, y1, y0, false);
    legend(svg, frame_left, top + 18,
           {{total_colour, "k of least work"},
            {time_colour, "fastest k"},
            box_entry(band_colour, 0.22, "as fast as the fastest within noise")});
    svg.rect(frame_left, y0, frame_right - frame_left, y1 - y0, "fill=\"#ffffff\" stroke=\"#333333\"");
    left_axis(svg, k_top, step, y0, y1, "k", [](double v) { return fmt("%g", v); });
    std::string band;
    for (const SizePoint& p : points) band += num(x(static_cast<double>(p.n))) + "," + num(y(p.band_to)) + " ";
    for (auto p = points.rbegin(); p != points.rend(); ++p) band += num(x(static_cast<double>(p->n))) + "," + num(y(p->band_from)) + " ";
    svg.raw(std::string("<polygon data-band=\"as_fast\" fill=\"") + band_colour +
            "\" fill-opacity=\"0.22\" stroke=\"none\" points=\"" + band + "\"/>\n");
    std::vector<std::pair<double, double>> least;
    std::vector<std::pair<double, double>> fast;
    for (const SizePoint& p : points) {
        least.emplace_back(x(static_cast<double>(p.n)), y(p.least_work_k));
        fast.emplace_back(x(static_cast<double>(p.n)), y(p.fastest_k));
    }
    svg.raw(polyline("least_work_k", total_colour, 2, "", least));
    svg.raw(polyline("fastest_k", time_colour, 2, "", fast));
    for (const auto& [px, py] : fast) {
        svg.raw("<circle cx=\"" + num(px) + "\" cy=\"" + num(py) + "\" r=\"3.5\" fill=\"" + time_colour + "\"/>\n");
    }
    for (const auto& [px, py] : least) {
        svg.raw("<circle cx=\"" + num(px) + "\" cy=\"" + num(py) + "\" r=\"3.5\" fill=\"" + total_colour + "\"/>\n");
    }
    bottom_axis(svg, x, whole_ticks(first_n, last_n, x, 40), y1, "n, the values in the set (log scale)");
    out += "</svg>\n";
    return out;
}

}  // namespace setsort

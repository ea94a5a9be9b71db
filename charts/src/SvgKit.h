#pragma once

// The small SVG plotting kit that the charts of a sweep and of best k
// against n draw with: the page's geometry and fonts, the document and its
// start, linear and log scales, nice ticks, axes, legends, titles, curves,
// markers and each kernel's colour and dash.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "setsort/charts/SvgText.h"
#include "setsort/hybrid_sort.h"

namespace setsort::chart_kit {

using svg_text::escape;
using svg_text::num;

// Geometry, in SVG user units, which are pixels: a chart shows at its
// natural size, so that its text keeps font_size in any window.
constexpr double frame_left = 96;   // Room for the value axis's labels.
// The width of a chart, and where its frames and its text end.
struct Page {
    double width = 900;
    constexpr double frame_right() const { return width - 32; }
    constexpr double text_right() const { return width - 8; }  // No text reaches past it.
};
constexpr double below_frame = 46;  // Tick labels and the axis title under a frame.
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

inline std::string fmt(const char* pattern, double a) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, a);
    return text;
}


// A step of 1, 2 or 5 times a power of ten near span / target_ticks; at
// least min_step.
inline double nice_step(double span, double min_step) {
    const double raw = std::max(span, 1e-9) / target_ticks;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    const double scaled = raw / power;
    const double factor = scaled <= 1 ? 1 : scaled <= 2 ? 2 : scaled <= 5 ? 5 : 10;
    return std::max(factor * power, min_step);
}

// A count as tick labels show it: in full below a million (no "k" suffix
// on a chart whose subject is k), else as 1.5·10⁶.
inline std::string format_count(double v) {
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
    explicit Svg(std::string& out, Page page = {}) : out_(out), page_(page) {}
    const Page& page() const { return page_; }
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
    Page page_;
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
inline std::vector<double> whole_ticks(double first, double last, const Scale& scale, double min_gap) {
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
inline void bottom_axis(Svg& svg, const Scale& x, const std::vector<double>& ticks, double y, const std::string& title) {
    for (double v : ticks) {
        svg.line(x(v), y, x(v), y + 5, "stroke=\"#333333\"");
        svg.text(x(v), y + 18, format_count(v), "middle");
    }
    svg.text((frame_left + svg.page().frame_right()) / 2, y + 38, title, "middle");
}

// Draws the left axis of a frame for values 0..top in steps of step, with
// grid lines, labelled by label().
template <class Label>
inline void left_axis(Svg& svg, double top, double step, double y0, double y1, const std::string& title, Label label) {
    const Scale y(0, top, y1, y0, false);
    for (double v = 0; v <= top + step / 2; v += step) {
        svg.line(frame_left, y(v), svg.page().frame_right(), y(v), "stroke=\"#e6e6e6\"");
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

inline LegendEntry line_entry(std::vector<const char*> colours, std::string label, double width = 2.5, const char* dash = "") {
    return {std::move(colours), std::move(label), LegendEntry::Sample::line, width, dash, 0};
}

inline LegendEntry box_entry(std::vector<const char*> colours, double opacity, std::string label, const char* outline = "") {
    return {std::move(colours), std::move(label), *outline ? LegendEntry::Sample::outlined_box : LegendEntry::Sample::box,
            1, outline, opacity};
}

// The width a legend entry takes: its sample, its label and the gap after it.
constexpr double sample_width = 26;
inline double entry_width(const LegendEntry& e) {
    return sample_width + 6 + svg_text::text_width(e.label, font_size) + 22;
}

// Draws one entry's sample at x on the baseline y.
inline void draw_sample(Svg& svg, const LegendEntry& e, double x, double y) {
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

// Lays out entries in rows from x on the baseline y, wrapping before the
// page's text_right, and draws them when svg is given; returns the rows used.
inline int legend(Svg* svg, const Page& page, double x, double y, const std::vector<LegendEntry>& entries) {
    int rows = 1;
    double at = x;
    for (const LegendEntry& e : entries) {
        if (at > x && at + entry_width(e) - 22 > page.text_right()) {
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

// The lines of a title wrapped at its "; " to fit the page, and their
// height.
inline std::vector<std::string> title_lines(const Page& page, const std::string& title) {
    return svg_text::wrap(title, "; ", page.text_right() - 8, title_size);
}
inline double title_height(const Page& page, const std::string& title) {
    return 14 + title_row * static_cast<double>(title_lines(page, title).size());
}

// Draws a title centred at the top of the chart, or of a set at top.
inline void draw_title(Svg& svg, const std::string& text, double top) {
    double y = top + 24;
    for (const std::string& line : title_lines(svg.page(), text)) {
        svg.text(svg.page().width / 2, y, line, "middle", " font-size=\"15\" font-weight=\"bold\"");
        y += title_row;
    }
}

inline std::string polyline(const char* id, const char* colour, double width, const char* dash,
                     const std::vector<std::pair<double, double>>& xy) {
    std::string points;
    for (const auto& [x, y] : xy) points += num(x) + "," + num(y) + " ";
    return std::string("<polyline data-series=\"") + id + "\" fill=\"none\" stroke=\"" + colour +
           "\" stroke-width=\"" + num(width) + "\"" + (*dash ? std::string(" stroke-dasharray=\"") + dash + "\"" : "") +
           " points=\"" + points + "\"/>\n";
}

// A marker on a curve: a dashed vertical line through the frame and a dot.
inline void marker(Svg& svg, double x, double y, double y0, double y1, const char* colour) {
    svg.line(x, y0, x, y1, std::string("stroke=\"") + colour + "\" stroke-dasharray=\"2 3\"");
    svg.raw("<circle cx=\"" + num(x) + "\" cy=\"" + num(y) + "\" r=\"4.5\" fill=\"" + colour +
            "\" stroke=\"#ffffff\"/>\n");
}

const char* const merge_colour = "#1f77b4";
const char* const shifts_colour = "#ff7f0e";
const char* const total_colour = "#2ca02c";
const char* const key_comparisons_colour = "#7b3294";
const char* const time_colour = "#d62728";

// Each kernel's colour in the time panel and the size chart.
inline const char* kernel_colour(Kernel kernel) {
    switch (kernel) {
        case Kernel::avx512: return "#d62728";
        case Kernel::avx2: return "#e377c2";
        case Kernel::plain: return "#9467bd";
        case Kernel::literal: return "#8c564b";
    }
    return time_colour;
}

// Each kernel's band of k as fast as its fastest is outlined with a dash of
// its own, so that overlapping bands of several kernels stay apart.
inline const char* band_dash(std::size_t kernel) {
    static const char* const dashes[] = {"6 3", "2 2", "9 3 2 3"};
    return dashes[kernel % std::size(dashes)];
}

// The start of a document of width by height user units (as the chart
// writes them) shown at that size in pixels, on a white ground, in the
// sans-serif font of size font_size, titled title.
inline std::string svg_start(const std::string& width, const std::string& height, const char* font_size,
                             const std::string& title) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + width +
           "\" height=\"" + height + "\" viewBox=\"0 0 " + width + " " + height +
           "\" preserveAspectRatio=\"xMidYMin meet\" font-family=\"sans-serif\" font-size=\"" +
           font_size + "\">\n<title>" + escape(title) + "</title>\n" + "<rect x=\"0\" y=\"0\" width=\"" + width +
           "\" height=\"" + height + "\" fill=\"#ffffff\"/>\n";
}

// The document's start for a chart of the page's width by height.
inline std::string document_start(const Page& page, double height, const std::string& title) {
    return svg_start(fmt("%.0f", page.width), fmt("%.0f", height), "13", title);
}

}  // namespace setsort::chart_kit

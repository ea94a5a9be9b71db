#include "Chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace {

// Panel geometry, in SVG user units (pixels at 100% zoom).
constexpr double panel_width = 820;
constexpr double panel_height = 420;
constexpr double margin_left = 90;
constexpr double margin_right = 90;
constexpr double margin_top = 78;
constexpr double margin_bottom = 56;
// Tick marks aimed at per axis; the nice step chosen gives 4 to 10.
constexpr double target_ticks = 6;

struct Series {
    const char* id;
    const char* label;
    const char* colour;
    bool right_axis;
    const char* dash;
};

constexpr Series series[] = {
    {"merge_comparisons", "merge comparisons", "#1f77b4", false, ""},
    {"insertion_shifts", "insertion shifts", "#ff7f0e", false, ""},
    {"total", "total work", "#2ca02c", false, ""},
    {"ns", "median time (right axis)", "#d62728", true, "6 4"},
};

double value_of(const SweepPoint& p, std::string_view id) {
    if (id == "merge_comparisons") return static_cast<double>(p.merge_comparisons);
    if (id == "insertion_shifts") return static_cast<double>(p.insertion_shifts);
    if (id == "total") return static_cast<double>(p.total());
    return static_cast<double>(p.ns);
}

std::string format(const char* pattern, double a) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, a);
    return text;
}

// A step of 1, 2 or 5 times a power of ten near span / target_ticks.
double nice_step(double span) {
    const double raw = std::max(span, 1.0) / target_ticks;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    const double scaled = raw / power;
    const double factor = scaled <= 1 ? 1 : scaled <= 2 ? 2 : scaled <= 5 ? 5 : 10;
    return factor * power;
}

// A count with a k, M or G suffix, as tick labels show it.
std::string format_count(double v) {
    if (v >= 1e9) return format("%gG", v / 1e9);
    if (v >= 1e6) return format("%gM", v / 1e6);
    if (v >= 1e3) return format("%gk", v / 1e3);
    return format("%g", v);
}

// A time in nanoseconds in the unit that suits the axis's largest value.
std::string format_time(double ns, double axis_max) {
    if (axis_max >= 1e7) return format("%g ms", ns / 1e6);
    if (axis_max >= 1e4) return format("%g \u00b5s", ns / 1e3);
    return format("%g ns", ns);
}

class Panel {
public:
    Panel(std::string& svg, const SetSweep& sweep, double top) : svg_(svg), sweep_(sweep), top_(top) {
        x0_ = margin_left;
        x1_ = panel_width - margin_right;
        y0_ = top + margin_top;
        y1_ = top + panel_height - margin_bottom;
        k_min_ = sweep.points.front().k;
        k_max_ = sweep.points.back().k;
        if (k_min_ == k_max_) {
            k_min_ -= 1;
            k_max_ += 1;
        }
        double max_count = 1;
        double max_ns = 1;
        for (const SweepPoint& p : sweep.points) {
            max_count = std::max(max_count, static_cast<double>(p.total()));
            max_ns = std::max(max_ns, static_cast<double>(p.ns));
        }
        count_step_ = nice_step(max_count);
        count_max_ = std::ceil(max_count / count_step_) * count_step_;
        ns_step_ = nice_step(max_ns);
        ns_max_ = std::ceil(max_ns / ns_step_) * ns_step_;
    }

    void draw() {
        frame_and_title();
        left_axis();
        right_axis();
        k_axis();
        for (const Series& s : series) line(s);
        markers();
        legend();
    }

private:
    double x(double k) const { return x0_ + (k - k_min_) / (k_max_ - k_min_) * (x1_ - x0_); }
    double y_count(double v) const { return y1_ - v / count_max_ * (y1_ - y0_); }
    double y_ns(double v) const { return y1_ - v / ns_max_ * (y1_ - y0_); }

    void add(const std::string& s) { svg_ += s; }
    void text(double tx, double ty, const std::string& body, const char* anchor, const char* extra = "") {
        add(format("<text x=\"%.1f\"", tx) + format(" y=\"%.1f\"", ty) + " text-anchor=\"" + anchor +
            "\"" + extra + ">" + body + "</text>\n");
    }

    void frame_and_title() {
        add(format("<rect x=\"0\" y=\"%.1f\"", top_) + format(" width=\"%.0f\"", panel_width) +
            format(" height=\"%.0f\" fill=\"#ffffff\"/>\n", panel_height));
        text(panel_width / 2, top_ + 26,
             "Set " + std::to_string(sweep_.set) + ": n = " + std::to_string(sweep_.n) +
                 ", work and time against k",
             "middle", " font-size=\"17\" font-weight=\"bold\"");
        add(format("<rect x=\"%.1f\"", x0_) + format(" y=\"%.1f\"", y0_) +
            format(" width=\"%.1f\"", x1_ - x0_) +
            format(" height=\"%.1f\" fill=\"none\" stroke=\"#333333\"/>\n", y1_ - y0_));
    }

    void left_axis() {
        for (double v = 0; v <= count_max_ + count_step_ / 2; v += count_step_) {
            const double ty = y_count(v);
            add(format("<line x1=\"%.1f\"", x0_) + format(" x2=\"%.1f\"", x1_) + format(" y1=\"%.1f\"", ty) +
                format(" y2=\"%.1f\" stroke=\"#e3e3e3\"/>\n", ty));
            add(format("<line x1=\"%.1f\"", x0_ - 5) + format(" x2=\"%.1f\"", x0_) +
                format(" y1=\"%.1f\"", ty) + format(" y2=\"%.1f\" stroke=\"#333333\"/>\n", ty));
            text(x0_ - 8, ty + 4, format_count(v), "end");
        }
        const double mid = (y0_ + y1_) / 2;
        text(22, mid, "comparisons and shifts", "middle",
             format(" transform=\"rotate(-90 22 %.1f)\"", mid).c_str());
    }

    void right_axis() {
        for (double v = 0; v <= ns_max_ + ns_step_ / 2; v += ns_step_) {
            const double ty = y_ns(v);
            add(format("<line x1=\"%.1f\"", x1_) + format(" x2=\"%.1f\"", x1_ + 5) +
                format(" y1=\"%.1f\"", ty) + format(" y2=\"%.1f\" stroke=\"#d62728\"/>\n", ty));
            text(x1_ + 8, ty + 4, format_time(v, ns_max_), "start", " fill=\"#d62728\"");
        }
        const double mid = (y0_ + y1_) / 2;
        const double lx = panel_width - 18;
        text(lx, mid, "median time of one sort", "middle",
             (format(" fill=\"#d62728\" transform=\"rotate(90 %.1f", lx) + format(" %.1f)\"", mid)).c_str());
    }

    void k_axis() {
        const double step = std::max(1.0, nice_step(k_max_ - k_min_));
        for (double k = std::ceil(k_min_ / step) * step; k <= k_max_; k += step) {
            const double tx = x(k);
            add(format("<line x1=\"%.1f\"", tx) + format(" x2=\"%.1f\"", tx) + format(" y1=\"%.1f\"", y1_) +
                format(" y2=\"%.1f\" stroke=\"#333333\"/>\n", y1_ + 5));
            text(tx, y1_ + 20, format("%g", k), "middle");
        }
        text((x0_ + x1_) / 2, y1_ + 42, "k (ranges of at most k elements are insertion-sorted)", "middle");
    }

    void line(const Series& s) {
        std::string points;
        for (const SweepPoint& p : sweep_.points) {
            const double v = value_of(p, s.id);
            points += format("%.1f,", x(p.k)) + format("%.1f ", s.right_axis ? y_ns(v) : y_count(v));
        }
        add(std::string("<polyline data-series=\"") + s.id + "\" fill=\"none\" stroke=\"" + s.colour +
            "\" stroke-width=\"2\"" + (*s.dash ? std::string(" stroke-dasharray=\"") + s.dash + "\"" : "") +
            " points=\"" + points + "\"/>\n");
    }

    void marker(const SweepPoint& p, double py, const char* colour, const std::string& label, double label_y) {
        const double px = x(p.k);
        add(format("<line x1=\"%.1f\"", px) + format(" x2=\"%.1f\"", px) + format(" y1=\"%.1f\"", y0_) +
            format(" y2=\"%.1f\" stroke=\"", y1_) + colour + "\" stroke-dasharray=\"2 3\"/>\n");
        add(format("<circle cx=\"%.1f\"", px) + format(" cy=\"%.1f\" r=\"5\" fill=\"", py) + colour +
            "\" stroke=\"#ffffff\"/>\n");
        const bool right_half = px > (x0_ + x1_) / 2;
        text(right_half ? px - 6 : px + 6, label_y, label, right_half ? "end" : "start",
             (std::string(" fill=\"") + colour + "\" font-weight=\"bold\"").c_str());
    }

    void markers() {
        const SweepPoint& least = sweep_.points[least_work_point(sweep_)];
        const SweepPoint& fast = sweep_.points[fastest_point(sweep_)];
        marker(least, y_count(static_cast<double>(least.total())), "#2ca02c",
               "least work: k = " + std::to_string(least.k) + " (" + format_count(static_cast<double>(least.total())) + ")",
               y0_ + 18);
        marker(fast, y_ns(static_cast<double>(fast.ns)), "#d62728",
               "fastest: k = " + std::to_string(fast.k) + " (" + format_time(static_cast<double>(fast.ns), ns_max_) + ")",
               y0_ + 36);
    }

    void legend() {
        double lx = x0_;
        const double ly = top_ + 52;
        for (const Series& s : series) {
            add(format("<line x1=\"%.1f\"", lx) + format(" x2=\"%.1f\"", lx + 26) + format(" y1=\"%.1f\"", ly) +
                format(" y2=\"%.1f\" stroke=\"", ly) + s.colour + "\" stroke-width=\"3\"" +
                (*s.dash ? std::string(" stroke-dasharray=\"") + s.dash + "\"" : "") + "/>\n");
            text(lx + 32, ly + 4, s.label, "start");
            lx += 48 + 7.4 * static_cast<double>(std::string_view(s.label).size());
        }
    }

    std::string& svg_;
    const SetSweep& sweep_;
    double top_;
    double x0_, x1_, y0_, y1_;
    double k_min_, k_max_;
    double count_step_, count_max_, ns_step_, ns_max_;
};

}  // namespace

std::string render_svg(const std::vector<SetSweep>& sweeps) {
    const double height = panel_height * static_cast<double>(std::max<std::size_t>(sweeps.size(), 1));
    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += format("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\"", panel_width) +
           format(" height=\"%.0f\"", height) + format(" viewBox=\"0 0 %.0f", panel_width) +
           format(" %.0f\" font-family=\"sans-serif\" font-size=\"13\">\n", height);
    svg += "<title>ksweep: merge comparisons, insertion shifts and time against k</title>\n";
    double top = 0;
    for (const SetSweep& sweep : sweeps) {
        if (sweep.points.empty()) continue;
        Panel(svg, sweep, top).draw();
        top += panel_height;
    }
    svg += "</svg>\n";
    return svg;
}

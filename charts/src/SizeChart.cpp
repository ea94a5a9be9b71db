// The chart of best k against n.
#include <algorithm>
#include <cmath>

#include "SvgKit.h"
#include "setsort/charts/SvgText.h"
#include "setsort/analysis/Duration.h"
#include "setsort/charts/Charts.h"

namespace setsort {

using namespace chart_kit;

namespace {

// The chart's width: one frame, wide enough for its legend in two rows.
constexpr Page size_page{};
// The colour of the lg n reference.
const char* const reference_colour = "#555555";

// What a point of the chart says on hover.
std::string hover_text(const SizePoint& p) {
    return "n = " + std::to_string(p.n) + ", " + kernel_name(p.kernel) + ": least work at k = " +
           std::to_string(p.least_work_k) + " (" + std::to_string(p.least_work_total) + "), fastest k = " +
           std::to_string(p.fastest_k) + " (" + format_duration(p.fastest_ns) + "), as fast: k " + p.band +
           ", no slower than merge sort alone to k = " + std::to_string(p.break_even_k) +
           (p.break_even_beyond ? " or beyond" : "");
}

// A reference c lg n fitted to one series, drawn only where it fits
// (min_lg_n_r_squared).
struct Reference {
    std::string id;
    std::string label;
    const char* colour;
    LgNFit fit;
};

// The references that fit: to the k of least work (of the first kernel)
// and to each kernel's fastest k.
std::vector<Reference> references(const std::vector<SizePoint>& points, const std::vector<Kernel>& kernels) {
    std::vector<Reference> all;
    if (points.empty()) return all;
    all.push_back({"lg_n_least_work", "the k of least work", total_colour,
                   fit_lg_n(points, kernels.front(), SizeSeries::least_work)});
    for (const Kernel kernel : kernels) {
        all.push_back({std::string("lg_n_fastest_") + kernel_name(kernel),
                       std::string("the fastest k, ") + kernel_name(kernel), kernel_colour(kernel),
                       fit_lg_n(points, kernel, SizeSeries::fastest)});
    }
    std::erase_if(all, [](const Reference& r) { return !r.fit.fits(); });
    return all;
}

// The legend: least work, each kernel's fastest k and band, and the
// references c lg n that fit, or that none does.
std::vector<LegendEntry> size_legend(const std::vector<Kernel>& kernels, const std::vector<Reference>& fitted) {
    std::vector<LegendEntry> entries{line_entry({total_colour}, "k of least work")};
    for (const Kernel kernel : kernels) {
        entries.push_back(line_entry({kernel_colour(kernel)}, std::string("fastest, ") + kernel_name(kernel)));
    }
    for (const Kernel kernel : kernels) {
        entries.push_back(line_entry({kernel_colour(kernel)},
                                     std::string("no slower than merge sort (k = 1) up to, ") + kernel_name(kernel), 1.5,
                                     "6 3"));
    }
    for (std::size_t i = 0; i < kernels.size(); ++i) {
        entries.push_back(
            box_entry({kernel_colour(kernels[i])}, 0.16, std::string("as fast, ") + kernel_name(kernels[i]), band_dash(i)));
    }
    for (const Reference& r : fitted) {
        char label[160];
        std::snprintf(label, sizeof label, "%.2g lg n, fitted to %s (R\u00b2 %.2f)", r.fit.c, r.label.c_str(),
                      r.fit.r_squared);
        entries.push_back(line_entry({r.colour}, label, 1.2, "2 3"));
    }
    if (fitted.empty()) entries.push_back(line_entry({reference_colour}, "no c lg n fits these ks (see the text)", 0));
    return entries;
}

// The frame of the chart: the measured n (ascending) on a log scale across,
// k up, from y0 at the top to y1.
struct SizeFrame {
    std::vector<double> ns;
    Scale x;
    Scale y;
    double y0;
    double y1;
    double k_top;   // The top of the k axis, and
    double k_step;  // its step between ticks.

    // Where the step of a measured n begins and ends across: halfway (on
    // the log scale) to the neighbouring n, or a few pixels past a lone one.
    std::pair<double, double> step_edges(double n) const {
        const auto at = static_cast<std::size_t>(std::find(ns.begin(), ns.end(), n) - ns.begin());
        const double left = at == 0 ? x(n) - 8 : (x(ns[at - 1]) + x(n)) / 2;
        const double right = at + 1 == ns.size() ? x(n) + 8 : (x(n) + x(ns[at + 1])) / 2;
        return std::pair{std::max(left, frame_left), std::min(right, size_page.frame_right())};
    }
};

// The frame for points (not empty) between y0 and y1.
SizeFrame size_frame(const std::vector<SizePoint>& points, double y0, double y1) {
    std::vector<double> ns;
    for (const SizePoint& p : points) {
        if (ns.empty() || ns.back() != static_cast<double>(p.n)) ns.push_back(static_cast<double>(p.n));
    }
    const Scale x(ns.front(), ns.back(), frame_left, size_page.frame_right(), true);
    double max_k = 1;
    for (const SizePoint& p : points) {
        max_k = std::max({max_k, static_cast<double>(p.band_to), static_cast<double>(p.least_work_k),
                          static_cast<double>(p.break_even_k)});
    }
    const double step = nice_step(max_k, 1);
    const double k_top = std::ceil(max_k / step) * step;
    return SizeFrame{std::move(ns), x, Scale(0, k_top, y1, y0, false), y0, y1, k_top, step};
}

// Each kernel's band: a step at each measured n, each kernel in a slice of
// its own width, side by side with the others', so that no band hides
// another.
void draw_size_bands(Svg& svg, const SizeFrame& f, const std::vector<SizePoint>& points,
                     const std::vector<Kernel>& kernels) {
    for (std::size_t i = 0; i < kernels.size(); ++i) {
        const Kernel kernel = kernels[i];
        std::string band = std::string("<g data-band=\"as_fast\" data-kernel=\"") + kernel_name(kernel) + "\" fill=\"" +
                           kernel_colour(kernel) + "\" fill-opacity=\"0.16\" stroke=\"" + kernel_colour(kernel) +
                           "\" stroke-dasharray=\"" + band_dash(i) + "\">\n";
        for (const SizePoint& p : points) {
            if (p.kernel != kernel) continue;
            const auto [from, to] = f.step_edges(static_cast<double>(p.n));
            const double slice = (to - from) / static_cast<double>(kernels.size());
            const double x0 = from + slice * static_cast<double>(i);
            band += "<rect x=\"" + num(x0) + "\" y=\"" + num(f.y(p.band_to + 0.5)) + "\" width=\"" + num(slice) +
                    "\" height=\"" + num(f.y(p.band_from - 0.5) - f.y(p.band_to + 0.5)) + "\"/>\n";
        }
        svg.raw(band + "</g>\n");
    }
}

// c lg n across the measured range, in 60 pieces.
void draw_lg_n(Svg& svg, const SizeFrame& f, const Reference& r) {
    const double c = r.fit.c;
    std::vector<std::pair<double, double>> reference;
    for (int i = 0; i <= 60; ++i) {
        const double n = f.ns.front() * std::pow(f.ns.back() / f.ns.front(), i / 60.0);
        reference.emplace_back(f.x(n), std::clamp(f.y(c * std::log2(std::max(n, 2.0))), f.y0, f.y1));
    }
    svg.raw(polyline(r.id.c_str(), r.colour, 1.2, "2 3", reference));
}

// The k that k_of gives at each point of kernel's: a step, level from its
// n across the stretch it reaches (as the bands do), not a slope, with a
// dot to hover over at each n.
template <class KOf>
void draw_k_steps(Svg& svg, const SizeFrame& f, const std::vector<SizePoint>& points, Kernel kernel,
                  const std::string& id, const char* colour, KOf k_of, const char* dash = "") {
    std::vector<std::pair<double, double>> xy;
    std::string dots;
    for (const SizePoint& p : points) {
        if (p.kernel != kernel) continue;
        const int k = k_of(p);
        const auto [from, to] = f.step_edges(static_cast<double>(p.n));
        xy.emplace_back(from, f.y(k));
        xy.emplace_back(to, f.y(k));
        dots += "<circle cx=\"" + num(f.x(static_cast<double>(p.n))) + "\" cy=\"" + num(f.y(k)) + "\" r=\"3.5\" fill=\"" +
                colour + "\"><title>" + svg_text::escape(hover_text(p)) + "</title></circle>\n";
    }
    svg.raw(polyline(id.c_str(), colour, *dash ? 1.5 : 2, dash, xy));
    svg.raw(dots);
}

}  // namespace

std::string render_size_svg(const std::vector<SizePoint>& points, const std::string& what) {
    const std::vector<Kernel> kernels = size_kernels(points);
    const std::string heading = "The best k against n (" + what + ")";
    const std::vector<Reference> fitted = references(points, kernels);
    const std::vector<LegendEntry> entries = size_legend(kernels, fitted);
    const double top = title_height(size_page, heading);
    const double y0 = top + first_row + legend_row * (legend(nullptr, size_page, frame_left, 0, entries) - 1) + header_gap;
    const double frame_height = 300;
    const double y1 = y0 + frame_height;
    const double height = y1 + below_frame + 10;
    std::string out = document_start(size_page, height, "ksweep: the best k against n; " + what);
    Svg svg(out, size_page);
    draw_title(svg, heading, 0);
    if (points.empty()) {
        out += "</svg>\n";
        return out;
    }
    const SizeFrame f = size_frame(points, y0, y1);
    legend(&svg, size_page, frame_left, top + first_row, entries);
    svg.rect(frame_left, y0, size_page.frame_right() - frame_left, y1 - y0, "fill=\"#ffffff\" stroke=\"#333333\"");
    left_axis(svg, f.k_top, f.k_step, y0, y1, "k", [](double v) { return fmt("%g", v); });
    draw_size_bands(svg, f, points, kernels);
    for (const Reference& r : fitted) draw_lg_n(svg, f, r);
    draw_k_steps(svg, f, points, kernels.front(), "least_work_k", total_colour,
                 [](const SizePoint& p) { return p.least_work_k; });
    for (const Kernel kernel : kernels) {
        const std::string id = kernels.size() == 1 ? std::string("fastest_k")
                                                   : std::string("fastest_k_") + kernel_name(kernel);
        draw_k_steps(svg, f, points, kernel, id, kernel_colour(kernel), [](const SizePoint& p) { return p.fastest_k; });
        draw_k_steps(svg, f, points, kernel, std::string("break_even_k_") + kernel_name(kernel), kernel_colour(kernel),
                     [](const SizePoint& p) { return p.break_even_k; }, "6 3");
    }
    bottom_axis(svg, f.x, whole_ticks(f.ns.front(), f.ns.back(), f.x, 40), y1, "n, the values in the set (log scale)");
    out += "</svg>\n";
    return out;
}

}  // namespace setsort

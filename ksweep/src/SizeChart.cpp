// The chart of best k against n.
#include <algorithm>
#include <cmath>

#include "SvgKit.h"
#include "SvgText.h"
#include "setsort/analysis/Duration.h"
#include "ksweep/Chart.h"

namespace setsort {

using namespace chart_kit;

namespace {

// The colour of the lg n reference.
const char* const reference_colour = "#555555";

// What a point of the chart says on hover.
std::string hover_text(const SizePoint& p) {
    return "n = " + std::to_string(p.n) + ", " + kernel_name(p.kernel) + ": least work at k = " +
           std::to_string(p.least_work_k) + " (" + std::to_string(p.least_work_total) + "), fastest k = " +
           std::to_string(p.fastest_k) + " (" + format_duration(p.fastest_ns) + "), as fast: k " + p.band;
}

}  // namespace

std::string render_size_svg(const std::vector<SizePoint>& points, const std::string& what) {
    std::vector<Kernel> kernels;
    for (const SizePoint& p : points) {
        if (std::find(kernels.begin(), kernels.end(), p.kernel) == kernels.end()) kernels.push_back(p.kernel);
    }
    const std::string heading = "The best k against n (" + what + ")";
    // The textbook's reference: a k proportional to lg n, scaled to the
    // least-work ks by least squares (c = sum k lg n / sum (lg n)^2).
    double k_lg = 0;
    double lg_lg = 0;
    for (const SizePoint& p : points) {
        if (p.kernel != points.front().kernel || p.n < 2) continue;
        const double lg = std::log2(static_cast<double>(p.n));
        k_lg += p.least_work_k * lg;
        lg_lg += lg * lg;
    }
    const double c = lg_lg > 0 ? k_lg / lg_lg : 0;
    std::vector<LegendEntry> entries{line_entry({total_colour}, "k of least work"),
                                     line_entry({reference_colour}, fmt("%.2g lg n, fitted to it", c), 1.2, "2 3")};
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
    // c lg n across the measured range, in 60 pieces.
    std::vector<std::pair<double, double>> reference;
    for (int i = 0; i <= 60; ++i) {
        const double n = ns.front() * std::pow(ns.back() / ns.front(), i / 60.0);
        reference.emplace_back(x(n), std::clamp(y(c * std::log2(std::max(n, 2.0))), y0, y1));
    }
    svg.raw(polyline("lg_n", reference_colour, 1.2, "2 3", reference));
    // Each measured k holds from its n to the next one's: a step, level
    // across the stretch its n reaches (as the bands do), not a slope.
    auto steps = [&](const char* id, const char* colour, const std::vector<std::pair<const SizePoint*, int>>& at) {
        std::vector<std::pair<double, double>> xy;
        for (const auto& [p, k] : at) {
            const auto [from, to] = step_edges(static_cast<double>(p->n));
            xy.emplace_back(from, y(k));
            xy.emplace_back(to, y(k));
        }
        svg.raw(polyline(id, colour, 2, "", xy));
        for (const auto& [p, k] : at) {
            svg.raw("<circle cx=\"" + num(x(static_cast<double>(p->n))) + "\" cy=\"" + num(y(k)) + "\" r=\"3.5\" fill=\"" +
                    colour + "\"><title>" + svg_text::escape(hover_text(*p)) + "</title></circle>\n");
        }
    };
    std::vector<std::pair<const SizePoint*, int>> least;
    for (const SizePoint& p : points) {
        if (p.kernel == kernels.front()) least.emplace_back(&p, p.least_work_k);
    }
    steps("least_work_k", total_colour, least);
    for (const Kernel kernel : kernels) {
        std::vector<std::pair<const SizePoint*, int>> fast;
        for (const SizePoint& p : points) {
            if (p.kernel == kernel) fast.emplace_back(&p, p.fastest_k);
        }
        const std::string id = kernels.size() == 1 ? std::string("fastest_k")
                                                   : std::string("fastest_k_") + kernel_name(kernel);
        steps(id.c_str(), kernel_colour(kernel), fast);
    }
    bottom_axis(svg, x, whole_ticks(ns.front(), ns.back(), x, 40), y1, "n, the values in the set (log scale)");
    out += "</svg>\n";
    return out;
}

}  // namespace setsort

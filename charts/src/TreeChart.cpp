#include "setsort/charts/Charts.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "SvgKit.h"
#include "setsort/charts/SvgText.h"
#include "setsort/analysis/Levels.h"

namespace setsort {

namespace {

using chart_kit::Svg;
using chart_kit::svg_start;
using svg_text::escape;
using svg_text::num;
using svg_text::text_width;

// Geometry of the tree chart, in SVG user units.
constexpr double margin = 16;
constexpr double font_size = 12;
constexpr double title_size = 15;
constexpr double title_row = 20;
constexpr double line_height = 16;   // Of a line of text in a box.
constexpr double column_width = 14;  // Of a line of text turned upright in a box.
constexpr double box_gap = 4;        // Between neighbouring boxes.
constexpr double box_padding = 4;    // Inside a box, around its text.
constexpr double row_gap = 14;       // Between the rows of two depths.
// The widest a tree may be: wider ones give each index less room, down to
// min_per_index, and turn the text of boxes too narrow for it upright.
constexpr double max_tree_width = 1400;
constexpr double min_per_index = 20;

std::string plural(std::int64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// One line of a box's text: read across, or turned upright (rotated a
// quarter turn, read from the bottom).
struct BoxLine {
    std::string text;
    bool upright = false;
    std::string style;  // Extra attributes.
};

// The lines of a box of inner width w: the first of the candidates that
// fits across, else the last one turned upright.
BoxLine fitting(const std::vector<std::string>& candidates, double w, const std::string& style) {
    for (const std::string& c : candidates) {
        if (text_width(c, font_size) <= w) return {c, false, style};
    }
    return {candidates.back(), true, style};
}

// The values of a box of inner width w, as lines across when each value
// fits (as many to a line as fit), else as upright columns side by side.
std::vector<BoxLine> value_lines(const std::vector<int>& values, double w) {
    std::vector<std::string> texts;
    for (const int v : values) texts.push_back(std::to_string(v));
    const bool across = std::all_of(texts.begin(), texts.end(), [&](const std::string& t) {
        return text_width(t, font_size) <= w;
    });
    std::vector<BoxLine> lines;
    if (across) {
        std::string line;
        for (const std::string& t : texts) {
            const std::string longer = line.empty() ? t : line + " " + t;
            if (!line.empty() && text_width(longer, font_size) > w) {
                lines.push_back({line});
                line = t;
            } else {
                line = longer;
            }
        }
        lines.push_back({line});
        return lines;
    }
    const auto columns = static_cast<std::size_t>(std::max(1.0, std::floor(w / column_width)));
    const std::size_t per_column = (texts.size() + columns - 1) / columns;
    for (std::size_t from = 0; from < texts.size(); from += per_column) {
        std::string column;
        for (std::size_t i = from; i < std::min(texts.size(), from + per_column); ++i) {
            column += (column.empty() ? "" : " ") + texts[i];
        }
        lines.push_back({column, true});
    }
    return lines;
}

// Values separated by spaces: "5 2 9".
std::string joined(const std::vector<int>& values) {
    std::string text;
    for (const int v : values) {
        if (!text.empty()) text.push_back(' ');
        text.append(std::to_string(v));
    }
    return text;
}

// A range's box: where it stands and what it says.
struct Box {
    const TreeRange* range;
    double x;
    double w;
    BoxLine index;
    std::vector<BoxLine> input;   // The range's values as they came, in grey.
    std::vector<BoxLine> values;  // Its values once sorted.
    BoxLine count;
};

// The height the lines take: a line across takes line_height; upright ones
// stand side by side and take the length of the longest.
double lines_height(const std::vector<BoxLine>& lines) {
    double across = 0;
    double upright = 0;
    for (const BoxLine& l : lines) {
        if (l.upright) {
            upright = std::max(upright, text_width(l.text, font_size) + 4);
        } else {
            across += line_height;
        }
    }
    return across + upright;
}

double box_height(const Box& b) {
    return 2 * box_padding + lines_height({b.index}) + lines_height(b.input) + lines_height(b.values) +
           lines_height({b.count});
}

// Draws lines centred at middle from y down; returns the y below them.
double draw_lines(std::string& out, const std::vector<BoxLine>& lines, double middle, double y) {
    const auto upright = static_cast<double>(std::count_if(lines.begin(), lines.end(), [](const BoxLine& l) { return l.upright; }));
    double column = middle - column_width * (upright - 1) / 2;
    double tallest = 0;
    for (const BoxLine& l : lines) {
        if (!l.upright) {
            y += line_height;
            Svg(out).text(middle, y - 4, l.text, "middle", l.style);
            continue;
        }
        // Upright: its baseline runs up the column, from below the lines
        // across above it.
        const double length = text_width(l.text, font_size);
        const double base_x = column + 4;
        const double base_y = y + 2 + length;
        out += "<text x=\"" + num(base_x) + "\" y=\"" + num(base_y) + "\" transform=\"rotate(-90 " + num(base_x) + " " +
               num(base_y) + ")\"" + l.style + ">" + escape(l.text) + "</text>\n";
        tallest = std::max(tallest, length + 4);
        column += column_width;
    }
    return y + tallest;
}

// What the tree's ranges add up to, and what sizes its boxes.
struct TreeTotals {
    std::int64_t m_cmp = 0;
    std::int64_t i_cmp = 0;
    std::size_t widest = 1;  // The characters of the widest value.
    int depths = 1;
    std::int64_t most_shifts = 1;  // Of any leaf, for the shading.
};
TreeTotals totals_of(const std::vector<TreeRange>& ranges) {
    TreeTotals t;
    for (const TreeRange& r : ranges) {
        t.m_cmp += r.merge_comparisons;
        t.i_cmp += r.insertion_shifts;
        for (const int x : r.sorted) t.widest = std::max(t.widest, std::to_string(x).size());
        t.depths = std::max(t.depths, r.depth + 1);
        t.most_shifts = std::max(t.most_shifts, r.insertion_shifts);
    }
    return t;
}

// The box of range r, per_index wide for each of its indexes, from left.
Box box_of(const TreeRange& r, const std::vector<int>& values, double left, double per_index) {
    Box b{&r, left + per_index * r.p + box_gap / 2, per_index * (r.r - r.p + 1) - box_gap, {}, {}, {}};
    const double inner = b.w - 2;
    const std::string p = std::to_string(r.p);
    b.index = fitting(r.p == r.r ? std::vector<std::string>{"[" + p + "]", p}
                                 : std::vector<std::string>{"[" + p + ".." + std::to_string(r.r) + "]",
                                                            p + "-" + std::to_string(r.r)},
                      inner, " fill=\"#555555\"");
    b.input = value_lines(std::vector<int>(values.begin() + r.p, values.begin() + r.r + 1), inner);
    for (BoxLine& line : b.input) line.style = " fill=\"#8c8c8c\" font-style=\"italic\"";
    b.values = value_lines(r.sorted, inner);
    const std::int64_t count = r.leaf ? r.insertion_shifts : r.merge_comparisons;
    b.count = fitting({r.leaf ? plural(count, "shift", "shifts") : plural(count, "comparison", "comparisons"),
                       std::to_string(count)},
                      inner,
                      std::string(" font-weight=\"bold\" fill=\"") + (r.leaf ? "#b35806" : "#1f77b4") +
                          "\" data-count=\"" + std::to_string(count) + "\"");
    return b;
}

// Draws box b, y from the top and h high: a leaf shaded the deeper the more
// it shifted (against most_shifts), a merge white; its range, its input, its
// sorted values and its count, with all of them on hover.
void draw_box(std::string& out, Svg& svg, const Box& b, const std::vector<int>& values, double y, double h,
              std::int64_t most_shifts) {
    const TreeRange& r = *b.range;
    const double shade =
        r.leaf ? 0.12 + 0.5 * static_cast<double>(r.insertion_shifts) / static_cast<double>(most_shifts) : 0;
    out += std::string("<g data-range=\"") + std::to_string(r.p) + ".." + std::to_string(r.r) + "\" data-kind=\"" +
           (r.leaf ? "leaf" : "merge") + "\">\n";
    svg.rect(b.x, y, b.w, h,
             std::string("rx=\"4\" fill=\"") + (r.leaf ? "#ff7f0e" : "#ffffff") + "\" fill-opacity=\"" +
                 (r.leaf ? num(shade) : "1") + "\" stroke=\"" + (r.leaf ? "#ff7f0e" : "#1f77b4") + "\"");
    const double middle = b.x + b.w / 2;
    const std::string input = joined(std::vector<int>(values.begin() + r.p, values.begin() + r.r + 1));
    out += "<title>" + escape("[" + std::to_string(r.p) + ".." + std::to_string(r.r) + "]: in " + input +
                              "; sorted " + joined(r.sorted) + "; " +
                              (r.leaf ? plural(r.insertion_shifts, "shift", "shifts")
                                      : plural(r.merge_comparisons, "comparison", "comparisons"))) +
           "</title>\n";
    double at = draw_lines(out, {b.index}, middle, y + box_padding);
    at = draw_lines(out, b.input, middle, at);
    at = draw_lines(out, b.values, middle, at);
    draw_lines(out, {b.count}, middle, at);
    out += "</g>\n";
}

}  // namespace

std::string render_tree_svg(const std::vector<int>& values, int k, const std::string& title) {
    const std::vector<TreeRange> ranges = tree_ranges(values, k);
    const TreeTotals sums = totals_of(ranges);
    // Each index gets room for one value and its space, or less when the
    // tree would grow too wide.
    const double natural = std::max(44.0, static_cast<double>(sums.widest + 1) * svg_text::glyph_width * font_size + 4);
    const double per_index = std::min(natural, std::max(min_per_index, max_tree_width / static_cast<double>(values.size())));
    const double tree_width = per_index * static_cast<double>(values.size());
    const std::string totals = "totals: " + plural(sums.m_cmp, "merge comparison", "merge comparisons") + ", " +
                               plural(sums.i_cmp, "insertion shift", "insertion shifts") + " (k = " + std::to_string(k) + ")";
    const double width = std::max(2 * margin + tree_width, 2 * margin + text_width(totals, font_size));
    const std::vector<std::string> title_lines = svg_text::wrap(title, " ", width - 2 * margin, title_size);
    // The boxes, and the height of each depth's row.
    std::vector<Box> boxes;
    std::vector<double> row_heights(static_cast<std::size_t>(sums.depths), 0);
    for (const TreeRange& r : ranges) {
        Box b = box_of(r, values, (width - tree_width) / 2, per_index);
        double& row = row_heights[static_cast<std::size_t>(r.depth)];
        row = std::max(row, box_height(b));
        boxes.push_back(std::move(b));
    }
    std::vector<double> row_top(static_cast<std::size_t>(sums.depths) + 1);
    row_top[0] = 14 + title_row * static_cast<double>(title_lines.size()) + 8;
    for (std::size_t d = 0; d < row_heights.size(); ++d) row_top[d + 1] = row_top[d] + row_heights[d] + row_gap;
    const double height = row_top.back() + 30;
    std::string out = svg_start(num(width), num(height), "12", title);
    Svg svg(out);
    double title_y = 24;
    for (const std::string& line : title_lines) {
        svg.text(width / 2, title_y, line, "middle", " font-size=\"15\" font-weight=\"bold\"");
        title_y += title_row;
    }
    for (const Box& b : boxes) {
        const auto depth = static_cast<std::size_t>(b.range->depth);
        draw_box(out, svg, b, values, row_top[depth], row_heights[depth], sums.most_shifts);
    }
    svg.text(width / 2, row_top.back() + 8, totals, "middle",
             " font-weight=\"bold\" data-totals=\"" + std::to_string(sums.m_cmp) + " " + std::to_string(sums.i_cmp) + "\"");
    out += "</svg>\n";
    return out;
}

}  // namespace setsort

/*
 * Draws the split tree of a small array as one SVG string. The ranges come from tree_ranges and
 * are walked three times: to add up the work, to find the extremes that fix the scale, and to draw
 * one box per range. All coordinates follow from the width given to one array index, so a child's
 * box lies under the part of its parent that it covers. Text from outside goes through escape and
 * numbers through num before they enter the markup.
 */
#include "TreeChart.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "SvgText.h"
#include "setsort/analysis/Levels.h"

namespace setsort {

namespace {

// Geometry of the tree chart, in SVG user units.
constexpr double margin = 16;
constexpr double title_height = 40;
constexpr double row_height = 74;
constexpr double box_gap = 6;
// Average advance of one character of the 12-unit font.
constexpr double char_width = 6.8;

using svg_text::escape;
using svg_text::num;

// The separator is added only once something has been written, so {3, 1, 2} gives "3 1 2" and an
// empty vector gives an empty string.
std::string values_text(const std::vector<int>& values) {
    std::string text;
    for (const int v : values) {
        if (!text.empty()) text += ' ';
        text += std::to_string(v);
    }
    return text;
}

// Only a count of exactly 1 takes the singular: "1 shift", but "0 shifts".
std::string plural(std::int64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

std::string render_tree_svg(const std::vector<int>& values, int k, const std::string& title) {
    const std::vector<TreeRange> visited = tree_ranges(values, k);
    std::int64_t m_cmp = 0;
    std::int64_t i_cmp = 0;
    for (const TreeRange& v : visited) {
        m_cmp += v.merge_comparisons;
        i_cmp += v.insertion_shifts;
    }
    // All three maxima start at 1: an array without ranges still gets one row of height, and
    // most_shifts can divide below even when no leaf shifted anything.
    std::size_t widest = 1;
    int depths = 1;
    std::int64_t most_shifts = 1;
    for (const TreeRange& v : visited) {
        for (const int x : v.sorted) widest = std::max(widest, std::to_string(x).size());
        // Depth counts from 0, so the deepest range at depth 2 means three rows.
        depths = std::max(depths, v.depth + 1);
        most_shifts = std::max(most_shifts, v.insertion_shifts);
    }
    // Each index gets room for one value and its space, and a box at least
    // for its labels.
    const double per_index = std::max(44.0, static_cast<double>(widest + 1) * char_width + 4);
    // With values up to 4 characters the floor of 44 holds (5 * 6.8 + 4 = 38); at 6 characters an
    // index takes 7 * 6.8 + 4 = 51.6 units.
    const double tree_width = per_index * static_cast<double>(values.size());
    // A long title can be wider than the tree. It is allowed 9 units per byte, as its font is
    // larger than the labels', and left then centres the narrower tree: 8 indexes of 44 units
    // under a 100-byte title give a width of 932 and a left of 290.
    const double width = std::max(2 * margin + tree_width, 2 * margin + 9.0 * static_cast<double>(title.size()));
    const double left = (width - tree_width) / 2;
    // The space below the last row holds the totals line, whose baseline sits 14 units into it.
    // Three rows give 40 + 222 + 16 + 26 = 304.
    const double height = title_height + row_height * depths + margin + 26;
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                      num(width) + "\" height=\"" + num(height) + "\" viewBox=\"0 0 " + num(width) + " " + num(height) +
                      "\" font-family=\"sans-serif\" font-size=\"12\">\n<title>" + escape(title) + "</title>\n" +
                      "<rect x=\"0\" y=\"0\" width=\"" + num(width) + "\" height=\"" + num(height) +
                      "\" fill=\"#ffffff\"/>\n<text x=\"" + num(width / 2) +
                      "\" y=\"24\" text-anchor=\"middle\" font-size=\"15\" font-weight=\"bold\">" + escape(title) +
                      "</text>\n";
    for (const TreeRange& v : visited) {
        const TreeRange& r = v;
        const double x = left + per_index * r.p + box_gap / 2;
        // Both ends of the label belong to the range, hence the + 1. At 44 units per index, [2..4]
        // is 3 * 44 - 6 = 126 wide and starts 91 right of left; half the gap on either side keeps
        // neighbours apart.
        const double w = per_index * (r.r - r.p + 1) - box_gap;
        const double y = title_height + row_height * r.depth;
        // The box is 60 high, which leaves 14 units between rows and must hold the three text
        // baselines at 15, 31 and 47.
        const double h = row_height - 14;
        // A leaf is shaded the deeper the more it shifted; a merge is white.
        const double shade = r.leaf ? 0.12 + 0.5 * static_cast<double>(r.insertion_shifts) / static_cast<double>(most_shifts) : 0;
        out += std::string("<g data-range=\"") + std::to_string(r.p) + ".." + std::to_string(r.r) + "\" data-kind=\"" +
               (r.leaf ? "leaf" : "merge") + "\">\n";
        // Only the fill's opacity carries the shade, from 0.12 for a leaf without shifts to 0.62
        // for the one with the most, so the outline stays equally strong on all leaves.
        out += "<rect x=\"" + num(x) + "\" y=\"" + num(y) + "\" width=\"" + num(w) + "\" height=\"" + num(h) +
               "\" rx=\"4\" fill=\"" + (r.leaf ? "#ff7f0e" : "#ffffff") + "\" fill-opacity=\"" +
               (r.leaf ? num(shade) : "1") + "\" stroke=\"" + (r.leaf ? "#ff7f0e" : "#1f77b4") + "\"/>\n";
        const double middle = x + w / 2;
        const std::string step = r.leaf ? plural(r.insertion_shifts, "shift", "shifts")
                                        : plural(r.merge_comparisons, "comparison", "comparisons");
        out += "<text x=\"" + num(middle) + "\" y=\"" + num(y + 15) + "\" text-anchor=\"middle\" fill=\"#555555\">[" +
               std::to_string(r.p) + ".." + std::to_string(r.r) + "]</text>\n";
        out += "<text x=\"" + num(middle) + "\" y=\"" + num(y + 31) + "\" text-anchor=\"middle\">" +
               escape(values_text(v.sorted)) + "</text>\n";
        // The count is written twice, as a bare number in data-count and in words as the text;
        // both must pick the same counter for a leaf or a merge.
        out += "<text x=\"" + num(middle) + "\" y=\"" + num(y + 47) + "\" text-anchor=\"middle\" font-weight=\"bold\" fill=\"";
        out += r.leaf ? "#b35806" : "#1f77b4";
        out += "\" data-count=\"";
        out += std::to_string(r.leaf ? r.insertion_shifts : r.merge_comparisons);
        out += "\">";
        out += step;
        out += "</text>\n</g>\n";
    }
    out += "<text x=\"" + num(width / 2) + "\" y=\"" + num(title_height + row_height * depths + 14) +
           "\" text-anchor=\"middle\" font-weight=\"bold\" data-totals=\"" + std::to_string(m_cmp) + " " +
           std::to_string(i_cmp) + "\">totals: " + plural(m_cmp, "merge comparison", "merge comparisons") + ", " +
           plural(i_cmp, "insertion shift", "insertion shifts") + " (k = " + std::to_string(k) + ")</text>\n</svg>\n";
    return out;
}

}  // namespace setsort

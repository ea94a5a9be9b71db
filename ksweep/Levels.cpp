/*
 * Shows where the work of one sort falls in its split tree, as counts per depth or as a drawing.
 * Both public functions run the literal sort through visit_tree, which records each range as the
 * sort finishes it, and then work from that record alone. count_levels adds the ranges up by
 * depth. render_tree_svg goes over them twice, first to measure and then to draw. Each takes its
 * values by copy, because the sort reorders them in place.
 */
#include "Levels.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "SortKernel.h"

namespace setsort {

namespace {

// Every range of the tree, in the order the sort finishes them, with its
// values once sorted.
struct VisitedRange {
    sort_kernel::RangeVisit range;
    std::vector<int> sorted;
};

// Sorts values in place and adds nothing to the counts itself: literal_sort receives m_cmp and
// i_cmp by reference, and the callers start both at zero.
std::vector<VisitedRange> visit_tree(std::vector<int>& values, int k, std::int64_t& m_cmp, std::int64_t& i_cmp) {
    std::vector<VisitedRange> visited;
    const sort_kernel::RangeVisitor record = [&](const sort_kernel::RangeVisit& range, const int* sorted) {
        // Both bounds are inclusive, hence the + 1: p = 2 and r = 4 give three values. The copy
        // keeps them as they stand at this visit, whatever later steps do to the array.
        visited.push_back({range, std::vector<int>(sorted, sorted + (range.r - range.p + 1))});
    };
    sort_kernel::literal_sort(values.data(), static_cast<int>(values.size()), k, m_cmp, i_cmp, &record);
    return visited;
}

// Geometry of the tree chart, in SVG user units.
constexpr double margin = 16;
constexpr double title_height = 40;
// The distance from one row to the next; a box is 14 less, 60 high, which holds text baselines at
// 15, 31 and 47.
constexpr double row_height = 74;
constexpr double box_gap = 6;
// Average advance of one character of the 12-unit font.
constexpr double char_width = 6.8;

std::string num(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", v);
    return text;
}

// Quotes pass unchanged, so the result belongs between tags and not inside an attribute. Each
// source character is looked at once, so the ampersand of an added entity is not escaped again.
std::string escape(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else out += c;
    }
    return out;
}

std::string values_text(const std::vector<int>& values) {
    std::string text;
    for (const int v : values) {
        if (!text.empty()) text += ' ';
        text += std::to_string(v);
    }
    return text;
}

// Zero takes the plural: "0 shifts", "1 shift".
std::string plural(std::int64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

std::vector<LevelCounts> count_levels(std::vector<int> values, int k) {
    std::int64_t m_cmp = 0;
    std::int64_t i_cmp = 0;
    std::vector<LevelCounts> levels;
    for (const VisitedRange& v : visit_tree(values, k, m_cmp, i_cmp)) {
        const sort_kernel::RangeVisit& r = v.range;
        // Ranges arrive as they are finished, children before their parent, so a deep level can
        // come first. A range at depth 2 makes the vector three long; the entries for depths 0 and
        // 1 are filled when its ancestors finish.
        if (levels.size() <= static_cast<std::size_t>(r.depth)) levels.resize(static_cast<std::size_t>(r.depth) + 1);
        LevelCounts& level = levels[static_cast<std::size_t>(r.depth)];
        const int length = r.r - r.p + 1;
        level.depth = r.depth;
        // min_length starts at 0, which no real length would go below, so the first range of a
        // level sets it outright. This must run before ranges is incremented. Lengths 3 and then 2
        // give a minimum of 3, then 2.
        level.min_length = level.ranges == 0 ? length : std::min(level.min_length, length);
        level.max_length = std::max(level.max_length, length);
        ++level.ranges;
        level.leaves += r.leaf ? 1 : 0;
        // Each range brings the work of its own step without that of its children, so nothing is
        // counted twice when the levels are added up.
        level.merge_comparisons += r.merge_comparisons;
        level.insertion_shifts += r.insertion_shifts;
    }
    return levels;
}

std::string render_tree_svg(std::vector<int> values, int k, const std::string& title) {
    std::int64_t m_cmp = 0;
    std::int64_t i_cmp = 0;
    const std::vector<VisitedRange> visited = visit_tree(values, k, m_cmp, i_cmp);
    // These maxima start at 1, not 0: most_shifts is a divisor below, and a sort without a single
    // shift would otherwise divide by zero.
    std::size_t widest = 1;
    int depths = 1;
    std::int64_t most_shifts = 1;
    for (const VisitedRange& v : visited) {
        // Measured as text, so a minus sign counts as a character too.
        for (const int x : v.sorted) widest = std::max(widest, std::to_string(x).size());
        depths = std::max(depths, v.range.depth + 1);
        most_shifts = std::max(most_shifts, v.range.insertion_shifts);
    }
    // Each index gets room for one value and its space, and a box at least
    // for its labels.
    const double per_index = std::max(44.0, static_cast<double>(widest + 1) * char_width + 4);
    const double tree_width = per_index * static_cast<double>(values.size());
    // The title is allowed 9 units a character, as its font is larger. When it is wider than the
    // tree, left centres the tree under it.
    const double width = std::max(2 * margin + tree_width, 2 * margin + 9.0 * static_cast<double>(title.size()));
    const double left = (width - tree_width) / 2;
    // Three depths give 40 + 222 + 16 + 26 = 304; the last 26 units make room for the line of
    // totals.
    const double height = title_height + row_height * depths + margin + 26;
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                      num(width) + "\" height=\"" + num(height) + "\" viewBox=\"0 0 " + num(width) + " " + num(height) +
                      "\" font-family=\"sans-serif\" font-size=\"12\">\n<title>" + escape(title) + "</title>\n" +
                      "<rect x=\"0\" y=\"0\" width=\"" + num(width) + "\" height=\"" + num(height) +
                      "\" fill=\"#ffffff\"/>\n<text x=\"" + num(width / 2) +
                      "\" y=\"24\" text-anchor=\"middle\" font-size=\"15\" font-weight=\"bold\">" + escape(title) +
                      "</text>\n";
    for (const VisitedRange& v : visited) {
        const sort_kernel::RangeVisit& r = v.range;
        // Placed by absolute index, so a range sits exactly below the part of its parent that it
        // covers. With 44 units an index and left = 16, the range 2..4 starts at 107 and is 126
        // wide, half a gap being kept free on either side.
        const double x = left + per_index * r.p + box_gap / 2;
        const double w = per_index * (r.r - r.p + 1) - box_gap;
        const double y = title_height + row_height * r.depth;
        const double h = row_height - 14;
        // A leaf is shaded the deeper the more it shifted; a merge is white.
        const double shade = r.leaf ? 0.12 + 0.5 * static_cast<double>(r.insertion_shifts) / static_cast<double>(most_shifts) : 0;
        // The data attributes repeat range, kind and count in bare form, so that a program can
        // read the tree without parsing the labels.
        out += std::string("<g data-range=\"") + std::to_string(r.p) + ".." + std::to_string(r.r) + "\" data-kind=\"" +
               (r.leaf ? "leaf" : "merge") + "\">\n";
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
        out += "<text x=\"" + num(middle) + "\" y=\"" + num(y + 47) + "\" text-anchor=\"middle\" font-weight=\"bold\" fill=\"";
        out += r.leaf ? "#b35806" : "#1f77b4";
        out += "\" data-count=\"";
        out += std::to_string(r.leaf ? r.insertion_shifts : r.merge_comparisons);
        out += "\">";
        out += step;
        out += "</text>\n</g>\n";
    }
    // The totals are the counters of the whole sort, not a sum over the boxes. For three depths
    // the line stands at 276, 14 below the last row.
    out += "<text x=\"" + num(width / 2) + "\" y=\"" + num(title_height + row_height * depths + 14) +
           "\" text-anchor=\"middle\" font-weight=\"bold\" data-totals=\"" + std::to_string(m_cmp) + " " +
           std::to_string(i_cmp) + "\">totals: " + plural(m_cmp, "merge comparison", "merge comparisons") + ", " +
           plural(i_cmp, "insertion shift", "insertion shifts") + " (k = " + std::to_string(k) + ")</text>\n</svg>\n";
    return out;
}

}  // namespace setsort

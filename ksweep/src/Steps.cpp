/*
 * Puts the recorded steps of a sort into words, as plain text or as an HTML page. Both forms take
 * their sentences from step_line, so a step reads the same in either. The page also carries the
 * caller's JSON, and each text is escaped for the place it goes to before fill_page puts it in,
 * since fill_page itself escapes nothing.
 */
#include "Steps.h"

#include <cstdio>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "StepsPage.h"
#include "setsort/charts/SvgText.h"

namespace setsort::ksweep_steps {

namespace {

// Both ends belong to the range: p = 0 and r = 3 give "[0..3]", four values.
std::string range_text(int p, int r) {
    std::string text = "[";
    text += std::to_string(p);
    text += "..";
    text += std::to_string(r);
    text += ']';
    return text;
}

std::string values_text(const std::vector<int>& values) {
    std::string text;
    for (const int v : values) {
        if (!text.empty()) text += ' ';
        text += std::to_string(v);
    }
    return text;
}

// The values of the writes of a step, in order.
std::string written_text(const SortStep& s) {
    // Each write is a pair of index and value; the indexes are dropped here, and step_line tells
    // them apart from the values.
    std::vector<int> written;
    for (const auto& [index, value] : s.writes) written.push_back(value);
    return values_text(written);
}

// Starts with a space so that it can be joined straight to a sentence, as in " (merge comparisons
// 7)".
std::string count_text(const char* what, std::int64_t count) {
    std::string text = " (";
    text += what;
    text += ' ';
    text += std::to_string(count);
    text += ')';
    return text;
}

// A JSON string of text, safe inside a <script> element: '<', '>' and '&'
// as \u escapes, so that no "</script>" can end it.
std::string script_string(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '<': out += "\\u003c"; break;
            case '>': out += "\\u003e"; break;
            case '&': out += "\\u0026"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
                    out += escaped;
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

// A JSON document inside a <script> element: every '<' (which JSON holds
// only inside strings) written as its \u escape, so that nothing in it can
// end or change the element.
std::string script_safe(const std::string& json) {
    std::string out;
    // A parser reads the escape back as '<', so the data stays the same.
    for (const char c : json) out += c == '<' ? std::string("\\u003c") : std::string(1, c);
    return out;
}

}  // namespace

// The stop, compare and copy steps must hold at least one write, because their target is read from
// writes.front(). The counts shown are running ones, which is why steps_text can take its totals
// from the last step.
std::string step_line(const SortStep& s) {
    const std::string key = std::to_string(s.key);
    const std::string other = std::to_string(s.other);
    switch (s.kind) {
        case SortStep::Kind::split:
            // The right part starts one past q: p = 0, q = 3 and r = 7 give "split [0..7] after 3:
            // [0..3] and [4..7]".
            return "split " + range_text(s.p, s.r) + " after " + std::to_string(s.q) + ": " + range_text(s.p, s.q) +
                   " and " + range_text(s.q + 1, s.r);
        case SortStep::Kind::leaf: return "insertion sort of " + range_text(s.p, s.r);
        case SortStep::Kind::shift:
            return "shift: key " + key + " moves past " + other + count_text("insertion shifts", s.insertion_shifts);
        case SortStep::Kind::stop:
            return "compare key " + key + " with " + other + ": " + other + " is not above " + key + ", so " + key + " goes at " +
                   std::to_string(s.writes.front().first) + count_text("insertion comparisons", s.insertion_comparisons);
        case SortStep::Kind::front:
            return "key " + key + " goes at " + std::to_string(s.p) + ", the front of " + range_text(s.p, s.r) +
                   ", uncompared";
        case SortStep::Kind::merge:
            return "merge " + range_text(s.p, s.q) + " with " + range_text(s.q + 1, s.r);
        case SortStep::Kind::compare:
            // key is the left run's value and other the right run's, so left picks the one that
            // was placed: with key 3, other 5 and left true, 3 is placed.
            return "compare " + key + " with " + other + ": " + (s.left ? key : other) + " from the " +
                   (s.left ? "left" : "right") + " run placed at " +
                   std::to_string(s.writes.front().first) + count_text("merge comparisons", s.merge_comparisons);
        case SortStep::Kind::copy: {
            // Names the first and last index written, so writes must be in index order: indexes 4,
            // 5 and 6 give "4-6", and a lone 4 gives just "4".
            std::string to = std::to_string(s.writes.front().first);
            if (s.writes.size() > 1) to += '-';
            if (s.writes.size() > 1) to += std::to_string(s.writes.back().first);
            return "copy " + written_text(s) + ", the rest of the " + (s.left ? "left" : "right") + " run, to " + to +
                   ", uncompared";
        }
    }
    return "";
}

namespace {

// page with each of its marks in turn replaced by the text given for it,
// read once from the start: no text put in is read again for a mark.
std::string fill_page(std::string_view page, std::initializer_list<std::pair<std::string_view, std::string>> texts) {
    std::string out;
    for (;;) {
        std::size_t next = std::string_view::npos;
        const std::pair<std::string_view, std::string>* mark = nullptr;
        // Finds the mark that comes first in what is left of the page. One that does not occur
        // gives npos, which is never below next, so it is not chosen.
        for (const auto& text : texts) {
            const std::size_t at = page.find(text.first);
            if (at < next) next = at, mark = &text;
        }
        if (mark == nullptr) return out.append(page);
        out.append(page.substr(0, next)).append(mark->second);
        // Dropping the mark along with the text before it is what moves the loop on, so a mark
        // must not be empty.
        page.remove_prefix(next + mark->first.size());
    }
}

}  // namespace

std::string steps_text(const SortSteps& steps, const std::string& heading) {
    std::string out = heading + "\nvalues: " + values_text(steps.values) + "\n";
    char number[32];
    for (std::size_t i = 0; i < steps.steps.size(); ++i) {
        // Steps are numbered from 1, padded to five places so that the sentences line up.
        std::snprintf(number, sizeof number, "%5zu  ", i + 1);
        out += number + step_line(steps.steps[i]) + "\n";
    }
    // With no steps a default SortStep stands in, since back() must not be called on an empty
    // vector.
    const SortStep last = steps.steps.empty() ? SortStep{} : steps.steps.back();
    const std::string whose = steps.stable ? " (ties from the left run: the record's merges take them from the right)"
                                           : " (the record's \"Merge sort comparisons\" and \"Insertion sort comparisons\")";
    out += "totals: merge comparisons " + std::to_string(last.merge_comparisons) + ", insertion shifts " +
           std::to_string(last.insertion_shifts) + whose + "; insertion sort's key comparisons " +
           std::to_string(last.insertion_comparisons) + "\n";
    out += "sorted: " + values_text(steps.sorted) + "\n";
    return out;
}

std::string steps_html(const SortSteps& steps, const std::string& title, const std::string& json) {
    std::string lines = "[";
    for (std::size_t i = 0; i < steps.steps.size(); ++i) {
        // The comma goes before each line but the first, as JSON allows none at the end. No steps
        // give "[", a newline and "]", still a valid empty array.
        lines += i ? ",\n" : "\n";
        lines += script_string(step_line(steps.steps[i]));
    }
    lines += "\n]";
    // The title is escaped as HTML and the JSON for its script element; lines needs nothing more,
    // as script_string has already escaped each of its strings.
    return fill_page(embedded::steps_page,
                     {{"{{title}}", svg_text::escape(title)}, {"{{steps}}", script_safe(json)}, {"{{lines}}", lines}});
}

}  // namespace setsort::ksweep_steps

#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace setsort::svg_text {

// The advance of one character of the sans-serif fonts the charts use, as a
// share of the font size: wider than the average of digits and lower-case
// letters, so that text laid out with it keeps clear of its neighbours and
// of the edges whatever font the viewer picks.
constexpr double glyph_width = 0.6;

// A coordinate or length as the charts write it: one decimal.
inline std::string num(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", v);
    return text;
}

// text with the characters that XML reserves written as entities.
inline std::string escape(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c == '"') out += "&quot;";
        else out += c;
    }
    return out;
}

// The characters of UTF-8 text: its bytes but those that continue one.
inline std::size_t characters(std::string_view text) {
    std::size_t count = 0;
    for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

// The width text takes at font size.
inline double text_width(std::string_view text, double size) {
    return glyph_width * size * static_cast<double>(characters(text));
}

// text broken at its separators (kept at the end of the line before) into
// lines no wider than width at font size; a piece wider than that (a long
// file name, say) is broken between characters.
inline std::vector<std::string> wrap(std::string_view text, std::string_view separator, double width, double size) {
    std::vector<std::string> lines;
    std::string line;
    const auto end_line = [&] {
        while (!line.empty() && line.back() == ' ') line.pop_back();
        if (!line.empty()) lines.push_back(line);
        line.clear();
    };
    for (std::size_t from = 0; from < text.size();) {
        const std::size_t at = text.find(separator, from);
        const std::size_t end = at == std::string_view::npos ? text.size() : at + separator.size();
        const std::string_view piece = text.substr(from, end - from);
        if (!line.empty() && text_width(line + std::string(piece), size) > width) end_line();
        for (std::size_t i = 0; i < piece.size(); ++i) {
            // A character that starts past the width starts a line of its own.
            const bool starts_character = (static_cast<unsigned char>(piece[i]) & 0xC0) != 0x80;
            if (starts_character && !line.empty() && text_width(line, size) + glyph_width * size > width) end_line();
            line += piece[i];
        }
        from = end;
    }
    end_line();
    return lines;
}

}  // namespace setsort::svg_text

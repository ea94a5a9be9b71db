#pragma once

// Text in SVG and HTML as the charts and pages write it: a coordinate with
// one decimal, UTF-8 that XML may hold, escaped, and its width in glyphs.
#include <algorithm>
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

// The length of the UTF-8 sequence at the start of text that XML may
// hold as a character: 1 to 4, or 0 for a byte that starts none (an
// invalid, overlong or cut sequence, a surrogate, U+FFFE, U+FFFF, or a
// control character other than tab, line feed and carriage return).
inline std::size_t xml_character_length(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return lead >= 0x20 || lead == '\t' || lead == '\n' || lead == '\r' ? 1 : 0;
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || text.size() < length) return 0;
    char32_t code = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(i) & 0x3F);
    }
    const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    const bool fits = code >= least[length] && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF) &&
                      code != 0xFFFE && code != 0xFFFF;
    return fits ? length : 0;
}

// text as XML character data: the characters that XML reserves written as
// entities, and every byte that starts no character XML may hold (a
// control byte, or bytes that are not UTF-8, as a file name may have)
// replaced by U+FFFD, the replacement character, so that every chart is
// well-formed whatever the names it shows.
inline std::string escape(std::string_view text) {
    std::string out;
    while (!text.empty()) {
        const std::size_t length = xml_character_length(text);
        const char c = text.front();
        if (length == 0) out += "\xEF\xBF\xBD";
        else if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c == '"') out += "&quot;";
        else out.append(text.substr(0, length));
        text.remove_prefix(std::max<std::size_t>(length, 1));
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

#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace setsort::svg_text {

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

}  // namespace setsort::svg_text

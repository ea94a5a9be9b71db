// The documents quote the numbers the code uses: each threshold and
// default, as docs/ksweep.md, ksweep(1) and ksweep --help state it, is read from
// the constant that sets it, so that a test fails when one changes alone.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "ksweep/Options.h"
#include "setsort/analysis/Null.h"
#include "setsort/analysis/Sweep.h"
#include "setsort/analysis/Timing.h"

namespace {

using namespace setsort;

// The text of the file at path with every run of white space as one space
// and roff's escapes of the man pages read as text.
std::string normalized(const std::string& text) {
    std::string out;
    bool space = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 4, "\\(S2") == 0) {
            out += "\u00b2";
            i += 3;
            continue;
        }
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '-') continue;  // roff's \- is a -.
        const bool white = text[i] == ' ' || text[i] == '\n' || text[i] == '\t';
        if (white) {
            space = true;
            continue;
        }
        if (space && !out.empty()) out += ' ';
        space = false;
        out += text[i];
    }
    return out;
}

std::string file_text(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return normalized(text.str());
}

// "10" for 0.10 as a percentage; "1,000" for 1000.
std::string percent(double share) { return std::to_string(std::lround(100 * share)); }
std::string with_commas(long long v) {
    const std::string digits = std::to_string(v);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
        out.push_back(digits[i]);
    }
    return out;
}
std::string decimal(double v) {
    std::ostringstream text;
    text << v;
    return text.str();
}

struct Quote {
    const char* document;  // "docs/ksweep.md", "man/ksweep.1" or "--help".
    std::string before;    // The text before the number...
    std::string number;    // ...the number, from its constant...
    std::string after;     // ...and the text after it.
};

TEST(Documents, QuoteTheThresholdsAndDefaultsOfTheCode) {
    const Quote quotes[] = {
        {"docs/ksweep.md", "never narrower than ", percent(band_floor), "% of the fastest median"},
        {"docs/ksweep.md", "whose median is more than ", percent(band_cap), "% above the fastest's"},
        {"docs/ksweep.md", "its band holds the candidates fastest in at least ", percent(min_band_share), "% of the resamples"},
        {"docs/ksweep.md", "names the groups fastest in ", percent(named_share), "% or more of them"},
        {"docs/ksweep.md", "spread more than ", percent(unsteady_spread), "% of their median between the quartiles"},
        {"docs/ksweep.md", "(a gap of more than ", percent(unsteady_gap), "% of the median"},
        {"docs/ksweep.md", "with at least ", percent(cluster_share), "% and two samples on each side"},
        {"docs/ksweep.md", "rounds (default ", std::to_string(default_repeat), ") run in"},
        {"docs/ksweep.md", "independent trials (default ", std::to_string(default_trials), ", so"},
        {"docs/ksweep.md", "(bootstrap, ", with_commas(default_resamples), " times, seeded)"},
        {"docs/ksweep.md", "or R\u00b2 below ", decimal(min_fit_r_squared), "; and"},
        {"man/ksweep.1", "or within ", percent(band_floor), "% of the fastest, and never more than"},
        {"man/ksweep.1", "and never more than ", percent(band_cap), "% above it"},
        {"man/ksweep.1", "those fastest in at least ", percent(min_band_share), "% of the resamples"},
        {"man/ksweep.1", "the text names the groups above ", percent(named_share), "%."},
        {"man/ksweep.1", "spread more than ", percent(unsteady_spread), "% of their median"},
        {"man/ksweep.1", "or R\u00b2 below ", decimal(min_fit_r_squared), ", is not physical"},
        {"man/ksweep.1", "timed samples per k over every trial (default ", std::to_string(default_repeat), ")."},
        {"man/ksweep.1", "shared among (default ", std::to_string(default_trials), ";"},
        {"man/ksweep.1", "order of its values (default ", std::to_string(default_shuffles), ")."},
        {"man/ksweep.1", "smaller of n and ", std::to_string(default_max_k), ")"},
        {"--help", "timed samples per k (default ", std::to_string(default_repeat), ")"},
        {"--help", "own order of k (default ", std::to_string(default_trials), ","},
        {"--help", "expect of a random order of its values (default ", std::to_string(default_shuffles), ")"},
        {"--help", "smaller of n and ", std::to_string(default_max_k), ")"},
    };
    for (const Quote& q : quotes) {
        const std::string document = q.document;
        const std::string text = document == "--help" ? normalized(ksweep_program().help)
                                                      : file_text(std::string(SOURCE_DIR) + "/" + document);
        ASSERT_FALSE(text.empty()) << document;
        std::string quoted = q.before;
        quoted.append(q.number);
        quoted.append(q.after);
        EXPECT_NE(text.find(quoted), std::string::npos) << document << " does not say \"" << quoted << '"';
    }
}

}  // namespace

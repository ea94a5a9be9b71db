// The documents quote the numbers the code uses: each threshold and
// default, as docs/ksweep.md, ksweep(1) and ksweep --help state it, is read from
// the constant that sets it, so that a test fails when one changes alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <optional>
#include <string>
#include <vector>

#include "ksweep/Options.h"
#include "setsort/testing/TestSupport.h"

#include "setsort/analysis/Null.h"
#include "setsort/analysis/OrderBounds.h"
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
        {"docs/ksweep.md", "another trial's band and ran more than ", percent(trials_equivalence), "% slower there"},
        {"docs/ksweep.md", "(orders times n at most ", with_commas(max_order_bound_work), ", `max_order_bound_work`"},
        {"docs/ksweep.md", "whose median is more than ", percent(band_cap), "% above the fastest's"},
        {"docs/ksweep.md", "its band holds the candidates fastest in at least ", percent(min_band_share), "% of the resamples"},
        {"docs/ksweep.md", "names the groups fastest in ", percent(named_share), "% or more of them"},
        {"docs/ksweep.md", "spread more than ", percent(unsteady_spread), "% of their median between the quartiles"},
        {"docs/ksweep.md", "(a gap of more than ", percent(unsteady_gap), "% of the median"},
        {"docs/ksweep.md", "with at least ", percent(cluster_share), "% and two samples on each side"},
        {"docs/ksweep.md", "rounds (default ", std::to_string(default_repeat), ") run in"},
        {"docs/ksweep.md", "independent trials (default ", std::to_string(default_trials), ", so"},
        {"docs/ksweep.md", "(bootstrap, ", with_commas(default_resamples), " times, seeded)"},
        {"docs/ksweep.md", "or R\u00b2 below ", decimal(min_fit_r_squared), ")"},
        {"man/ksweep.1", "or within ", percent(band_floor), "% of the fastest, and never more than"},
        {"man/ksweep.1", "and never more than ", percent(band_cap), "% above it"},
        {"man/ksweep.1", "those fastest in at least ", percent(min_band_share), "% of the resamples"},
        {"man/ksweep.1", "the text names the groups above ", percent(named_share), "%."},
        {"man/ksweep.1", "spread more than ", percent(unsteady_spread), "% of their median"},
        {"man/ksweep.1", "or R\u00b2 below ", decimal(min_fit_r_squared), ", is not physical"},
        {"man/ksweep.1", "timed samples per k over every trial (default ", std::to_string(default_repeat), ")."},
        {"man/ksweep.1", "shared among (default ", std::to_string(default_trials), ";"},
        {"man/ksweep.1", "order of its values (default ", std::to_string(default_shuffles), ")."},
        {"--help", "timed samples per k (default ", std::to_string(default_repeat), ")"},
        {"--help", "own order of k (default ", std::to_string(default_trials), ","},
        {"--help", "expect of a random order of its values (default ", std::to_string(default_shuffles), ";"},
        {"docs/ksweep.md", "Fewer than ", std::to_string(min_null_shuffles), " shuffles cannot tell a spread"},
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

namespace fs = std::filesystem;

// The documents a reader reads: the README, docs/, bench/README.md and the
// man pages.
std::vector<fs::path> documents() {
    const fs::path source = SOURCE_DIR;
    std::vector<fs::path> out{source / "README.md", source / "bench" / "README.md"};
    for (const fs::path& folder : {source / "docs", source / "man"}) {
        for (const auto& entry : fs::directory_iterator(folder)) {
            const std::string ext = entry.path().extension().string();
            if (ext == ".md" || ext == ".1") out.push_back(entry.path());
        }
    }
    return out;
}

// Every name of a test the suite defines: "Suite.Name" of each TEST, TEST_F
// and TEST_P, each CTest name an add_test gives, and each Python test
// function's name.
std::set<std::string> defined_tests() {
    std::set<std::string> names;
    const fs::path source = SOURCE_DIR;
    const std::regex gtest(R"(TEST(?:_F|_P)?\(\s*(\w+)\s*,\s*(\w+)\s*\))");
    const std::regex cmake(R"(add_test\(\s*NAME\s+([\w.]+))");
    const std::regex python(R"(def (test_\w+)\()");
    for (const fs::path& folder : {source / "tests", source / "python" / "tests", source / "python"}) {
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            if (!entry.is_regular_file()) continue;
            const std::string text = test_support::read_file(entry.path());
            for (std::sregex_iterator m(text.begin(), text.end(), gtest), end; m != end; ++m) {
                names.insert((*m)[1].str() + "." + (*m)[2].str());
                names.insert((*m)[1].str() + ".*");
            }
            for (std::sregex_iterator m(text.begin(), text.end(), cmake), end; m != end; ++m) {
                const std::string name = (*m)[1].str();
                names.insert(name);
                names.insert(name.substr(0, name.find('.')) + ".*");
            }
            for (std::sregex_iterator m(text.begin(), text.end(), python), end; m != end; ++m) names.insert((*m)[1]);
        }
    }
    return names;
}

// Every test name a document cites, in backticks: `Suite.Name`,
// `Suite.*`, `test_name`, each with the documents that cite it.
std::vector<std::pair<std::string, std::string>> cited_tests() {
    std::vector<std::pair<std::string, std::string>> cited;
    const std::regex citation(R"(`((?:[A-Z]\w*)\.(?:[A-Z]\w*|\*)|python\.\*|test_\w+)`)");
    for (const fs::path& document : documents()) {
        const std::string text = test_support::read_file(document);
        for (std::sregex_iterator m(text.begin(), text.end(), citation), end; m != end; ++m) {
            cited.emplace_back((*m)[1].str(), document.filename().string());
        }
    }
    return cited;
}

// Every test a document cites exists in the suite: rename one, and this
// fails (the documents would send a reader to nothing).
TEST(Documents, CiteOnlyTestsThatExist) {
    const std::set<std::string> defined = defined_tests();
    const auto cited = cited_tests();
    ASSERT_GT(cited.size(), 20u);  // The documents do cite their tests.
    for (const auto& [name, document] : cited) {
        EXPECT_TRUE(defined.count(name) == 1) << document << " cites `" << name << "`, which no test defines";
    }
}

// The headings of bench/README.md ("## X" and "### X").
std::set<std::string> bench_headings() {
    std::set<std::string> headings;
    std::istringstream lines(test_support::read_file(fs::path(SOURCE_DIR) / "bench" / "README.md"));
    for (std::string line; std::getline(lines, line);) {
        const std::size_t hashes = line.find_first_not_of('#');
        if (hashes >= 2 && hashes != std::string::npos && line[hashes] == ' ') headings.insert(line.substr(hashes + 1));
    }
    return headings;
}

// A source file's text with its comment markers and line ends taken out,
// so that a citation broken over lines reads as one.
std::string joined_comments(const std::string& text) {
    std::string out;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos) continue;
        for (const char* marker : {"//", "#", "*"}) {
            if (line.compare(start, std::strlen(marker), marker) == 0) start += std::strlen(marker);
        }
        out += ' ';
        out += line.substr(start);
    }
    return normalized(out);
}

// Every "bench/README.md, X" that the code cites names a heading there.
TEST(Documents, CodeCitesHeadingsOfTheBenchmarks) {
    const std::set<std::string> headings = bench_headings();
    const std::regex citation(R"(bench/README\.md, "([^"]+)\")");
    int citations = 0;
    for (const char* folder : {"base", "sort", "io", "formats", "analysis", "cli", "ksweep", "setsorter", "setscanner",
                               "python", "bench", "tests"}) {
        for (const auto& entry : fs::recursive_directory_iterator(fs::path(SOURCE_DIR) / folder)) {
            const std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp" && ext != ".py" && ext != ".sh")) continue;
            const std::string text = joined_comments(test_support::read_file(entry.path()));
            for (std::sregex_iterator m(text.begin(), text.end(), citation), end; m != end; ++m) {
                ++citations;
                EXPECT_TRUE(headings.count((*m)[1].str()) == 1)
                    << entry.path().filename() << " cites bench/README.md, \"" << (*m)[1] << "\", which is no heading there";
            }
        }
    }
    EXPECT_GT(citations, 5);
}

// The long options of a program's --help: "--k", "--kernel", ...
std::set<std::string> help_options(const std::string& help) {
    std::set<std::string> options;
    const std::regex option(R"((?:^|\n)\s+(?:-\w, )?(--[a-z][a-z-]*))");
    for (std::sregex_iterator m(help.begin(), help.end(), option), end; m != end; ++m) options.insert((*m)[1]);
    return options;
}

// The options a man page names on its lines of bold (.B, .BI or .BR), or,
// with entries_only, on the tag lines of its entries (.TP, then such a
// line): "--k", ...
std::set<std::string> man_options(const std::string& page, bool entries_only) {
    std::set<std::string> options;
    const std::regex tag(entries_only ? R"(\n\.TP\n(\.B[IR]? [^\n]*))" : R"(\n(\.B[IR]? [^\n]*))");
    const std::regex option(R"(\\-\\-([a-z][a-z\\-]*))");
    for (std::sregex_iterator t(page.begin(), page.end(), tag), end; t != end; ++t) {
        const std::string line = (*t)[1].str();
        for (std::sregex_iterator m(line.begin(), line.end(), option); m != end; ++m) {
            std::string name = (*m)[1].str();
            name.erase(std::remove(name.begin(), name.end(), '\\'), name.end());
            options.insert("--" + name);
        }
    }
    return options;
}

// Each man page describes the options its program's --help lists, no more
// and no fewer.
TEST(Documents, ManPagesDescribeTheOptionsOfHelp) {
    const struct {
        const char* page;
        const char* program;
    } programs[] = {{"ksweep.1", KSWEEP_BIN}, {"setsorter.1", SETSORTER_BIN}, {"setscanner.1", SETSCANNER_BIN}};
    test_support::TempDir dir;
    for (const auto& p : programs) {
        const std::string page = test_support::read_file(fs::path(SOURCE_DIR) / "man" / p.page);
        const std::string help = test_support::run_in(dir.path(), std::string("'") + p.program + "' --help").out;
        const std::set<std::string> in_help = help_options(help);
        const std::set<std::string> named = man_options(page, false);
        ASSERT_FALSE(in_help.empty()) << p.page;
        for (const std::string& option : in_help) {
            if (option == "--help" || option == "--version") continue;
            EXPECT_TRUE(named.count(option) == 1) << p.page << " does not describe " << option;
        }
        for (const std::string& option : man_options(page, true)) {
            EXPECT_TRUE(in_help.count(option) == 1 || option == "--help" || option == "--version")
                << p.page << " describes " << option << ", which --help does not list";
        }
    }
}

// A command block of the README marked runnable ("<!-- runnable -->" on the
// line before the block), and the output shown after it when that is marked
// as its exact output ("<!-- output -->" on the line before a text block).
struct Runnable {
    std::string commands;
    std::optional<std::string> output;
};

// The runnable blocks of the README, in order.
std::vector<Runnable> runnable_blocks() {
    std::vector<Runnable> blocks;
    std::istringstream lines(test_support::read_file(fs::path(SOURCE_DIR) / "README.md"));
    std::string marked;  // The marker on the line before, if any.
    std::string* inside = nullptr;  // The block being read.
    for (std::string line; std::getline(lines, line);) {
        if (inside != nullptr) {
            if (line == "```") {
                inside = nullptr;
            } else {
                *inside += line + "\n";
            }
            continue;
        }
        if (line == "<!-- runnable -->" || line == "<!-- output -->") {
            marked = line;
            continue;
        }
        if (marked == "<!-- runnable -->" && line == "```sh") {
            blocks.push_back({});
            inside = &blocks.back().commands;
        } else if (marked == "<!-- output -->" && line == "```text" && !blocks.empty()) {
            blocks.back().output.emplace();
            inside = &*blocks.back().output;
        }
        if (!line.empty()) marked.clear();
    }
    return blocks;
}

// Every command block of the README marked runnable runs, as written, in a
// copy of the tree's example/ beside this build's programs (as
// build/default, the folder the README's first command builds), and prints
// the output shown after it where that is marked as its output.
TEST(Documents, TheReadmesRunnableCommandsRun) {
    const std::vector<Runnable> blocks = runnable_blocks();
    ASSERT_GE(blocks.size(), 3u);
    ASSERT_TRUE(std::any_of(blocks.begin(), blocks.end(), [](const Runnable& b) { return b.output.has_value(); }));
    test_support::TempDir dir;
    fs::copy(fs::path(SOURCE_DIR) / "example", dir / "example");
    fs::create_directories(dir / "build");
    fs::create_directory_symlink(BUILD_DIR, dir / "build" / "default");
    for (const Runnable& block : blocks) {
        const std::string commands = block.commands.substr(0, block.commands.size() - 1);  // Without its last line end.
        const test_support::RunResult r = test_support::run_in(dir.path(), "set -e\n" + commands);
        EXPECT_EQ(r.status, 0) << block.commands << r.err;
        if (block.output) {
            EXPECT_EQ(r.out, *block.output) << block.commands;
        }
    }
}

// Every usage block a document shows (from "usage: PROG" to the end of its
// code block) is the program's --help as it stands.
TEST(Documents, UsageBlocksEqualHelp) {
    const std::pair<std::string, std::string> programs[] = {
        {"ksweep", KSWEEP_BIN}, {"setsorter", SETSORTER_BIN}, {"setscanner", SETSCANNER_BIN}};
    test_support::TempDir dir;
    int blocks = 0;
    for (const fs::path& document : documents()) {
        const std::string text = test_support::read_file(document);
        for (const auto& [name, program] : programs) {
            for (std::size_t at = text.find("```text\nusage: " + name + " "); at != std::string::npos;
                 at = text.find("```text\nusage: " + name + " ", at + 1)) {
                const std::size_t start = at + std::string("```text\n").size();
                const std::string block = text.substr(start, text.find("```", start) - start);
                EXPECT_EQ(block, test_support::run_in(dir.path(), "'" + program + "' --help").out)
                    << document.filename() << " shows another usage of " << name;
                ++blocks;
            }
        }
    }
    EXPECT_GE(blocks, 1);
}

}  // namespace

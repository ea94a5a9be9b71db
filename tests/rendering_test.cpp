// Saved runs shown again by every output that shows a run: ksweep's text,
// warnings and CSV, its chart, the JSON written anew, and the comparison of
// two runs, each against the rendering kept beside the run in
// tests/fixtures/runs/ (NAME.json and NAME.rendered). The runs' samples are
// fixed, so every byte is: a change to how a run is shown shows as a change
// to its .rendered file. SETSORT_UPDATE_RENDERED=1 writes the renderings
// afresh instead of comparing (then read the diff).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "RunFiles.h"
#include "Tables.h"
#include "setsort/charts/Charts.h"
#include "ksweep/Options.h"
#include "setsort/runs/SavedRun.h"
#include "setsort/analysis/Sizes.h"
#include "setsort/testing/TestSupport.h"

using namespace setsort;

namespace {

const std::filesystem::path fixtures = std::filesystem::path(SOURCE_DIR) / "tests" / "fixtures" / "runs";

// The options a run was made with: its command line parsed again (the
// defaults for a run of the Python package, which has none).
CommandOptions options_of(const SavedRun& run) {
    const std::vector<std::string>& command = run.provenance.command;
    if (run.provenance.program != "ksweep" || command.empty()) return {};
    const ParsedCommandLine parsed = parse_command_line({command.begin() + 1, command.end()});
    EXPECT_EQ(parsed.action, ParsedCommandLine::Action::run) << command.front();
    CommandOptions options = parsed.command_options;
    if (options.request.kernels.empty()) {
        for (const std::string& name : run.provenance.kernels) options.request.kernels.push_back(*kernel_named(name));
    }
    return options;
}

// Everything ksweep shows of the run saved as text.
std::string rendering_of(const std::string& text) {
    const SavedRun run = run_from_json(text);
    const CommandOptions options = options_of(run);
    std::ostringstream out;
    std::vector<std::string> titles;
    for (const SetSweep& sweep : run.sweeps) {
        out << "== set " << sweep.set << ": the table\n";
        ksweep_text::write_table(sweep, options, out);
        out << "== set " << sweep.set << ": the warnings\n";
        ksweep_text::write_warnings(sweep, options, out);
        out << "== set " << sweep.set << ": the CSV\n" << ksweep_text::csv_header();
        ksweep_text::write_csv_rows(sweep, out);
        titles.push_back(ksweep_text::set_header(sweep, options));
    }
    if (!run.sizes.empty()) {
        out << "== the sizes' table\n";
        for (const SizePoint& point : run.sizes) ksweep_text::write_size_row(point, false, out);
        out << sizes_text(run.sizes) << "== the sizes' CSV\n" << ksweep_text::size_csv_header();
        for (const SizePoint& point : run.sizes) ksweep_text::write_size_row(point, true, out);
        out << "== the sizes' chart\n" << render_size_svg(run.sizes, "the sizes of " + run.provenance.date) << '\n';
    } else {
        out << "== the chart\n" << render_svg(run.sweeps, titles) << '\n';
    }
    out << "== the run written again\n" << run_json(run, ksweep_runs::saved_advice(options));
    return out.str();
}

// What ksweep --compare says of two runs, on standard output and error.
std::string comparison_of(const std::string& old_text, const std::string& new_text) {
    std::ostringstream out;
    std::ostringstream err;
    const int status = ksweep_runs::compare(run_from_json(old_text), run_from_json(new_text), false, 5.0, out, err);
    return "== compared (exit " + std::to_string(status) + ")\n" + out.str() + "== said on standard error\n" +
           err.str();
}

// Compares rendered with the file kept at path, or writes it there when
// SETSORT_UPDATE_RENDERED is set.
void expect_kept(const std::filesystem::path& path, const std::string& rendered) {
    if (std::getenv("SETSORT_UPDATE_RENDERED") != nullptr) {
        std::ofstream(path, std::ios::binary) << rendered;
        return;
    }
    ASSERT_TRUE(std::filesystem::exists(path)) << path << " (make it with SETSORT_UPDATE_RENDERED=1)";
    const std::string kept = test_support::read_file(path);
    EXPECT_TRUE(kept == rendered) << path << " differs from what the run renders now; with "
                                  << "SETSORT_UPDATE_RENDERED=1 the test writes it afresh";
}

}  // namespace

TEST(Rendering, EverySavedRunShowsAsItsRenderingKeepsIt) {
    int runs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(fixtures)) {
        if (entry.path().extension() != ".json") continue;
        ++runs;
        SCOPED_TRACE(entry.path().filename().string());
        std::filesystem::path rendered = entry.path();
        expect_kept(rendered.replace_extension(".rendered"), rendering_of(test_support::read_file(entry.path())));
    }
    EXPECT_GT(runs, 0);
}

// What ksweep shows of a set without timing it, run in a folder of its own:
// the steps (lines, data and page), the tree, the levels and the counts.
TEST(Rendering, TheUntimedOutputsShowAsTheirRenderingKeepsThem) {
    test_support::TempDir dir;
    std::filesystem::copy_file(std::filesystem::path(EXAMPLE_DIR) / "test_file.txt", dir / "test_file.txt");
    std::string rendered;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--steps", "--k", "3", "--json", "steps.json", "--html", "steps.html"},
          {"--tree", "tree.svg", "--k", "own", "--set", "2"},
          {"--levels", "--k", "2"},
          {"--levels", "--k", "2", "--csv"},
          {"--counts"},
          {"--counts", "--k", "1:4", "--csv"}}) {
        const test_support::ProgramResult run = test_support::run_program(dir.path(), KSWEEP_BIN, args);
        std::string line;
        for (const std::string& arg : args) line += " " + arg;
        rendered += "== ksweep" + line + " (exit " + std::to_string(run.status) + ")\n" + run.out +
                    "== said on standard error\n" + run.err;
    }
    for (const char* file : {"steps.json", "steps.html", "tree.svg"}) {
        rendered += std::string("== ") + file + "\n" + test_support::read_file(dir / file);
    }
    expect_kept(fixtures / "untimed.rendered", rendered);
}

TEST(Rendering, TwoRunsCompareAsTheirRenderingKeepsIt) {
    const std::string old_text = test_support::read_file(fixtures / "random-walk.json");
    const std::string new_text = test_support::read_file(fixtures / "random-walk-again.json");
    expect_kept(fixtures / "random-walk.compared", comparison_of(old_text, new_text));
}

/*
 * Words a sweep in one line of English for a reader. sweep_heading joins the set number, n and
 * rounds with data_text, which says where the values came from and leaves generated shapes to
 * shape_text. Each function builds its string from its arguments alone.
 */
#include "setsort/runs/RunText.h"

#include <cstdio>

namespace setsort {

namespace {

// A file as the texts name it: standard input for "-".
std::string file_named(const std::string& file) { return file == "-" ? "standard input" : file; }

// A generated shape with what it was drawn with.
std::string shape_text(const DataSource& d) {
    std::string text = shape_name(d.shape);
    if (d.shape == Shape::few_distinct) text += " over " + std::to_string(d.params.distinct) + " values";
    if (d.shape == Shape::nearly_sorted) {
        char swapped[32];
        // The longest %g (13 characters, as -1.23457e-308) makes 28 with the words around it, so
        // 32 holds the text and its end.
        std::snprintf(swapped, sizeof swapped, " with %g%% swapped", d.params.swapped_percent);
        text += swapped;
    }
    if (d.shape == Shape::sawtooth) text += " in runs of " + std::to_string(d.params.run_length);
    if (d.shape == Shape::random || d.shape == Shape::few_distinct || d.shape == Shape::nearly_sorted) {
        text += ", seed " + std::to_string(d.seed);
    }
    return text;
}

}  // namespace

std::string data_text(const DataSource& data, int set) {
    switch (data.kind) {
        case DataSource::Kind::file:
            // Tested before the column, so a file with both is named by its set.
            if (data.sets) return "set " + std::to_string(set) + " of " + file_named(data.file);
            if (!data.column.empty()) return "column " + data.column + " of " + file_named(data.file);
            return "the values of " + file_named(data.file);
        case DataSource::Kind::values:
            return std::to_string(data.count) + (data.value_type.empty() ? "" : " " + data.value_type) + " values";
        case DataSource::Kind::generated: return shape_text(data);
    }
    // Every case above returns, so only a kind that none of them names gets here.
    return "";
}

std::string rounds_text(int rounds) { return std::to_string(rounds) + (rounds == 1 ? " round" : " rounds"); }

std::string sweep_heading(const SetSweep& sweep, const DataSource& data) {
    std::string timed;
    for (const KernelTimes& kt : sweep.kernels) timed += (timed.empty() ? "" : ", ") + timed_name(kt);
    // A lone kernel with timed set, as for "generic (int64)", goes without the word "kernel"
    // before it.
    const bool generic = sweep.kernels.size() == 1 && !sweep.kernels.front().timed.empty();
    return "Set " + std::to_string(sweep.set) + ": n = " + std::to_string(sweep.n) + " (" +
           data_text(data, sweep.set) + "); " + rounds_text(sweep.rounds) + "; " +
           (generic ? "" : sweep.kernels.size() == 1 ? "kernel " : "kernels ") + timed;
}

}  // namespace setsort

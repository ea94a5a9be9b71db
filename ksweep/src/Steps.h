#pragma once

// ksweep --steps: the sort of a small set traced step by step, as lines of
// text, and as a page to step through in a browser.
#include <string>
#include <vector>

#include "setsort/analysis/Steps.h"

namespace setsort::ksweep_steps {

// The line of one step, as --steps prints it after its number:
// "compare 2 with 1: 1 from the right run placed at 0 (merge comparisons 1)".
std::string step_line(const SortStep& step);

// What --steps prints: the heading, the values, a numbered line per step,
// the totals as setsorter's record gives them, and the sorted values.
std::string steps_text(const SortSteps& steps, const std::string& heading);

// One self-contained HTML page (no network, no external script or font)
// that steps through the sort: the values, the split tree with the range
// at work marked, the compared values, the counters; buttons and keys for
// back, next, play and the ends; #step=N opens step N. json is
// steps_json's document of the same steps.
std::string steps_html(const SortSteps& steps, const std::string& title, const std::string& json);

}  // namespace setsort::ksweep_steps

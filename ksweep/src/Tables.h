#pragma once

// ksweep's tables: the text and CSV of a sweep, of a size sweep and of the
// levels of a split tree, and the phrases they and the charts share.
#include <ostream>
#include <string>
#include <vector>

#include "ksweep/Options.h"
#include "setsort/analysis/Counts.h"
#include "setsort/analysis/Levels.h"
#include "setsort/analysis/Sizes.h"
#include "setsort/analysis/Sweep.h"
#include "setsort/analysis/SweepText.h"

namespace setsort::ksweep_text {

// The header lines of the CSV of a sweep, of a size sweep, of --levels and
// of --counts.
std::string csv_header();
std::string size_csv_header();
std::string levels_csv_header();
std::string counts_csv_header();

// "kernel avx512" or "kernels avx512, plain, literal".
std::string kernels_text(const std::vector<Kernel>& kernels);

// What ksweep advises in a sweep's answers and warnings, leaving out what
// the run already does (ranking by the minimum, more samples than the
// default, a single core when pinned).
SweepAdvice advice_of(const CommandOptions& o, bool pinned);

// A file as the messages name it: standard input for "-".
std::string file_text(const std::string& file);

// What the data are: "random, seed 1", "ascending", "set 2 of sets.txt",
// "the values of col.txt".
std::string data_text(const CommandOptions& o, int set);

// "Set 1: n = 100000 (random, seed 1); 15 rounds; kernels avx512, plain"
std::string set_header(const SetSweep& sweep, const CommandOptions& o);

// The CSV rows of a sweep: one per k and kernel.
void write_csv_rows(const SetSweep& sweep, std::ostream& out);

// The text table of a sweep, with its summary.
void write_table(const SetSweep& sweep, const CommandOptions& o, std::ostream& out);

// One row of a size sweep, as CSV or as text.
void write_size_row(const SizePoint& s, bool csv, std::ostream& out);

// The warnings of a sweep on err, a line each: per kernel, its unsteady ks
// and its trials' disagreement.
void write_warnings(const SetSweep& sweep, const CommandOptions& o, std::ostream& err);

// The work at each depth of set's split tree at k, as CSV rows or as a text
// table with its total.
void write_levels(int set, int n, int k, const std::vector<LevelCounts>& levels, const CommandOptions& o,
                  std::ostream& out);

// The exact counts of set at each k, as CSV rows or as a text table, with
// the least work and the fewest key comparisons over every k.
void write_counts(int set, const ExactCounts& counts, const CommandOptions& o, std::ostream& out);

}  // namespace setsort::ksweep_text

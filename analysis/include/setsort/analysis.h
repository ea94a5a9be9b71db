#pragma once

// The analysis of setsort, for programs that link setsort::analysis: what
// the hybrid sort's counts say about k, as ksweep and the Python module
// report it.
// - Expected.h: the counts to expect for distinct values in random order,
//   and their exact standard deviations, summed over the split tree;
// - Comparisons.h: the key comparisons of the insertion steps (which the
//   counters do not count), exactly and as expected;
// - Levels.h: the work at each depth of the split tree, and its ranges;
// - Counts.h: the exact counts at any k, and the best over every k, untimed;
// - Steps.h: the sort of a small set traced step by step;
// - Timing.h: the statistics of timed samples and the band rule;
// - Sweep.h: the sweep of one set over k, its settings and its results;
// - SweepRequest.h: what a caller asks of a sweep, and which ks it sweeps;
// - SweepPoint.h: one k of a sweep, its counts and its null;
// - KernelTimes.h: one kernel's times over a sweep, its band and trials;
// - CostFit.h: the cost fit of a kernel's times, and its agreement with them;
// - SweepText.h: a sweep's answers, warnings and progress as text;
// - Sizes.h: best k against n;
// - Shapes.h: the shapes of generated data;
// - Limits.h: the most values, samples and shuffles a sweep may be asked for;
// - Columns.h: the columns of a sweep's rows, as the CSV and Python give them;
// - Duration.h: times as the texts write them.
// Saved runs and where they were made are setsort::runs's (setsort/runs.h).

#include "setsort/analysis/Columns.h"
#include "setsort/analysis/Comparisons.h"
#include "setsort/analysis/Counts.h"
#include "setsort/analysis/Duration.h"
#include "setsort/analysis/Expected.h"
#include "setsort/analysis/Levels.h"
#include "setsort/analysis/Limits.h"
#include "setsort/analysis/Null.h"
#include "setsort/analysis/OrderBounds.h"
#include "setsort/analysis/Shapes.h"
#include "setsort/analysis/Sizes.h"
#include "setsort/analysis/Speedup.h"
#include "setsort/analysis/Steps.h"
#include "setsort/analysis/Sweep.h"
#include "setsort/analysis/SweepRequest.h"
#include "setsort/analysis/SweepText.h"
#include "setsort/analysis/SweepValues.h"
#include "setsort/analysis/Tally.h"
#include "setsort/analysis/Timing.h"
#include "setsort/hybrid_sort.h"

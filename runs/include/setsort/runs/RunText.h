#pragma once

// What a run's texts and charts say of its data and of each sweep: the one
// wording ksweep's tables and titles and the Python package's charts use.
#include <string>

#include "setsort/analysis/Sweep.h"
#include "setsort/api.h"
#include "setsort/runs/Provenance.h"

namespace setsort {

// What the data are, as a title names them: "set 2 of sets.txt", "the
// values of col.txt" (standard input for "-"), "column temp of
// sensors.csv", "random, seed 1",
// "few-distinct over 16 values, seed 1", "2500 int64 values".
SETSORT_API std::string data_text(const DataSource& data, int set);

// "15 rounds", "1 round".
SETSORT_API std::string rounds_text(int rounds);

// The heading of a sweep of data: "Set 1: n = 100000 (random, seed 1); 15
// rounds; kernels avx512, plain" (no "kernel" before the generic sort's
// "generic (float64)").
SETSORT_API std::string sweep_heading(const SetSweep& sweep, const DataSource& data);

}  // namespace setsort

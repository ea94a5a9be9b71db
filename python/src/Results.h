#pragma once

// What the package's results hold, as plain values and NumPy columns: a
// sweep's (the columns of ksweep's CSV, each kernel's answers and fit, the
// null, the walk and the answers' text) and a size sweep's rows. The
// sweeps, the saved runs read back and the size sweeps give them alike.
#include <pybind11/pybind11.h>

#include <vector>

#include "setsort/analysis/Sizes.h"
#include "setsort/analysis/Sweep.h"
#include "setsort/analysis/SweepText.h"

namespace setsort::python {

namespace py = pybind11;

// The Python package's advice in saved warnings and its answers.
inline const SweepAdvice python_advice{"widen ks", "rank by statistic=\"min\"", "take more samples (repeat=)",
                                "pin to a core (os.sched_setaffinity)"};

// The columns of a sweep, as ksweep's CSV has them (and the group, the
// fitted time, and whether a row is its kernel's fastest), with what is not
// per row beside them: each kernel's answers and cost fit, the null's
// numbers, the text that judges the set against it, how the ks were
// walked, and the answers as ksweep's text ends.
py::dict sweep_result(const SetSweep& sweep);

// A size sweep's rows: a column each, as ksweep's size CSV has them.
py::dict sizes_result(const std::vector<SizePoint>& points);

}  // namespace setsort::python

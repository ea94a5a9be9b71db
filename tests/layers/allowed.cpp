// Must compile: each library's own headers and those of the libraries below it.
#include "setsort/analysis.h"
#include "setsort/charts/Charts.h"
#include "setsort/runs.h"
#include "setsort/cli/CommandLine.h"
#include "setsort/formats/Report.h"
#include "setsort/formats/SetReader.h"
#include "setsort/io/Prefaulter.h"
#include "setsort/sort/Func.h"

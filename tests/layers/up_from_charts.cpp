// Must not compile: the charts include a header of a library that is not
// below them (the runs, which read and write JSON: a chart is drawn from
// what the analysis returns).
#include "setsort/runs/SavedRun.h"

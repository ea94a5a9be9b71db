// Must not compile: formats includes a header of a library that is not below it.
#include "setsort/analysis/Sweep.h"

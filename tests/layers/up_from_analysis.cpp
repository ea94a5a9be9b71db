// Must not compile: analysis includes a header of a library that is not below it.
#include "setsort/formats/SetReader.h"

// Must not compile: io includes a header of a library that is not below it.
#include "setsort/formats/Record.h"

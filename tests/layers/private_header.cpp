// Must not compile: a library includes a private header of another (the
// analysis reaching into ksweep's chart helpers).
#include "SvgText.h"

// Must not compile: base includes a header of a library that is not below it.
#include "setsort/sort/Dll.h"

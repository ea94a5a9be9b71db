// Must not compile: cli includes a header of a library that is not below it.
#include "setsort/io/ByteSource.h"

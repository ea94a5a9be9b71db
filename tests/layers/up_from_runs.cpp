// Must not compile: runs includes a header of a library that is not below it.
#include "setsort/io/ByteSource.h"

// Must not compile: a library includes a private header of another (the
// analysis reaching into the charts' plotting kit).
#include "SvgKit.h"

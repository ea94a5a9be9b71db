#pragma once

// What ksweep reads from an input's start, without losing a byte of it: a
// saved run (its first byte '{'), to compare, or sets or values, to sweep.
#include <string>

#include "setsort/io/ByteSource.h"

namespace setsort::ksweep_inputs {

// The start of an input, looked at to tell a saved run from sets or values.
struct InputStart {
    bool saved_run = false;  // Its first byte but a byte order mark and white space is '{'.
    // What was read to tell, from a source that cannot seek (a pipe): to be
    // read again before the rest. Empty when the source was read at offsets.
    std::string consumed;
    int error = 0;  // The errno of a read that failed.
};
// Looks at input's start without moving its position when it can read at
// offsets (a file), else by reading it (a pipe, a FIFO, a terminal).
InputStart look_at_start(FdSource& input);

}  // namespace setsort::ksweep_inputs

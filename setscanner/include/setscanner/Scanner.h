#pragma once

// setscanner's module: the walk of a set file block by block, and a run of
// setscanner from its arguments to its exit status.
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "setsort/io/ByteSource.h"

namespace setsort {

// What one walk did, for callers that check it.
struct WalkStats {
    std::int64_t lines = 0;   // Line-length lines printed: one per line read.
    std::int64_t blocks = 0;  // Blocks read back.
    int error = 0;            // errno of a failed read or seek that ended the walk; 0 if none.
    // The input ended before the walk did: bytes it had read before were
    // gone when it went back for them (the file shrank while it was walked).
    bool ended_early = false;
};

// Walks source block by block (a block is a run of non-empty lines ended by
// an empty line or the end of the input) and prints, for every line read,
// its length; for every non-empty line, its first token; and for every block
// the "reading in k:  " line with the block's k, then the block's further
// numbers run together, read back from the block's start and never from past
// the block's last line. Stops when the input ends with no block pending, or
// when a read or seek fails (what was printed stands; stats.error tells).
// Holds no line in memory, however long. Assumes source can seek.
// buffer_bytes sizes the read buffer (small ones exercise its boundaries in
// tests).
WalkStats walk_blocks(ByteSource& source, std::ostream& out,
                      std::size_t buffer_bytes = Cursor::default_buffer_bytes);

// Walks source, named name in messages, as walk_blocks does; a read or seek
// error ends it with "setscanner: NAME: cannot read: REASON" on err, and an
// input that ends before the walk with "setscanner: NAME: the file ended
// before the walk did (it shrank while it was walked)".
// Returns exit_ok or exit_failed.
int scan_source(ByteSource& source, const std::string& name, std::ostream& out, std::ostream& err,
                std::size_t buffer_bytes = Cursor::default_buffer_bytes);

// Runs setscanner with its arguments (without the program name):
// -h/--help, --version, or one FILE. Returns its exit status.
int run_setscanner(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace setsort

#pragma once

// A second parser for the values of one large set (private to the set
// reader): from a line start ahead of the reader, on a thread of its own, it
// takes the value lines that need no message (every token a plain int, the
// line whole), up to the set's end, the end of the input or the first line
// it would have to say something about. The reader, once it reaches that
// line start, takes the values whole and goes on where the parse stopped;
// when the set ends before, or anything else goes otherwise, the values are
// dropped. Either way the reader gives what it would have given alone.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>

#include "setsort/io/ByteSource.h"
#include "setsort/sort/Dll.h"
#include "setsort/base/Threads.h"

namespace setsort {

class ParseAhead {
public:
    // What the parse took: the values (null when it took none), where the
    // first line it did not take begins, and the lines it took.
    struct Taken {
        std::unique_ptr<Dll> values;
        std::int64_t end = 0;
        std::int64_t lines = 0;
    };

    // Starts the parse of source (by positional reads of chunk_bytes, also
    // the longest line it takes) at the first line start after byte from,
    // when there is one before size and a thread starts; nullptr otherwise.
    static std::unique_ptr<ParseAhead> start(ByteSource& source, std::int64_t from, std::int64_t size,
                                             const ThreadPolicy& policy, std::size_t chunk_bytes);
    // Stops the parse, if it still runs, and drops what it took.
    ~ParseAhead();
    ParseAhead(const ParseAhead&) = delete;
    ParseAhead& operator=(const ParseAhead&) = delete;

    // The line start where the parse began.
    std::int64_t begin() const { return begin_; }
    // Waits for the parse to end and hands over what it took.
    Taken finish();

private:
    ParseAhead(ByteSource& source, std::int64_t begin, std::size_t chunk_bytes)
        : source_(source), begin_(begin), chunk_bytes_(chunk_bytes) {}
    // The parse, on the thread.
    void run();

    ByteSource& source_;
    std::int64_t begin_;
    std::size_t chunk_bytes_;
    std::atomic<bool> stop_{false};
    Taken taken_;            // Written by the thread, read once it has joined.
    std::jthread thread_;
};

}  // namespace setsort

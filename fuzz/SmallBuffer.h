#pragma once

// The fuzzers' buffer sizes: small enough that an input is read through
// refills, so that the buffered and byte-at-a-time paths are compared.
#include <algorithm>
#include <cstddef>

#include "setsort/io/ByteSource.h"

namespace setsort {

// A buffer size for reading an input of size bytes through refills: below
// size (down to Cursor::min_buffer_bytes) and varying with it, so that the
// fuzzers compare a read through a small buffer with one through a large
// buffer for inputs of every length. (A buffer at least as large as a known
// input is cut to it, which would make the two the same.)
inline std::size_t small_buffer_bytes(std::size_t size) {
    const std::size_t spread = std::max<std::size_t>(1, std::min<std::size_t>(48, size / 2));
    return Cursor::min_buffer_bytes + size % spread;
}

}  // namespace setsort

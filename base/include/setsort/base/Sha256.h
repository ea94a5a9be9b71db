#pragma once

// SHA-256 (FIPS 180-4), of bytes fed in pieces or of one string: what a
// saved run names its data by.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "setsort/api.h"

namespace setsort {

// The SHA-256 of bytes fed in pieces.
class Sha256 {
public:
    SETSORT_API Sha256();
    // Adds size bytes at data.
    SETSORT_API void update(const void* data, std::size_t size);
    // The digest of everything added, in lower-case hex; ends the hash.
    SETSORT_API std::string hex();

private:
    void block(const unsigned char* p);
    std::array<std::uint32_t, 8> state_;
    std::array<unsigned char, 64> pending_{};
    std::size_t pending_size_ = 0;
    std::uint64_t bytes_ = 0;
};

// The SHA-256 of bytes, in lower-case hex.
SETSORT_API std::string sha256_hex(std::string_view bytes);

}  // namespace setsort

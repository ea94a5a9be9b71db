// What the libraries below the sort share.
#include <gtest/gtest.h>

#include <string>

#include "setsort/base/Sha256.h"

using namespace setsort;

namespace {

// The saved runs name their data by SHA-256: the digests of FIPS 180-4's
// examples, the last fed in uneven pieces across the 64-byte blocks.
TEST(Sha256, GivesTheStandardsDigests) {
    EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(sha256_hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    Sha256 pieces;
    const std::string a(1001, 'a');
    for (int i = 0; i < 1000; ++i) pieces.update(a.data(), i % 2 == 0 ? 999 : 1001);
    EXPECT_EQ(pieces.hex(), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");  // A million a's.
}

}  // namespace

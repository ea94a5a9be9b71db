#include <gtest/gtest.h>

#include <random>
#include <string>

#include "setsort/formats/IntParse.h"

using namespace setsort;

namespace {

// The text with room after it for the 16-byte reads of the fast paths.
std::string padded(const std::string& text, char pad = ' ') { return text + std::string(16, pad); }

// Runs of digits are counted up to 15, whatever follows them.
TEST(LeadingDigits, CountTheRunUpToFifteen) {
    const struct {
        std::string text;
        int digits;
    } rows[] = {{"", 0}, {"x12", 0}, {"7 ", 1}, {"123-4", 3}, {"2147483647\n", 10},
                {"0000000000000", 13}, {std::string(40, '9'), 15}, {"12:", 2}, {"12/", 2}};
    for (const auto& row : rows) {
        EXPECT_EQ(int_parse::leading_digits(padded(row.text).c_str()), row.digits) << row.text;
    }
}

// The conversion of up to ten digits at once gives what digit-by-digit
// conversion gives, for every length, whatever bytes follow the digits.
TEST(ShortDecimal, EqualsDigitByDigitConversion) {
    const std::string edges[] = {"0", "9", "00000000", "99999999", "100000000", "2147483647", "2147483648",
                                 "4294967295", "9999999999", "0000000001", "1000000000"};
    for (const std::string& digits : edges) {
        for (const char pad : {' ', '9', '\xff', '\0'}) {
            const std::string text = padded(digits, pad);
            const auto count = static_cast<int>(digits.size());
            EXPECT_EQ(int_parse::short_decimal_magnitude(text.data(), count), std::stoll(digits)) << digits;
            EXPECT_EQ(int_parse::finish(int_parse::short_decimal_magnitude(text.data(), count), true).value,
                      int_parse::decimal_value(text.data(), text.data() + count, true).value)
                << digits;
        }
    }
    std::mt19937 rng(5);
    for (int count = 0; count <= 10; ++count) {
        for (int round = 0; round < 2000; ++round) {
            std::string digits;
            std::int64_t expected = 0;
            for (int i = 0; i < count; ++i) {
                const int d = static_cast<int>(rng() % 10);
                digits += static_cast<char>('0' + d);
                expected = expected * 10 + d;
            }
            const std::string text = padded(digits, static_cast<char>(rng()));
            ASSERT_EQ(int_parse::short_decimal_magnitude(text.data(), count), expected) << digits;
        }
    }
}

}  // namespace

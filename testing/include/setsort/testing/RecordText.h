#pragma once

// The report record as one string, and the record matcher over bytes given
// whole, for the tests.
#include <cstdint>
#include <string>
#include <string_view>

#include "setsort/formats/Record.h"

namespace test_support {

// The record of one set as one string, as RecordFormatter writes it.
std::string format_record(const int* array, int size, int k, std::int64_t m_cmp, std::int64_t i_cmp, int num_set);

// RecordMatcher over bytes given whole.
setsort::RecordMatch match_record(std::string_view bytes);

}  // namespace test_support

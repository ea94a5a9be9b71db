/*
 * Runs the streaming record formatter and matcher to completion over text held whole in memory.
 */
#include "setsort/testing/RecordText.h"

namespace test_support {

std::string format_record(const int* array, int size, int k, std::int64_t m_cmp, std::int64_t i_cmp, int num_set) {
    setsort::RecordFormatter record(array, size, k, {m_cmp, i_cmp}, num_set);
    std::string out(record.max_bytes(), '\0');
    // The buffer starts at max_bytes() and next() fills it piecewise until it returns 0; resize
    // drops the tail.
    std::size_t used = 0;
    while (const std::size_t n = record.next(out.data() + used, out.size() - used)) used += n;
    out.resize(used);
    return out;
}

setsort::RecordMatch match_record(std::string_view bytes) {
    setsort::RecordMatcher matcher;
    matcher.feed(bytes);
    return matcher.result();
}

}  // namespace test_support

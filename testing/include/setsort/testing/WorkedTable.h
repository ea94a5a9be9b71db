#pragma once

// The worked table of sets sorted by hand with their counts, which the C++
// and the Python tests read alike.
#include <cstdint>
#include <vector>

namespace test_support {

// One row of the worked table: a set sorted by hand, at k, with its counts.
struct WorkedRow {
    std::vector<int> input;
    int k = 0;
    std::int64_t m_cmp = 0;
    std::int64_t i_cmp = 0;
    std::int64_t insertion_comparisons = 0;  // Insertion sort's key comparisons.
};

// The rows of testing/worked_table.txt, the table the C++ and the Python
// tests share. Aborts when the file cannot be read or a row is malformed.
const std::vector<WorkedRow>& worked_table();

}  // namespace test_support

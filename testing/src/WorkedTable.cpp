/*
 * Reads the worked table into rows on first use and hands out the same vector afterwards. Each
 * line is split at semicolons and its fields are then read as numbers; a file that cannot be
 * opened, a malformed row or a table without rows ends the process with a message.
 */
#include "setsort/testing/WorkedTable.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace test_support {

namespace {

[[noreturn]] void malformed(const std::string& line) {
    std::fprintf(stderr, "worked table %s: cannot read '%s'\n", SETSORT_WORKED_TABLE, line.c_str());
    std::abort();
}

// The fields of line separated by ';'.
std::vector<std::string> fields_of(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, ';');) fields.push_back(field);
    return fields;
}

std::vector<WorkedRow> read_table() {
    std::ifstream in(SETSORT_WORKED_TABLE);
    if (!in) malformed("(the file)");
    std::vector<WorkedRow> rows;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        const std::vector<std::string> fields = fields_of(line);
        // A row looks like 5 2 9 1;3;3;2;2, that is the values, k, m_cmp, i_cmp and
        // insertion_comparisons.
        if (fields.size() != 5) malformed(line);
        WorkedRow row;
        std::istringstream values(fields[0]);
        for (int v; values >> v;) row.input.push_back(v);
        if (row.input.empty() || !(std::istringstream(fields[1]) >> row.k) ||
            !(std::istringstream(fields[2]) >> row.m_cmp) || !(std::istringstream(fields[3]) >> row.i_cmp) ||
            !(std::istringstream(fields[4]) >> row.insertion_comparisons)) {
            malformed(line);
        }
        rows.push_back(row);
    }
    // With no rows, a test looping over the table would pass having checked nothing.
    if (rows.empty()) malformed("(no rows)");
    return rows;
}

}  // namespace

const std::vector<WorkedRow>& worked_table() {
    static const std::vector<WorkedRow> rows = read_table();
    return rows;
}

}  // namespace test_support

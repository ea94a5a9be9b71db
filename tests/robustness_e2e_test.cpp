// Hostile inputs, broken consoles, concurrent and interrupted runs of the
// built programs. Each check is that nothing is lost: every set that could be
// saved has its whole record in the report, and earlier content stays.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Func.h"
#include "SetReader.h"
#include "TestSupport.h"

namespace {

using test_support::read_file;
using test_support::run_in;
using test_support::TempDir;
using test_support::write_file;

std::string sorter() { return std::string("'") + SETSORTER_BIN + "'"; }
std::string scanner() { return std::string("'") + SETSCANNER_BIN + "'"; }

// The records a run over text must write, computed in process.
struct Expected {
    std::vector<std::string> records;
    bool error = false;
};

Expected expected_for(const std::string& text) {
    MemorySource source(text);
    std::ostringstream diagnostics;
    SetReader reader(source, "test_file.txt", diagnostics);
    Expected expected;
    int k = 0;
    std::unique_ptr<Dll> list;
    for (;;) {
        const SetReader::Result r = reader.next(k, list);
        if (r != SetReader::Result::set) {
            expected.error = r == SetReader::Result::error;
            break;
        }
        std::vector<int> values;
        for (const Node* n = list->head; n != nullptr; n = n->next) values.push_back(n->data);
        std::int64_t m = 0;
        std::int64_t i = 0;
        insertion_sort(values.data(), 0, static_cast<int>(values.size()) - 1, k, m, i);
        expected.records.push_back(format_record(values.data(), static_cast<int>(values.size()), k, m,
                                                 i, static_cast<int>(expected.records.size()) + 1));
    }
    return expected;
}

std::string joined(const std::vector<std::string>& records, std::size_t count) {
    std::string all;
    for (std::size_t i = 0; i < count; ++i) all += records[i];
    return all;
}

// Many sets of varied lengths, deterministic.
std::string many_sets(int sets, int max_values, unsigned seed) {
    std::mt19937 rng(seed);
    std::string text;
    for (int s = 0; s < sets; ++s) {
        text += std::to_string(static_cast<int>(rng() % 40)) + "\n";
        const int n = 1 + static_cast<int>(rng() % static_cast<unsigned>(max_values));
        for (int v = 0; v < n; ++v) {
            text += std::to_string(static_cast<int>(rng() % 2000000) - 1000000);
            text += (v % 12 == 11 || v == n - 1) ? "\n" : " ";
        }
        text += "\n";
    }
    return text;
}

struct HostileCase {
    const char* name;
    std::string text;
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

std::string garbage() {
    std::mt19937 rng(4);
    std::string bytes(1 << 16, '\0');
    for (char& c : bytes) c = static_cast<char>(rng() % 256);
    bytes[0] = '7';  // A k, so that the garbage is read as values.
    bytes[1] = ' ';
    return bytes;
}

class Hostile : public ::testing::TestWithParam<HostileCase> {};

TEST_P(Hostile, EverySetBeforeAnErrorIsSavedWhole) {
    TempDir dir;
    write_file(dir / "test_file.txt", GetParam().text);
    write_file(dir / "output_file.txt", "earlier\n");
    const Expected expected = expected_for(GetParam().text);
    const auto r = run_in(dir.path(), sorter());
    EXPECT_EQ(r.status, expected.error ? 1 : 0) << r.err.substr(0, 300);
    EXPECT_EQ(read_file(dir / "output_file.txt"),
              "earlier\n" + joined(expected.records, expected.records.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, Hostile,
    ::testing::Values(
        HostileCase{"BinaryGarbageWithNuls", garbage()},
        HostileCase{"TenMegabyteLine",
                    [] {
                        std::string t = "5\n";
                        for (long v = 0; t.size() < 10'000'000; ++v) t += std::to_string(v * 7919 % 100003) + ' ';
                        return t + "\n";
                    }()},
        HostileCase{"MillionEmptyLines", std::string(1'000'000, '\n') + "3\n2 1\n" +
                                             std::string(1'000'000, '\n') + "1\n1\n"},
        HostileCase{"OnlySignsAndLetters", "+-+- abc -x +y\n\nzz\n"},
        HostileCase{"FortyDigitNumbers", "1234567890123456789012345678901234567890\n"
                                         "-1234567890123456789012345678901234567890 "
                                         "0000000000000000000000000000000000000042\n"},
        HostileCase{"NulBytesInsideTokens", std::string("2\n4\0 3 1\0\0\n\n\0", 13)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Hostile, SetFileLinkedToDevNullIsEmpty) {
    TempDir dir;
    std::filesystem::create_symlink("/dev/null", dir / "test_file.txt");
    const auto r = run_in(dir.path(), sorter());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(std::filesystem::exists(dir / "output_file.txt"));
    const auto s = run_in(dir.path(), scanner() + " test_file.txt");
    EXPECT_EQ(s.status, 0);
    EXPECT_EQ(s.out, "Tarvolin - Quendry\n\n");
}

TEST(Hostile, ScannerWalksGarbageAndHugeLines) {
    TempDir dir;
    write_file(dir / "garbage.txt", garbage());
    write_file(dir / "wide.txt", std::string(3'000'000, '7') + "\n\n");
    EXPECT_EQ(run_in(dir.path(), scanner() + " garbage.txt").status, 0);
    const auto wide = run_in(dir.path(), scanner() + " wide.txt");
    EXPECT_EQ(wide.status, 0);
    EXPECT_EQ(wide.out.substr(0, 28), "Tarvolin - Quendry\n\n3000000\n");
    EXPECT_EQ(wide.out.substr(wide.out.size() - 28), "0\nreading in k:  2147483647\n");
}

class BrokenConsole : public ::testing::TestWithParam<const char*> {};

TEST_P(BrokenConsole, SorterSavesEverythingAndFails) {
    TempDir dir;
    write_file(dir / "test_file.txt", "3\n5 2 9 1\n\n2\n4 8 1\n");
    const auto r = run_in(dir.path(), sorter(), GetParam());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "setsorter: cannot write to standard output\n");
    EXPECT_EQ(read_file(dir / "output_file.txt"), joined(expected_for("3\n5 2 9 1\n\n2\n4 8 1\n").records, 2));
}

TEST_P(BrokenConsole, ScannerFails) {
    TempDir dir;
    write_file(dir / "sets.txt", "3\n5 2 9 1\n\n");
    const auto r = run_in(dir.path(), scanner() + " sets.txt", GetParam());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "setscanner: cannot write to standard output\n");
}

INSTANTIATE_TEST_SUITE_P(Outputs, BrokenConsole, ::testing::Values(">/dev/full", ">&-"),
                         [](const auto& info) {
                             return std::string(info.index == 0 ? "DevFull" : "Closed");
                         });

// Splits a report into records, each "Set [N]" up to the next one.
std::vector<std::string> split_records(const std::string& report) {
    std::vector<std::string> records;
    std::size_t start = 0;
    while (start < report.size()) {
        std::size_t next = report.find("\n\nSet [", start);
        next = next == std::string::npos ? report.size() : next + 2;
        records.push_back(report.substr(start, next - start));
        start = next;
    }
    return records;
}

// The number of the record, from its first line.
int record_number(const std::string& record) { return std::stoi(record.substr(5)); }

TEST(Concurrent, TwoRunsAppendWholeRecords) {
    TempDir dir;
    const std::string text = many_sets(20000, 60, 11);
    write_file(dir / "test_file.txt", text);
    const Expected expected = expected_for(text);
    const auto r = run_in(dir.path(),
                          sorter() + " >a.out 2>&1 & " + sorter() + " >b.out 2>&1 & wait");
    EXPECT_EQ(r.status, 0);
    std::map<int, int> seen;
    for (const std::string& record : split_records(read_file(dir / "output_file.txt"))) {
        const int n = record_number(record);
        ASSERT_GE(n, 1);
        ASSERT_LE(n, static_cast<int>(expected.records.size()));
        ASSERT_EQ(record, expected.records[static_cast<std::size_t>(n - 1)]);
        ++seen[n];
    }
    ASSERT_EQ(seen.size(), expected.records.size());
    for (const auto& [n, times] : seen) EXPECT_EQ(times, 2) << "set " << n;
}

TEST(Interrupted, KilledRunLeavesOnlyWholeRecords) {
    TempDir dir;
    const std::string text = many_sets(40000, 400, 12);
    write_file(dir / "test_file.txt", text);
    const auto r = run_in(dir.path(),
                          sorter() + " >run.out 2>&1 & pid=$!; "
                                     "while [ ! -s output_file.txt ]; do sleep 0.01; done; sleep 0.05; "
                                     "kill -9 $pid; wait $pid; echo killed");
    EXPECT_EQ(r.out, "killed\n");
    const std::vector<std::string> records = split_records(read_file(dir / "output_file.txt"));
    ASSERT_FALSE(records.empty());
    const Expected expected = expected_for(text);
    ASSERT_LT(records.size(), expected.records.size()) << "the run ended before it was killed";
    for (std::size_t i = 0; i < records.size(); ++i) ASSERT_EQ(records[i], expected.records[i]);
}

}  // namespace

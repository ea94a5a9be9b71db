// Hostile inputs, broken consoles, concurrent and interrupted runs of the
// built programs. Each check is that nothing is lost: every set that could be
// saved has its whole record in the report, and earlier content stays.
#include <gtest/gtest.h>

#include <sys/statvfs.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "setsort/formats/SetReader.h"
#include "setsort/sort/Func.h"
#include "setsort/testing/ReferenceSort.h"
#include "setsort/testing/TestSupport.h"

using namespace setsort;

namespace {

using test_support::read_file;
using test_support::ReferenceResult;
using test_support::reference_sort;
using test_support::run_in;
using test_support::split_records;
using test_support::TempDir;
using test_support::write_file;

std::string sorter() { return std::string("'") + SETSORTER_BIN + "'"; }
std::string scanner() { return std::string("'") + SETSCANNER_BIN + "'"; }

// The records a run over text must write, computed in process.
struct Expected {
    std::vector<std::string> records;
    bool error = false;
};

// The format read again, independently of the reader under test: k as an
// integer literal (strtol with base 0, clamped to int), then lines of tokens
// split at spaces and tabs, each converted like atoi (clamped to int), up to
// a line without a token or the end.
class ModelReader {
public:
    explicit ModelReader(const std::string& text) : text_(text) {}

    // The next set into k and values; false at the end, and error set when
    // a k is malformed or the input ends after one.
    bool next(int& k, std::vector<int>& values, bool& error) {
        skip_whitespace();
        if (at_ == text_.size()) return false;
        const std::size_t start = at_;
        char* end = nullptr;
        const std::string rest = text_.substr(at_, 64);
        errno = 0;
        const long long v = std::strtoll(rest.c_str(), &end, 0);
        if (end == rest.c_str() || !(std::isdigit(static_cast<unsigned char>(rest[0])) || rest[0] == '+' || rest[0] == '-')) {
            error = true;
            return false;
        }
        // strtoll reads "0x" without a hex digit as 0 and leaves the "x".
        at_ = start + static_cast<std::size_t>(end - rest.c_str());
        k = clamp(errno == ERANGE ? (rest[0] == '-' ? LLONG_MIN : LLONG_MAX) : v);
        skip_whitespace();
        if (at_ == text_.size()) {
            error = true;
            return false;
        }
        values.clear();
        for (;;) {
            std::size_t line_end = text_.find('\n', at_);
            const bool last = line_end == std::string::npos;
            std::string line = text_.substr(at_, last ? std::string::npos : line_end - at_);
            if (!last && !line.empty() && line.back() == '\r') line.pop_back();
            at_ = last ? text_.size() : line_end + 1;
            std::size_t tokens = 0;
            for (std::size_t t = 0; t < line.size();) {
                if (line[t] == ' ' || line[t] == '\t') {
                    ++t;
                    continue;
                }
                const std::size_t token_end = line.find_first_of(" \t", t);
                values.push_back(atoi_clamped(line.substr(t, token_end == std::string::npos ? std::string::npos : token_end - t)));
                ++tokens;
                t = token_end == std::string::npos ? line.size() : token_end;
            }
            if (tokens == 0 || at_ == text_.size()) return true;
        }
    }

private:
    static int clamp(long long v) { return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX)); }
    static int atoi_clamped(const std::string& token) {
        std::size_t i = 0;
        while (i < token.size() && std::isspace(static_cast<unsigned char>(token[i]))) ++i;
        bool negative = false;
        if (i < token.size() && (token[i] == '+' || token[i] == '-')) negative = token[i++] == '-';
        long long magnitude = 0;
        for (; i < token.size() && std::isdigit(static_cast<unsigned char>(token[i])); ++i) {
            magnitude = std::min<long long>(magnitude * 10 + (token[i] - '0'), 1LL << 40);
        }
        return clamp(negative ? -magnitude : magnitude);
    }
    void skip_whitespace() {
        while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) ++at_;
    }
    const std::string& text_;
    std::size_t at_ = 0;
};

// One record as the report's layout gives it, written out here.
std::string model_record(const ReferenceResult& r, int k, int set) {
    std::string record = "Set [" + std::to_string(set) + "]\n  Merge sort comparisons:  " + std::to_string(r.m_cmp) +
                         "\n  Insertion sort comparisons:  " + std::to_string(r.i_cmp) + "\n\n  k:  " +
                         std::to_string(k) + "\n  n:  ";
    for (const int v : r.sorted) {
        record += std::to_string(v);
        record += ' ';
    }
    return record + "\n\n";
}

// What setsorter must write for text: the model's sets, sorted by the
// literal reference.
Expected expected_for(const std::string& text) {
    ModelReader reader(text);
    Expected expected;
    int k = 0;
    std::vector<int> values;
    bool error = false;
    while (reader.next(k, values, error)) {
        expected.records.push_back(model_record(reference_sort(values, k), k, static_cast<int>(expected.records.size()) + 1));
    }
    expected.error = error;
    return expected;
}

// These rows are worked by hand, so that a fault of the model and the
// program alike shows.
TEST(Expected, HandWorkedRecordsAgree) {
    const std::string text = "1\n5 2 9 1\n\n3\n5 2 9 1\n";
    const std::string by_hand =
        "Set [1]\n  Merge sort comparisons:  5\n  Insertion sort comparisons:  0\n\n  k:  1\n  n:  1 2 5 9 \n\n"
        "Set [2]\n  Merge sort comparisons:  3\n  Insertion sort comparisons:  2\n\n  k:  3\n  n:  1 2 5 9 \n\n";
    const Expected expected = expected_for(text);
    ASSERT_EQ(expected.records.size(), 2u);
    EXPECT_EQ(expected.records[0] + expected.records[1], by_hand);
    TempDir dir;
    write_file(dir / "test_file.txt", text);
    EXPECT_EQ(run_in(dir.path(), sorter()).status, 0);
    EXPECT_EQ(read_file(dir / "output_file.txt"), by_hand);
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

// A hostile input, made when its test runs (some are megabytes): listing
// the tests builds none of them.
struct HostileCase {
    const char* name;
    std::string (*make)();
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
    const std::string text = GetParam().make();
    write_file(dir / "test_file.txt", text);
    write_file(dir / "output_file.txt", "earlier\n");
    const Expected expected = expected_for(text);
    const auto r = run_in(dir.path(), sorter());
    EXPECT_EQ(r.status, expected.error ? 1 : 0) << r.err.substr(0, 300);
    EXPECT_EQ(read_file(dir / "output_file.txt"),
              "earlier\n" + joined(expected.records, expected.records.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, Hostile,
    ::testing::Values(
        HostileCase{"BinaryGarbageWithNuls", garbage},
        HostileCase{"TenMegabyteLine",
                    [] {
                        std::string t = "5\n";
                        for (long v = 0; t.size() < 10'000'000; ++v) t += std::to_string(v * 7919 % 100003) + ' ';
                        return t + "\n";
                    }},
        HostileCase{"MillionEmptyLines",
                    [] { return std::string(1'000'000, '\n') + "3\n2 1\n" + std::string(1'000'000, '\n') + "1\n1\n"; }},
        HostileCase{"OnlySignsAndLetters", [] { return std::string("+-+- abc -x +y\n\nzz\n"); }},
        HostileCase{"FortyDigitNumbers",
                    [] {
                        return std::string("1234567890123456789012345678901234567890\n"
                                           "-1234567890123456789012345678901234567890 "
                                           "0000000000000000000000000000000000000042\n");
                    }},
        HostileCase{"NulBytesInsideTokens", [] { return std::string("2\n4\0 3 1\0\0\n\n\0", 13); }},
        // Tokens led by bytes that atoi skips, far enough from the end of
        // the line for the reader's fast path.
        HostileCase{"ValuesLedByCarriageReturnFormFeedAndVerticalTab",
                    [] {
                        std::string t = "2\n";
                        for (int i = 0; i < 20; ++i) t += "5 \r7 \f8 \v9 \r\f-3 ";
                        return t + "1\n\n3\n\v4 \f2 \r1\n";
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Hostile, SetFileLinkedToDevNullIsEmpty) {
    TempDir dir;
    std::filesystem::create_symlink("/dev/null", dir / "test_file.txt");
    const auto r = run_in(dir.path(), sorter());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "setsorter: test_file.txt holds no set\n");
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

// A run killed while it appends, wherever the kill lands, and the next run:
// the report then holds only whole records, the killed run's in order, each
// the one its set must give, and among them every record whose notice the
// killed run had printed; then the next run's. The kill waits until the
// first run has written something, so that it lands in the run.
TEST(Interrupted, KilledRunLeavesOnlyWholeRecordsAfterTheNextRun) {
    TempDir dir;
    const std::string text = many_sets(40000, 400, 12);
    write_file(dir / "test_file.txt", text);
    // The wait for the first record ends too when the run has ended without
    // one, or after a bound no run needs, with a message instead of a hang.
    const auto r = run_in(dir.path(),
                          sorter() + " >run.out 2>&1 & pid=$!; polls=0; "
                                     "while [ ! -s output_file.txt ] && kill -0 $pid 2>/dev/null && [ $polls -lt 6000 ]; "
                                     "do polls=$((polls + 1)); sleep 0.01; done; "
                                     "if [ ! -s output_file.txt ]; then kill -9 $pid 2>/dev/null; wait $pid; "
                                     "echo \"no record was written to kill the run in (after $polls polls)\"; exit 1; fi; "
                                     "sleep 0.05; kill -9 $pid; wait $pid; echo killed");
    ASSERT_EQ(r.out, "killed\n");
    const std::string notices = read_file(dir / "run.out");
    const std::string next = many_sets(3, 10, 13);
    write_file(dir / "test_file.txt", next);
    const auto again = run_in(dir.path(), sorter());
    ASSERT_EQ(again.status, 0) << again.err;
    const std::vector<std::string> records = split_records(read_file(dir / "output_file.txt"));
    const Expected first = expected_for(text);
    const Expected second = expected_for(next);
    ASSERT_GE(records.size(), second.records.size());
    const std::size_t killed = records.size() - second.records.size();
    ASSERT_LE(killed, first.records.size());
    for (std::size_t i = 0; i < killed; ++i) ASSERT_EQ(records[i], first.records[i]) << "record " << i + 1;
    for (std::size_t i = 0; i < second.records.size(); ++i) ASSERT_EQ(records[killed + i], second.records[i]);
    // Every notice printed whole stands for a record in the report.
    std::size_t last_notice = 0;
    std::istringstream lines(notices);
    for (std::string line; std::getline(lines, line);) {
        unsigned long set = 0;
        char close = 0;
        if (std::sscanf(line.c_str(), " -Saving set [%lu%c", &set, &close) == 2 && close == ']') last_notice = set;
    }
    EXPECT_LE(last_notice, killed) << "a notice was printed for a record that is not in the report";
}

// Sets of the given sizes, each with k 5 and values counting down.
std::string sets_of(const std::vector<int>& sizes) {
    std::string text;
    for (int n : sizes) {
        text += "5\n";
        for (long long v = n; v > 0; --v) text += std::to_string(v * 1000003 % 999983) + (v % 16 == 1 ? "\n" : " ");
        text += "\n";
    }
    return text;
}

// A write that fails part-way (a real file size limit, SIGXFSZ ignored so
// that the write fails with EFBIG) is taken back: the report holds exactly
// the whole records that fit, and a later run appends cleanly after them.
// The records of sets 1 and 2, and of 3 and 4, are appended together and,
// when that fails, one by one: a record that fits is never lost to the
// record beside it.
TEST(Faults, FileSizeLimitLeavesOnlyWholeRecords) {
    TempDir dir;
    const std::string text = sets_of({4000, 4000, 4000, 3});
    write_file(dir / "test_file.txt", text);
    const Expected expected = expected_for(text);
    ASSERT_EQ(expected.records.size(), 4u);
    ASSERT_LT(expected.records[0].size(), 40u << 10);
    ASSERT_GT(expected.records[0].size() + expected.records[1].size(), 40u << 10);
    test_support::ChildLimits limits;
    limits.file_size_bytes = 40 << 10;
    const auto r = test_support::run_program(dir.path(), SETSORTER_BIN, {}, limits);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "setsorter: cannot write set 2 to output_file.txt: File too large\n"
              "setsorter: cannot write set 3 to output_file.txt: File too large\n");
    EXPECT_EQ(read_file(dir / "output_file.txt"), expected.records[0] + expected.records[3]);
    const auto again = test_support::run_program(dir.path(), SETSORTER_BIN, {});
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.err, "");
    EXPECT_TRUE(read_file(dir / "output_file.txt") ==
                expected.records[0] + expected.records[3] + joined(expected.records, 4));
}

// setsorter itself killed with SIGKILL while it writes a record of many
// megabytes, then run again: the report holds the first run's whole
// records and the second run's, and the second run names what it removed.
TEST(Faults, KilledInsideALargeRecordThenRunAgain) {
    TempDir dir;
    const std::string big = sets_of({5, 2'000'000});
    const std::string small = sets_of({7});
    const Expected big_records = expected_for(big);
    const Expected small_records = expected_for(small);
    bool torn = false;
    std::string left;
    for (int attempt = 0; attempt < 30 && !torn; ++attempt) {
        write_file(dir / "test_file.txt", big);
        std::filesystem::remove(dir / "output_file.txt");
        const auto r = run_in(dir.path(),
                              sorter() + " >run.out 2>&1 & pid=$!; "
                                         "while [ \"$(stat -c %s output_file.txt 2>/dev/null || echo 0)\" -le " +
                                  std::to_string(big_records.records[0].size()) +
                                  " ]; do sleep 0.001; done; kill -9 $pid; wait $pid; echo killed");
        ASSERT_EQ(r.out, "killed\n");
        left = read_file(dir / "output_file.txt");
        torn = left.size() < big_records.records[0].size() + big_records.records[1].size();
    }
    ASSERT_TRUE(torn) << "the run always finished its record before the kill";
    ASSERT_EQ(left.substr(0, big_records.records[0].size()), big_records.records[0]);
    write_file(dir / "test_file.txt", small);
    const auto again = run_in(dir.path(), sorter());
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.err, "setsorter: output_file.txt: removed the last " +
                             std::to_string(left.size() - big_records.records[0].size()) +
                             " bytes, an unfinished record that an interrupted run left\n");
    EXPECT_TRUE(read_file(dir / "output_file.txt") == big_records.records[0] + small_records.records[0]);
}

TEST(Faults, AReportEndingInSomethingElseKeepsEveryByte) {
    TempDir dir;
    const std::string edited = expected_for(sets_of({3})).records[0] + "Set [2] looked at by hand\n";
    write_file(dir / "output_file.txt", edited);
    write_file(dir / "test_file.txt", sets_of({4}));
    const auto r = run_in(dir.path(), sorter());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file(dir / "output_file.txt"), edited + expected_for(sets_of({4})).records[0]);
}

// Running out of memory, made real with an address-space limit: the least
// limit at which the run succeeds is found by bisection, and the runs just
// below it and far below it end with status 1 and a message that names the
// set and what the run was doing (sorting or saving just below, since the
// array, the scratch and the record's buffer are taken once the list is
// full; reading far below), and the records before
// it stay. Found this way, the limits follow wherever the libraries put
// their memory.
TEST(Faults, OutOfMemoryNamesTheSetAndKeepsEarlierRecords) {
    if (test_support::built_with_asan()) GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit";
    TempDir dir;
    std::string text = sets_of({3, 4});
    text += "9\n";
    for (int i = 0; i < 4'000'000; ++i) text += i % 20 == 19 ? "1\n" : "1 ";
    write_file(dir / "test_file.txt", text);
    const Expected small = expected_for(sets_of({3, 4}));
    const auto run = [&](rlim_t mib) {
        std::filesystem::remove(dir / "output_file.txt");
        test_support::ChildLimits limits;
        limits.address_space_bytes = mib << 20;
        return test_support::run_program(dir.path(), SETSORTER_BIN, {}, limits);
    };
    rlim_t fails = 16;
    rlim_t succeeds = 1024;
    ASSERT_EQ(run(succeeds).status, 0);
    while (succeeds - fails > 1) {
        const rlim_t middle = (fails + succeeds) / 2;
        (run(middle).status == 0 ? succeeds : fails) = middle;
    }
    const auto expect_failure = [&](rlim_t mib, const std::vector<std::string>& doing) {
        const auto r = run(mib);
        SCOPED_TRACE(std::to_string(mib) + " MiB: " + r.err);
        ASSERT_EQ(r.status, 1);
        EXPECT_TRUE(std::any_of(doing.begin(), doing.end(), [&](const std::string& d) {
            return r.err.rfind("setsorter: out of memory " + d + " set 3", 0) == 0;
        }));
        EXPECT_EQ(read_file(dir / "output_file.txt"), small.records[0] + small.records[1]);
    };
    expect_failure(fails, {"sorting", "saving"});
    expect_failure(40, {"reading"});
}

// A file whose every read fails (reading /proc/self/mem at offset 0 fails
// with EIO) is a read error, not an empty input.
TEST(Faults, AFileThatCannotBeReadIsAnError) {
    TempDir dir;
    const auto r = run_in(dir.path(), sorter() + " /proc/self/mem");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Tarvolin - Quendry\n\nReading in from file:  /proc/self/mem\nSaving to file:  output_file.txt\n\n\n");
    EXPECT_EQ(r.err, "/proc/self/mem: cannot read: Input/output error\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "output_file.txt"));
}

// A single line of 300 MB is walked in memory that does not grow with it.
TEST(Faults, ScannerWalksAHugeLineInLittleMemory) {
    TempDir dir;
    struct statvfs disk {};
    constexpr std::uint64_t line_bytes = 300'000'000;
    if (::statvfs(dir.path().c_str(), &disk) != 0 ||
        static_cast<std::uint64_t>(disk.f_bavail) * disk.f_frsize < 4 * line_bytes) {
        GTEST_SKIP() << "too little free disk for a 300 MB line";
    }
    {
        std::ofstream out(dir / "huge.txt", std::ios::binary);
        const std::string digits(1'000'000, '9');
        for (int i = 0; i < 100; ++i) out << digits;  // A first token of 100 MB ...
        const std::string pairs = [] {
            std::string p;
            for (int i = 0; i < 500'000; ++i) p += " 7";
            return p;
        }();
        for (int i = 0; i < 200; ++i) out << pairs;  // ... and 100 million more tokens.
        out << "\n\n";
    }
    // Measured by time(1), whose child starts small: a child forked from this
    // test would count the test's own memory in its peak.
    if (!std::filesystem::exists("/usr/bin/time")) GTEST_SKIP() << "no /usr/bin/time to measure the peak";
    const auto r = test_support::run_program(
        dir.path(), "/usr/bin/time", {"-f", "%M", "-o", "peak.txt", SETSCANNER_BIN, "huge.txt"}, {}, true);
    EXPECT_EQ(r.status, 0) << r.err;
    const long peak_kib = std::stol(read_file(dir / "peak.txt"));
    EXPECT_LT(peak_kib, 100 * 1024) << "peak " << peak_kib << " KiB";
    std::printf("peak resident set of the walk: %ld KiB\n", peak_kib);
}

// A shell's ulimit -f, which leaves SIGXFSZ as it is: each program ignores
// the signal, so that the write that meets the limit fails (File too large)
// instead of killing the run. setsorter takes the record back, says so and
// goes on with the next sets; ksweep and setscanner say that their output
// cannot be written.
TEST(Faults, AShellFileSizeLimitFailsTheWriteNotTheRun) {
    TempDir dir;
    const std::string text = sets_of({4000, 4000, 4000, 3});
    write_file(dir / "test_file.txt", text);
    const Expected expected = expected_for(text);
    // 80 blocks of 512 bytes (the unit of /bin/sh's ulimit) hold the first
    // record, not the first two.
    ASSERT_LT(expected.records[0].size(), 40u << 10);
    ASSERT_GT(expected.records[0].size() + expected.records[1].size(), 40u << 10);
    const auto r = run_in(dir.path(), "ulimit -f 80; " + sorter() + " >run.out 2>run.err; echo $?; cat run.err");
    EXPECT_EQ(r.out,
              "1\nsetsorter: cannot write set 2 to output_file.txt: File too large\n"
              "setsorter: cannot write set 3 to output_file.txt: File too large\n");
    EXPECT_EQ(read_file(dir / "output_file.txt"), expected.records[0] + expected.records[3]);
    const std::string ksweep = std::string("'") + KSWEEP_BIN + "'";
    const auto csv = run_in(dir.path(), "ulimit -f 4; " + ksweep + " --random 3000 --k 1:128 --repeat 1 --csv >big.csv");
    EXPECT_EQ(csv.status, 1);
    EXPECT_EQ(csv.err, "ksweep: cannot write to standard output\n");
    write_file(dir / "chart.svg", "the earlier chart");
    const auto svg =
        run_in(dir.path(), "ulimit -f 4; " + ksweep + " --random 3000 --k 1:128 --repeat 1 --svg chart.svg >/dev/null");
    EXPECT_EQ(svg.status, 1);
    EXPECT_EQ(svg.err, "ksweep: cannot write chart.svg: File too large\n");
    EXPECT_EQ(read_file(dir / "chart.svg"), "the earlier chart");
    const auto scan = run_in(dir.path(), "ulimit -f 4; " + scanner() + " test_file.txt >scan.out");
    EXPECT_EQ(scan.status, 1);
    EXPECT_EQ(scan.err, "setscanner: cannot write to standard output\n");
}

// A set large enough for the parse on the second core with the programs'
// own thresholds (a million values read, 16 MB of file left), with the
// int's edges and one past each near its end: on two threads the same
// report, notices and warnings as on one.
TEST(Faults, TheIntEdgesNearTheEndOfALargeFileParseAsOnOneThread) {
    TempDir dir;
    std::string text = "9\n";
    for (long long v = 0; v < 3'500'000; ++v) text += std::to_string(v * 7919 % 999983) + (v % 16 == 15 ? "\n" : " ");
    text += "2147483647 2147483648 -2147483648 -2147483649\n5 4 3\n";
    ASSERT_GT(text.size(), 20u << 20);
    write_file(dir / "test_file.txt", text);
    const auto one = test_support::run_program(dir.path(), SETSORTER_BIN, {"--threads", "1", "test_file.txt", "one.txt"});
    const auto two = test_support::run_program(dir.path(), SETSORTER_BIN, {"--threads", "2", "test_file.txt", "two.txt"});
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(two.status, 0) << two.err;
    EXPECT_EQ(one.err,
              "test_file.txt:218752: warning: number outside the int range, read as 2147483647\n"
              "test_file.txt:218752: warning: number outside the int range, read as -2147483648\n");
    EXPECT_EQ(two.err, one.err);
    std::string two_out = one.out;
    two_out.replace(two_out.find("one.txt"), 7, "two.txt");
    EXPECT_EQ(two.out, two_out);
    EXPECT_TRUE(read_file(dir / "two.txt") == read_file(dir / "one.txt"));
}

// An append-only report (chattr +a) under a file size limit: the records
// of 40 small sets go out as one batch, the limit cuts the batch inside a
// record, and what was written cannot be cut back. The records those bytes
// hold whole are saved and never appended again; the record the limit cut
// is named with the bytes of it that stay; only the sets after it fail.
TEST(Faults, ABatchThatCannotBeCutBackKeepsTheRecordsItWrote) {
    TempDir dir;
    const std::string text = sets_of(std::vector<int>(40, 150));
    write_file(dir / "test_file.txt", text);
    const Expected expected = expected_for(text);
    std::string all;
    for (const std::string& record : expected.records) all += record;
    ASSERT_LT(all.size(), 64u << 10);  // One batch.
    write_file(dir / "output_file.txt", "");
    if (run_in(dir.path(), "chattr +a output_file.txt").status != 0) {
        GTEST_SKIP() << "chattr +a needs root and a file system with append-only files";
    }
    struct Unlock {
        std::filesystem::path path;
        ~Unlock() { run_in(path, "chattr -a output_file.txt"); }
    } unlock{dir.path()};
    const std::size_t limit = all.size() * 2 / 3;
    std::size_t whole = 0;  // Records the limit leaves whole.
    for (std::size_t end = 0; end + expected.records[whole].size() <= limit; ++whole) {
        end += expected.records[whole].size();
    }
    std::size_t torn_start = 0;
    for (std::size_t i = 0; i < whole; ++i) torn_start += expected.records[i].size();
    ASSERT_GT(limit, torn_start);

    test_support::ChildLimits limits;
    limits.file_size_bytes = limit;
    const auto r = test_support::run_program(dir.path(), SETSORTER_BIN, {}, limits);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(read_file(dir / "output_file.txt"), all.substr(0, limit));
    const std::string torn = std::to_string(whole + 1);
    std::string err = "setsorter: cannot write set " + torn + " to output_file.txt: File too large\n"
                      "setsorter: output_file.txt now ends in " + std::to_string(limit - torn_start) + " bytes of set " +
                      torn + "'s unfinished record, which cannot be cut back off: Operation not permitted\n";
    for (std::size_t set = whole + 2; set <= 40; ++set) {
        err += "setsorter: cannot write set " + std::to_string(set) + " to output_file.txt: File too large\n";
    }
    EXPECT_EQ(r.err, err);
}

// A chart whose name is as long as a name may be (250 bytes) is written:
// its hidden temporary's name is cut short to fit.
TEST(Faults, AChartOfTheLongestNameIsWritten) {
    TempDir dir;
    const std::string name = std::string(246, 'c') + ".svg";
    const auto r = run_in(dir.path(), std::string("'") + KSWEEP_BIN + "' --random 100 --k 1:4 --repeat 1 --svg " + name +
                                          " >/dev/null");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir / name).substr(0, 5), "<?xml");
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1u);
}

// /dev/urandom takes a seek and stays where it is: it cannot be walked,
// and setscanner says it cannot seek rather than inventing an I/O error.
TEST(Faults, ADeviceThatCannotSeekIsNoFileToWalk) {
    TempDir dir;
    const auto r = run_in(dir.path(), scanner() + " /dev/urandom >/dev/null");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "setscanner: /dev/urandom: cannot read: Illegal seek\n");
}

// ksweep --levels holds the sort's own memory, not a copy of every range:
// 4,000,000 generated values take their 4 bytes each, a copy and a scratch
// buffer of as many, and what the program needs besides.
TEST(Faults, LevelsOfALargeSetTakeTheSortsOwnMemory) {
    if (test_support::built_with_asan()) GTEST_SKIP() << "AddressSanitizer's shadow memory is no measure of the program's";
    if (!std::filesystem::exists("/usr/bin/time")) GTEST_SKIP() << "no /usr/bin/time to measure the peak";
    TempDir dir;
    constexpr long values = 4'000'000;
    const auto r = test_support::run_program(
        dir.path(), "/usr/bin/time", {"-f", "%M", "-o", "peak.txt", KSWEEP_BIN, "--levels", "--k", "1", "--random",
                                      std::to_string(values)}, {}, true);
    EXPECT_EQ(r.status, 0) << r.err;
    const long peak_kib = std::stol(read_file(dir / "peak.txt"));
    EXPECT_LT(peak_kib * 1024, 16 * values + (40L << 20)) << "peak " << peak_kib << " KiB";
    std::printf("peak resident set of --levels on %ld values: %ld KiB (%.1f bytes a value)\n", values, peak_kib,
                static_cast<double>(peak_kib) * 1024 / static_cast<double>(values));
}

}  // namespace

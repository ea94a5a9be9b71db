// The record layout and the report file: whole records only, under a lock,
// with failed writes taken back and torn records of killed runs removed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "setsort/formats/Record.h"
#include "setsort/formats/Report.h"
#include "setsort/formats/TwoThreadRecord.h"
#include "setsort/testing/RecordText.h"
#include "setsort/testing/Example.h"
#include "setsort/testing/TestSupport.h"

using namespace setsort;

namespace {

using test_support::format_record;
using test_support::match_record;
using test_support::read_file;
using test_support::TempDir;
using test_support::TextRecord;
using test_support::write_file;

const std::string& record_one = test_support::example::first_record;
const std::string record_two =
    "Set [2]\n  Merge sort comparisons:  1\n  Insertion sort comparisons:  0\n\n  k:  -2\n  n:  -8 1 4 \n\n";

TEST(Record, MatchesTheReportLayoutByteForByte) {
    const int values[] = {1, 2, 5, 9};
    EXPECT_EQ(format_record(values, 4, 3, 3, 2, 1),
              "Set [1]\n"
              "  Merge sort comparisons:  3\n"
              "  Insertion sort comparisons:  2\n"
              "\n"
              "  k:  3\n"
              "  n:  1 2 5 9 \n"
              "\n");
}

TEST(Record, WritesNegativesExtremesAndWideCounters) {
    const int values[] = {-2147483647 - 1, 0, 2147483647};
    EXPECT_EQ(format_record(values, 3, -7, 0, 2449965000, 12),
              "Set [12]\n"
              "  Merge sort comparisons:  0\n"
              "  Insertion sort comparisons:  2449965000\n"
              "\n"
              "  k:  -7\n"
              "  n:  -2147483648 0 2147483647 \n"
              "\n");
}

TEST(Record, PiecesOfAnySizeMakeTheSameRecord) {
    std::vector<int> values;
    for (int v = -500; v < 500; ++v) values.push_back(v * 2147483);
    const std::string whole = format_record(values.data(), 1000, 7, 123456789012, 5, 42);
    for (std::size_t cap : {RecordSource::min_piece_bytes, std::size_t{300}, std::size_t{4096}}) {
        RecordFormatter record(values.data(), 1000, 7, {123456789012, 5}, 42);
        std::string pieces;
        std::string buffer(cap, '\0');
        while (const std::size_t n = record.next(buffer.data(), cap)) pieces.append(buffer, 0, n);
        EXPECT_EQ(pieces, whole) << cap;
        EXPECT_LE(whole.size(), record.max_bytes());
    }
}

// Everything a source produces, read through a buffer of cap bytes.
std::string read_whole(RecordSource& source, std::size_t cap) {
    std::string out;
    std::string buffer(cap, '\0');
    while (const std::size_t n = source.next(buffer.data(), cap)) out.append(buffer, 0, n);
    return out;
}

// On two threads, a record is the formatter's byte for byte, whatever the
// number of pieces and wherever the reads cut them.
TEST(Record, TwoThreadsMakeTheSameRecord) {
    constexpr int piece = TwoThreadRecord::values_per_piece;
    std::vector<int> values(5 * piece + 7);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<int>(i * 2654435761u);
    for (const int n : {0, 1, piece - 1, piece, piece + 1, 2 * piece, 3 * piece + 5, 5 * piece + 7}) {
        const std::string whole = format_record(values.data(), n, -3, 99, 7, 12);
        for (const std::size_t cap : {RecordSource::min_piece_bytes, std::size_t{4099}, std::size_t{1} << 20}) {
            const RecordFormatter record(values.data(), n, -3, {99, 7}, 12);
            TwoThreadRecord two(record);
            EXPECT_EQ(read_whole(two, cap), whole) << "n " << n << ", cap " << cap;
        }
    }
}

// A record left half read (its write failed) stops its helper and goes.
TEST(Record, TwoThreadsStopWhenTheRecordIsLeftUnread) {
    std::vector<int> values(8 * TwoThreadRecord::values_per_piece, -2147483647 - 1);
    const RecordFormatter record(values.data(), static_cast<int>(values.size()), 1, {2, 3}, 4);
    for (int read = 0; read < 3; ++read) {
        TwoThreadRecord two(record);
        std::string buffer(1 << 20, '\0');
        for (int i = 0; i < read; ++i) EXPECT_GT(two.next(buffer.data(), buffer.size()), 0u);
    }
}

struct MatchCase {
    const char* name;
    std::string bytes;
    RecordMatch match;
};

void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.name; }

class Matches : public ::testing::TestWithParam<MatchCase> {};

TEST_P(Matches, AsTheLayoutSays) { EXPECT_EQ(match_record(GetParam().bytes), GetParam().match); }

INSTANTIATE_TEST_SUITE_P(
    Table, Matches,
    ::testing::Values(MatchCase{"Whole", record_one, RecordMatch::whole},
                      MatchCase{"WholeWithNegatives", record_two, RecordMatch::whole},
                      MatchCase{"Nothing", "", RecordMatch::proper_prefix},
                      MatchCase{"CutInTheSetNumber", "Set [1", RecordMatch::proper_prefix},
                      MatchCase{"CutInAValue", record_one.substr(0, record_one.size() - 5), RecordMatch::proper_prefix},
                      MatchCase{"CutBeforeTheEmptyLine", record_one.substr(0, record_one.size() - 1),
                                RecordMatch::proper_prefix},
                      MatchCase{"NoValues", "Set [1]\n  Merge sort comparisons:  0\n  Insertion sort comparisons:  0"
                                            "\n\n  k:  1\n  n:  \n\n", RecordMatch::other},
                      MatchCase{"EditedLabel", "Set [1]\n  Merge comparisons:  3\n", RecordMatch::other},
                      MatchCase{"NegativeCounter", "Set [1]\n  Merge sort comparisons:  -3\n", RecordMatch::other},
                      MatchCase{"LetterInAValue", "Set [1]\n  Merge sort comparisons:  3\n  Insertion sort comparisons:  2"
                                                  "\n\n  k:  3\n  n:  1 x", RecordMatch::other},
                      MatchCase{"TwoSpacesBetweenValues", "Set [1]\n  Merge sort comparisons:  3\n  Insertion sort "
                                                          "comparisons:  2\n\n  k:  3\n  n:  1  2 ", RecordMatch::other},
                      MatchCase{"MoreAfterAWholeRecord", record_one + "x", RecordMatch::other},
                      MatchCase{"ANote", "my notes\n", RecordMatch::other}),
    [](const auto& info) { return std::string(info.param.name); });

// Every prefix of a record is a proper prefix, fed in any pieces.
TEST(Record, EveryPrefixIsAProperPrefix) {
    const std::string both[] = {record_one, record_two};
    for (const std::string& record : both) {
        for (std::size_t n = 0; n < record.size(); ++n) {
            RecordMatcher matcher;
            for (std::size_t i = 0; i < n; i += 3) matcher.feed(std::string_view(record).substr(i, std::min<std::size_t>(3, n - i)));
            EXPECT_EQ(matcher.result(), RecordMatch::proper_prefix) << n;
        }
    }
}

// Long values lines, which the matcher reads many values at a time, match
// as the layout says wherever the pieces end: the extremes of int and long
// runs of values are whole records, and a single value out of range, with
// a leading zero, "-0", too many digits or a doubled space anywhere among
// them is no record's.
TEST(Record, LongValuesLinesMatchWhereverThePiecesEnd) {
    const std::string header = "Set [1]\n  Merge sort comparisons:  3\n  Insertion sort comparisons:  2\n\n  k:  3\n  n:  ";
    std::string values;
    std::mt19937 rng(7);
    for (int i = 0; i < 3000; ++i) {
        const int kind = static_cast<int>(rng() % 6);
        const long long v = kind == 0 ? INT_MIN : kind == 1 ? INT_MAX : kind == 2 ? static_cast<int>(rng()) : static_cast<int>(rng() % 100) - 50;
        values += std::to_string(v) + ' ';
    }
    const struct {
        const char* fault;
        RecordMatch result;
    } cases[] = {{"", RecordMatch::whole},           {"2147483648 ", RecordMatch::other},
                 {"-2147483649 ", RecordMatch::other}, {"12345678901 ", RecordMatch::other},
                 {"01 ", RecordMatch::other},          {"-0 ", RecordMatch::other},
                 {"-01 ", RecordMatch::other},         {"7  ", RecordMatch::other},
                 {"- ", RecordMatch::other},           {"1-2 ", RecordMatch::other},
                 {"0 ", RecordMatch::whole},           {"-2147483648 2147483647 ", RecordMatch::whole}};
    for (const auto& c : cases) {
        for (const std::size_t at : {std::size_t{0}, values.size() / 2, values.size()}) {
            // The fault goes between two values.
            const std::size_t cut = at == 0 || at == values.size() ? at : values.find(' ', at) + 1;
            const std::string record = header + values.substr(0, cut) + c.fault + values.substr(cut) + "\n\n";
            for (const std::size_t piece : {std::size_t{1}, std::size_t{5}, std::size_t{16}, std::size_t{17},
                                            std::size_t{4096}, record.size()}) {
                RecordMatcher matcher;
                for (std::size_t i = 0; i < record.size(); i += piece) matcher.feed(std::string_view(record).substr(i, piece));
                EXPECT_EQ(matcher.result(), c.result) << "'" << c.fault << "' at " << cut << " in pieces of " << piece;
            }
            if (c.result == RecordMatch::whole) {
                RecordMatcher prefix;
                prefix.feed(std::string_view(record).substr(0, record.size() - 3));
                EXPECT_EQ(prefix.result(), RecordMatch::proper_prefix) << "'" << c.fault << "' at " << cut;
            }
        }
    }
}

// The facts a look back over a tail uses hold for every record the writer
// makes, and fail for bytes that are no record's.
TEST(Record, TheTailFactsHoldForEveryRecordWritten) {
    const int values[] = {INT_MIN, -1, 0, 7, INT_MAX};
    const std::string records[] = {record_one, record_two, format_record(values, 5, INT_MIN, INT64_MAX, 0, INT_MAX)};
    for (const std::string& record : records) {
        EXPECT_EQ(record.substr(0, record_layout::opening().size()), record_layout::opening());
        EXPECT_TRUE(record_layout::ends_a_record(record.substr(record.size() - record_layout::end_bytes())));
        for (const char c : record) EXPECT_TRUE(record_layout::can_hold(c)) << c;
        for (std::size_t line = 0; line < record.size(); line = record.find('\n', line) + 1) {
            EXPECT_TRUE(record_layout::could_be_a_line(record.substr(line, record_layout::opening().size()))) << line;
        }
    }
    for (const char c : std::string("xX.,+\t\r#")) EXPECT_FALSE(record_layout::can_hold(c)) << c;
    for (const char* line : {"my no", "  Mex", "Set (", " k:  "}) EXPECT_FALSE(record_layout::could_be_a_line(line)) << line;
    for (const char* end : {"1 \n ", "1\n\n\n", "  \n\n", "9 \n"}) EXPECT_FALSE(record_layout::ends_a_record(end)) << end;
}

struct TailCase {
    const char* name;
    std::string before;        // The report before the run's first append.
    std::string after;         // The report after it.
    std::int64_t repaired;     // Bytes reported removed.
};

void PrintTo(const TailCase& c, std::ostream* os) { *os << c.name; }

class Tails : public ::testing::TestWithParam<TailCase> {};

TEST_P(Tails, OnlyATornRecordAfterTheLastWholeOneIsRemoved) {
    TempDir dir;
    write_file(dir / "report.txt", GetParam().before);
    ReportFile report((dir / "report.txt").string());
    TextRecord record(record_two);
    const AppendResult result = report.append(record);
    EXPECT_TRUE(result.written);
    EXPECT_EQ(result.repaired_bytes, GetParam().repaired);
    EXPECT_EQ(read_file(dir / "report.txt"), GetParam().after);
}

const std::string torn = record_two.substr(0, 50);

INSTANTIATE_TEST_SUITE_P(
    Table, Tails,
    ::testing::Values(
        TailCase{"Empty", "", record_two, 0},
        TailCase{"WholeRecords", record_one, record_one + record_two, 0},
        TailCase{"TornAfterAWholeRecord", record_one + torn, record_one + record_two, 50},
        TailCase{"TornAtTheStart", torn, record_two, 50},
        TailCase{"TornInsideTheValues", record_one + record_two.substr(0, record_two.size() - 4),
                 record_one + record_two, static_cast<std::int64_t>(record_two.size() - 4)},
        TailCase{"TornShorterThanItsFirstWord", record_one + "Se", record_one + record_two, 2},
        TailCase{"APersonsNote", record_one + "checked by hand\n", record_one + "checked by hand\n" + record_two, 0},
        TailCase{"NoteThenTornRecord", "notes\n\n" + torn, "notes\n\n" + torn + record_two, 0},
        TailCase{"EditedRecordAtTheEnd", record_one + "Set [2]\n  Merge sort comparisons:  one\n",
                 record_one + "Set [2]\n  Merge sort comparisons:  one\n" + record_two, 0},
        TailCase{"AnyOtherFile", "#!/bin/sh\necho hello\n", "#!/bin/sh\necho hello\n" + record_two, 0},
        TailCase{"BinaryBytes", std::string("\x00\x01Set [", 7), std::string("\x00\x01Set [", 7) + record_two, 0},
        // Prefixes of records that the writer never produces are some other
        // file's bytes, and stay.
        TailCase{"LeadingZeroSetNumber", record_one + "Set [007]\n", record_one + "Set [007]\n" + record_two, 0},
        TailCase{"SetNumberZero", record_one + "Set [0", record_one + "Set [0" + record_two, 0},
        TailCase{"NegativeZeroK", record_one + record_two.substr(0, 77) + "-0\n",
                 record_one + record_two.substr(0, 77) + "-0\n" + record_two, 0},
        TailCase{"LeadingZeroValue", record_one + record_two.substr(0, 86) + "-8 007 ",
                 record_one + record_two.substr(0, 86) + "-8 007 " + record_two, 0},
        TailCase{"ValueBeyondInt", record_one + record_two.substr(0, 86) + "99999999999 ",
                 record_one + record_two.substr(0, 86) + "99999999999 " + record_two, 0},
        TailCase{"CounterBeyondInt64", record_one + "Set [3]\n  Merge sort comparisons:  99999999999999999999",
                 record_one + "Set [3]\n  Merge sort comparisons:  99999999999999999999" + record_two, 0},
        TailCase{"ExtremesTheWriterProduces", record_one + "Set [2147483647]\n  Merge sort comparisons:  9223372036854775807\n"
                 "  Insertion sort comparisons:  0\n\n  k:  -2147483648\n  n:  -2147483648 0 2147483647 ",
                 record_one + record_two, 147}),
    [](const auto& info) { return std::string(info.param.name); });

// The tail is looked at again only when the file no longer ends where this
// run's last append left it: then another run was killed inside a record
// in between, and its torn record goes before this run's next one.
TEST(Report, TheTailIsCheckedAgainWhenAnotherRunChangedTheEnd) {
    TempDir dir;
    write_file(dir / "report.txt", record_one);
    ReportFile report((dir / "report.txt").string());
    TextRecord first(record_two);
    ASSERT_TRUE(report.append(first).written);
    TextRecord unchanged(record_one);
    const AppendResult quiet = report.append(unchanged);
    EXPECT_EQ(quiet.tail_bytes_read, 0);  // Nothing changed: no tail read.
    std::ofstream((dir / "report.txt").string(), std::ios::app) << torn;
    TextRecord second(record_one);
    const AppendResult result = report.append(second);
    EXPECT_EQ(result.repaired_bytes, 50);
    EXPECT_EQ(read_file(dir / "report.txt"), record_one + record_two + record_one + record_one);
}

// Runs body in a child process; returns how it ended (its wait status).
template <class Body>
int in_child(Body body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        body();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

// Runs body, which returns an exit status, in a child process; returns
// that status, or -1 when the child did not exit.
template <class Body>
int exit_status_in_child(Body body) {
    const int status = in_child([&] { ::_exit(body()); });
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs body in a child process with the file size limited to limit bytes
// (SIGXFSZ ignored, so that writes past it fail with EFBIG); returns the
// child's exit status.
template <class Body>
int with_file_size_limit(rlim_t limit, Body body) {
    return exit_status_in_child([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit cap{limit, limit};
        if (::setrlimit(RLIMIT_FSIZE, &cap) != 0) return 100;
        return body();
    });
}

// Saves one record to the report at path, on a ReportFile of its own: 0, or
// the errno of why the record could not be written whole (or the report
// closed).
int save_to(const std::string& path, const int* array, int size, int k, std::int64_t m_cmp, std::int64_t i_cmp,
            int num_set, std::ostream& console) {
    ReportFile report(path);
    const AppendResult result = save(array, size, report, k, m_cmp, i_cmp, num_set, console);
    const int closed = report.close();
    return !result.written ? result.error.value() : closed;
}

TEST(Save, AppendsRecordsAndPrintsNotice) {
    TempDir dir;
    const std::string report = (dir / "report.txt").string();
    write_file(report, "earlier\n");
    const int first[] = {1, 2, 5, 9};
    const int second[] = {1, 4, 8};
    std::ostringstream console;
    ASSERT_EQ(save_to(report, first, 4, 3, 3, 2, 1, console), 0);
    ASSERT_EQ(save_to(report, second, 3, 2, 1, 0, 2, console), 0);
    EXPECT_EQ(console.str(), " -Saving set [1]\n -Saving set [2]\n");
    EXPECT_EQ(read_file(report), "earlier\n" + record_one + "Set [2]\n  Merge sort comparisons:  1\n"
                                  "  Insertion sort comparisons:  0\n\n  k:  2\n  n:  1 4 8 \n\n");
}

// A record that cannot be saved: the notice is printed all the same, and
// the errno says why.
struct SaveFailure {
    const char* name;
    std::string report;  // Made by the test when empty: a file under a size limit.
    int error;
};

void PrintTo(const SaveFailure& f, std::ostream* os) { *os << f.name; }

class SaveFails : public ::testing::TestWithParam<SaveFailure> {};

TEST_P(SaveFails, AfterTheNoticeWithTheReason) {
    TempDir dir;
    std::filesystem::create_directory(dir / "folder");
    const std::string report = GetParam().report.empty() ? (dir / "report.txt").string()
                                                         : GetParam().report == "folder" ? (dir / "folder").string()
                                                                                         : GetParam().report;
    const int expected = GetParam().error;
    // In a child, so that a size limit binds only the save.
    const int status = with_file_size_limit(GetParam().report.empty() ? 10 : RLIM_INFINITY, [&] {
        const int values[] = {1, 2, 5, 9};
        std::ostringstream console;
        const int error = save_to(report, values, 4, 3, 3, 2, 4, console);
        return error == expected && console.str() == " -Saving set [4]\n" ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
    if (GetParam().report.empty()) {
        EXPECT_EQ(read_file(report), "");  // Taken back.
    }
}

INSTANTIATE_TEST_SUITE_P(
    Save, SaveFails,
    ::testing::Values(SaveFailure{"AFolder", "folder", EISDIR},
                      SaveFailure{"ADeviceOtherThanTheNullDevice", "/dev/full", ENOTSUP},
                      SaveFailure{"AFileSizeLimitMidRecord", "", EFBIG}),
    [](const ::testing::TestParamInfo<SaveFailure>& info) { return std::string(info.param.name); });

// Makes every flock of this process fail with error, as a file system
// without locks fails it (NFS without its lock daemon gives ENOLCK): a
// seccomp filter on the system call itself. False when the kernel refuses.
bool fail_flock_with(int error) {
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_flock, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<unsigned>(error) & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog filter{static_cast<unsigned short>(std::size(program)), program};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

// Where flock fails as on a file system without locks, each record is built
// whole and goes out in one write, and the tail is left as it is.
TEST(Report, WithoutLocksEachRecordIsOneWriteAndNothingIsRepaired) {
    TempDir dir;
    const std::string path = (dir / "report.txt").string();
    const std::string torn = "Set [2]\n  Mer";
    write_file(path, record_one + torn);
    const int status = exit_status_in_child([&] {
        if (!fail_flock_with(ENOLCK)) return 2;
        ReportOptions options;
        options.max_write_bytes = 7;  // Would be many writes under a lock.
        int writes = 0;
        options.after_write = [&](std::size_t) { ++writes; };
        ReportFile report(path, options);
        TextRecord record(record_two);
        const AppendResult result = report.append(record);
        return result.written && writes == 1 && result.repaired_bytes == 0 && result.tail_bytes_read == 0 ? 0 : 1;
    });
    if (status == 2) GTEST_SKIP() << "seccomp filters are not allowed here";
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read_file(path), record_one + torn + record_two);
}

// A report that the run may write but not read (mode 0200, another's
// file) is only appended to: its tail cannot be checked, so a torn record
// in it stays.
TEST(Report, AReportThatCannotBeReadIsOnlyAppendedTo) {
    TempDir dir;
    std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
    const std::string path = (dir / "report.txt").string();
    const std::string torn = "Set [2]\n  Mer";
    write_file(path, record_one + torn);
    constexpr uid_t nobody = 65534;
    // Root reads any file: the run then goes as nobody, whose file it is.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(path.c_str(), nobody, nobody), 0);
    }
    ASSERT_EQ(::chmod(path.c_str(), 0200), 0);
    const int status = exit_status_in_child([&] {
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(nobody, nobody, nobody) != 0 ||
                                 ::setresuid(nobody, nobody, nobody) != 0)) {
            return 2;
        }
        if (::open(path.c_str(), O_RDONLY) >= 0) return 3;  // Readable after all.
        ReportFile report(path);
        TextRecord second(record_two);
        const AppendResult first = report.append(second);
        TextRecord third(record_one);
        const AppendResult next = report.append(third);
        const bool appended = first.written && next.written;
        return appended && first.repaired_bytes == 0 && first.tail_bytes_read == 0 && next.tail_bytes_read == 0 ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    EXPECT_EQ(read_file(path), record_one + torn + record_two + record_one);
}

// A write-only report replaced between records by a readable one that ends
// in a torn record: whether the report can be read is learned again at the
// reopen, so its tail is checked and the torn bytes removed before the next
// record, which would otherwise be appended after them.
TEST(Report, AWriteOnlyReportReplacedByAReadableOneIsCheckedAgain) {
    TempDir dir;
    std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
    const std::string path = (dir / "report.txt").string();
    const std::string readable = (dir / "readable.txt").string();
    const std::string torn = "Set [2]\n  Merge sort comparisons:  4";
    write_file(path, record_one);
    write_file(readable, record_one + torn);
    constexpr uid_t nobody = 65534;
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(path.c_str(), nobody, nobody), 0);
        ASSERT_EQ(::chown(readable.c_str(), nobody, nobody), 0);
    }
    ASSERT_EQ(::chmod(path.c_str(), 0200), 0);
    ASSERT_EQ(::chmod(readable.c_str(), 0600), 0);
    const int status = exit_status_in_child([&] {
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(nobody, nobody, nobody) != 0 ||
                                 ::setresuid(nobody, nobody, nobody) != 0)) {
            return 2;
        }
        if (::open(path.c_str(), O_RDONLY) >= 0) return 3;  // Readable after all.
        ReportOptions options;
        bool replaced = false;
        options.after_write = [&](std::size_t) {  // Between the first record and the next.
            if (!replaced) replaced = ::rename(readable.c_str(), path.c_str()) == 0;
        };
        ReportFile report(path, options);
        TextRecord second(record_two);
        const AppendResult first = report.append(second);
        TextRecord third(record_one);
        const AppendResult next = report.append(third);
        if (!replaced) return 4;
        return first.written && next.written && next.repaired_bytes == static_cast<std::int64_t>(torn.size()) ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read_file(path), record_one + record_one);
}

// A path that names another file at every lock (a test seam replaces it
// between each open and its lock) is opened again only so many times; then
// the append fails, rather than write into a file that may be gone from
// every folder, and the run does not wait for the path to hold still.
TEST(Report, APathThatNeverHoldsStillIsOpenedAgainOnlySoOften) {
    TempDir dir;
    const std::string path = (dir / "report.txt").string();
    ReportOptions options;
    int locks = 0;
    options.before_lock = [&] {
        ++locks;
        const std::string other = (dir / ("other" + std::to_string(locks) + ".txt")).string();
        write_file(other, "");
        std::filesystem::rename(other, path);  // The path now names a file the append has not opened.
    };
    ReportFile report(path, options);
    TextRecord first(record_one);
    const AppendResult result = report.append(first);
    EXPECT_FALSE(result.written);
    EXPECT_EQ(result.error, AppendError::path_unsteady);
    EXPECT_EQ(result.error.message(), "its path named another file each time it was opened");
    EXPECT_EQ(locks, 9) << "the first open and eight more";
    std::size_t holding = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) holding += read_file(entry.path()) == record_one;
    EXPECT_EQ(holding, 0u);
    EXPECT_EQ(read_file(path), "");
}

// A write that fails after part of the record went out (a real file size
// limit, met in the middle of the record's values) is cut back to exactly
// where the record began.
TEST(Report, AFailedWriteIsTakenBack) {
    TempDir dir;
    const std::string path = (dir / "report.txt").string();
    write_file(path, record_one);
    std::vector<int> values(1000, 123456);
    const int status = with_file_size_limit(record_one.size() + 3000, [&] {
        ReportOptions options;
        options.piece_bytes = 256;  // Many writes, the first ones whole.
        std::size_t went_out = 0;
        options.after_write = [&](std::size_t written) { went_out = written; };
        ReportFile report(path, options);
        RecordFormatter record(values.data(), 1000, 5, {1, 2}, 2);
        const AppendResult result = report.append(record);
        return !result.written && result.error == std::errc::file_too_large && went_out >= 2000 && result.kept_partial_bytes == 0 ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read_file(path), record_one);
}

// A record formatted on two threads that meets a file size limit part-way
// is taken back just the same.
TEST(Report, AFailedWriteOfARecordFormattedOnTwoThreadsIsTakenBack) {
    TempDir dir;
    const std::string path = (dir / "report.txt").string();
    write_file(path, record_one);
    std::vector<int> values(min_two_thread_record_values, 123456);
    const ThreadPolicy two_threads{.threads = 2, .cores = 2};
    // Met halfway through the values, each 7 bytes with its space.
    const int status = with_file_size_limit(record_one.size() + values.size() * 7 / 2, [&] {
        ReportFile report(path);
        std::ostringstream console;
        const AppendResult result =
            save(values.data(), static_cast<int>(values.size()), report, 5, 1, 2, 2, console, two_threads);
        return !result.written && result.error == std::errc::file_too_large && result.kept_partial_bytes == 0 ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(read_file(path) == record_one);  // Not printed whole when it fails.
}

// Where the take-back itself fails (an append-only file, chattr +a, whose
// ftruncate fails with EPERM: here through the truncate seam), the result
// says how many bytes of the record stay; the next run's tail check removes
// them, where the file allows.
TEST(Report, ATakeBackThatFailsIsReportedAndRepairedNextRun) {
    TempDir dir;
    const std::string path = (dir / "report.txt").string();
    write_file(path, record_one);
    std::vector<int> values(1000, 123456);
    const int status = with_file_size_limit(record_one.size() + 3000, [&] {
        ReportOptions options;
        options.piece_bytes = 256;
        options.truncate = [](int, off_t) {
            errno = EPERM;
            return -1;
        };
        ReportFile report(path, options);
        RecordFormatter record(values.data(), 1000, 5, {1, 2}, 2);
        const AppendResult result = report.append(record);
        return !result.written && result.kept_partial_bytes == 3000 && result.kept_partial_error == EPERM ? 0 : 1;
    });
    ASSERT_EQ(status, 0);
    const std::string left = read_file(path);
    ASSERT_EQ(left.size(), record_one.size() + 3000);
    EXPECT_EQ(match_record(std::string_view(left).substr(record_one.size())), RecordMatch::proper_prefix);

    ReportFile next(path);
    TextRecord record(record_two);
    const AppendResult repaired = next.append(record);
    EXPECT_TRUE(repaired.written);
    EXPECT_EQ(repaired.repaired_bytes, 3000);
    EXPECT_EQ(read_file(path), record_one + record_two);
}

// A large tail that no record can be (here 16 MB of digits) is given up on
// after a few reads, not scanned back to front, and keeps every byte.
TEST(Report, ALargeTailOfOtherBytesIsGivenUpOnQuickly) {
    TempDir dir;
    const std::string path = (dir / "report.txt").string();
    const std::string digits(16 << 20, '7');
    write_file(path, record_one + digits);
    ReportFile report(path);
    TextRecord record(record_two);
    const AppendResult result = report.append(record);
    EXPECT_TRUE(result.written);
    EXPECT_EQ(result.repaired_bytes, 0);
    EXPECT_LE(result.tail_bytes_read, 2 * (64 << 10));
    EXPECT_EQ(read_file(path).size(), record_one.size() + digits.size() + record_two.size());
}

// A torn record of many megabytes is found and cut reading its bytes about
// twice (once back to its start, once forward to check it); a tail of
// values after a whole record, which no torn record begins, is read back
// once and kept.
TEST(Report, ALongTornRecordIsReadAboutTwice) {
    std::string values;
    for (int v = -3000000; v < 3000000; v += 7) values += std::to_string(v * 311) + ' ';
    const std::string torn = "Set [2]\n  Merge sort comparisons:  5\n  Insertion sort comparisons:  6\n\n  k:  7\n  n:  " + values;
    const std::string no_record = values;
    for (const bool is_torn : {true, false}) {
        TempDir dir;
        const std::string path = (dir / "report.txt").string();
        const std::string tail = is_torn ? torn : no_record;
        write_file(path, record_one + tail);
        ReportFile report(path);
        TextRecord record(record_two);
        const AppendResult result = report.append(record);
        EXPECT_TRUE(result.written);
        const auto size = static_cast<std::int64_t>(tail.size());
        EXPECT_EQ(result.repaired_bytes, is_torn ? size : 0);
        EXPECT_LE(result.tail_bytes_read, (is_torn ? 2 : 1) * size + 2 * (64 << 10)) << is_torn;
        EXPECT_EQ(read_file(path), record_one + (is_torn ? "" : tail) + record_two);
    }
}

// The look back reads the tail in chunks (64 KB, then 128 KB, ...): a torn
// record that begins at a chunk's edge, or a few bytes to either side of
// it (its "Set [" split between two chunks, or the line feed before it in
// the other chunk), is found and cut like any other.
TEST(Report, ATornRecordStartingAtAChunkEdgeIsCut) {
    std::string values;
    for (int v = 0; values.size() < (400u << 10); ++v) values += std::to_string(v * 7919 % 1000003) + ' ';
    const std::string record = "Set [2]\n  Merge sort comparisons:  5\n  Insertion sort comparisons:  6\n\n  k:  7\n  n:  " +
                               values + "\n\n";
    for (const std::size_t edge : {std::size_t{64} << 10, std::size_t{192} << 10}) {
        for (int d = -6; d <= 6; ++d) {
            const std::size_t torn_bytes = edge + static_cast<std::size_t>(d);
            TempDir dir;
            const std::string path = (dir / "report.txt").string();
            write_file(path, record_one + record.substr(0, torn_bytes));
            ReportFile report(path);
            TextRecord next(record_two);
            const AppendResult result = report.append(next);
            EXPECT_TRUE(result.written);
            EXPECT_EQ(result.repaired_bytes, static_cast<std::int64_t>(torn_bytes)) << edge << " " << d;
            EXPECT_EQ(read_file(path), record_one + record_two) << edge << " " << d;
        }
    }
}

// A FIFO in the report's place is refused at once, with no reader waited
// for and no record lost into the pipe.
TEST(Report, AFifoIsRefusedWithoutWaiting) {
    TempDir dir;
    const std::string path = (dir / "ff").string();
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    EXPECT_EQ(ReportFile::check_appendable(path), ENOTSUP);
    ReportFile report(path);
    TextRecord record(record_one);
    const AppendResult result = report.append(record);
    EXPECT_FALSE(result.written);
    EXPECT_EQ(result.error, std::errc::not_supported);
}

// Two processes append at once, each record in writes of 7 bytes: under the
// lock no record is mixed with another.
TEST(Report, ConcurrentAppendsInManyWritesNeverMix) {
    TempDir dir;
    const std::string path = (dir / "report.txt").string();
    constexpr int records_each = 300;
    auto writer = [&](int first_value) {
        ReportOptions options;
        options.max_write_bytes = 7;
        options.piece_bytes = 256;
        ReportFile report(path, options);
        std::vector<int> values(40);
        for (int r = 0; r < records_each; ++r) {
            for (int i = 0; i < 40; ++i) values[static_cast<std::size_t>(i)] = first_value + r;
            RecordFormatter record(values.data(), 40, 1, {r, 0}, r + 1);
            if (!report.append(record).written) ::_exit(1);
        }
    };
    const pid_t a = ::fork();
    if (a == 0) {
        writer(1000);
        ::_exit(0);
    }
    const pid_t b = ::fork();
    if (b == 0) {
        writer(5000);
        ::_exit(0);
    }
    int status_a = 0;
    int status_b = 0;
    ::waitpid(a, &status_a, 0);
    ::waitpid(b, &status_b, 0);
    ASSERT_TRUE(WIFEXITED(status_a) && WEXITSTATUS(status_a) == 0);
    ASSERT_TRUE(WIFEXITED(status_b) && WEXITSTATUS(status_b) == 0);
    const std::vector<std::string> records = test_support::split_records(read_file(path));
    ASSERT_EQ(records.size(), 2u * records_each);
    int next_a = 0;
    int next_b = 0;
    for (const std::string& got : records) {
        ASSERT_EQ(match_record(got), RecordMatch::whole) << got.substr(0, 200);
        // Each writer's records arrive whole and in its own order.
        const bool from_a = got.find("  n:  1") != std::string::npos;
        int& next = from_a ? next_a : next_b;
        std::vector<int> values(40, (from_a ? 1000 : 5000) + next);
        EXPECT_EQ(got, format_record(values.data(), 40, 1, next, 0, next + 1));
        ++next;
    }
}

// A run killed by SIGKILL in the middle of a record of several megabytes
// leaves a torn record; the next run's first append removes exactly it.
TEST(Report, ATornRecordOfAKilledRunIsRemovedByTheNextRun) {
    TempDir dir;
    const std::string path = (dir / "report.txt").string();
    write_file(path, record_one);
    std::vector<int> values(500'000);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<int>(i * 7919);
    const int status = in_child([&] {
        ReportOptions options;
        options.piece_bytes = 64 << 10;
        options.after_write = [](std::size_t written) {
            if (written > (1 << 20)) ::kill(::getpid(), SIGKILL);
        };
        ReportFile report(path, options);
        RecordFormatter record(values.data(), static_cast<int>(values.size()), 5, {1, 2}, 2);
        static_cast<void>(report.append(record));  // Killed part way: nothing comes back.
    });
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    const std::string left = read_file(path);
    ASSERT_GT(left.size(), record_one.size() + (1 << 20));
    ASSERT_EQ(left.substr(0, record_one.size()), record_one);
    ASSERT_EQ(match_record(std::string_view(left).substr(record_one.size())), RecordMatch::proper_prefix);

    ReportFile next(path);
    TextRecord record(record_two);
    const AppendResult result = next.append(record);
    EXPECT_TRUE(result.written);
    EXPECT_EQ(result.repaired_bytes, static_cast<std::int64_t>(left.size() - record_one.size()));
    EXPECT_TRUE(read_file(path) == record_one + record_two);
}

// Run A is killed by SIGKILL 5 MB into a record of 3,000,000 values while
// run B appends 60,000 small records to the same report. B's next append
// finds the file's end moved, removes A's torn record and goes on: the
// report is whole records only, every one of B's in order.
TEST(Report, AKillDuringAnotherRunsAppendsLeavesNoTornRecordMidFile) {
    TempDir dir;
    const std::string path = (dir / "report.txt").string();
    constexpr int b_records = 60'000;
    // B appends half its records, says so, and appends the rest once A has
    // been killed inside its record: the kill lands between B's appends
    // whatever the machine's speed.
    int halfway[2];
    int go_on[2];
    ASSERT_EQ(::pipe(halfway), 0);
    ASSERT_EQ(::pipe(go_on), 0);
    const pid_t b = ::fork();
    if (b == 0) {
        ReportFile report(path);
        for (int r = 1; r <= b_records; ++r) {
            if (r == b_records / 2 + 1) {
                char byte = 'h';
                if (::write(halfway[1], &byte, 1) != 1 || ::read(go_on[0], &byte, 1) != 1) ::_exit(2);
            }
            const int value = r;
            RecordFormatter record(&value, 1, 3, {0, 0}, r);
            if (!report.append(record).written) ::_exit(1);
        }
        ::_exit(0);
    }
    char byte = 0;
    ASSERT_EQ(::read(halfway[0], &byte, 1), 1) << "B never got halfway";
    std::vector<int> values(3'000'000);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = -491'532'438 + static_cast<int>(i);
    const pid_t a = ::fork();
    if (a == 0) {
        ReportOptions options;
        options.piece_bytes = 64 << 10;
        options.after_write = [](std::size_t written) {
            if (written > (5 << 20)) ::kill(::getpid(), SIGKILL);
        };
        ReportFile report(path, options);
        RecordFormatter record(values.data(), static_cast<int>(values.size()), 7, {1, 2}, 999'999);
        static_cast<void>(report.append(record));  // The parent reads the file it leaves.
        ::_exit(0);
    }
    int status_a = 0;
    int status_b = 0;
    ::waitpid(a, &status_a, 0);
    ASSERT_TRUE(WIFSIGNALED(status_a) && WTERMSIG(status_a) == SIGKILL);
    EXPECT_GT(std::filesystem::file_size(path), std::uintmax_t{5} << 20) << "A was killed before it wrote its 5 MB";
    ASSERT_EQ(::write(go_on[1], &byte, 1), 1);
    ::waitpid(b, &status_b, 0);
    ASSERT_TRUE(WIFEXITED(status_b) && WEXITSTATUS(status_b) == 0);
    for (int fd : {halfway[0], halfway[1], go_on[0], go_on[1]}) ::close(fd);
    const std::vector<std::string> records = test_support::split_records(read_file(path));
    ASSERT_EQ(records.size(), static_cast<std::size_t>(b_records));
    for (int r = 1; r <= b_records; ++r) {
        const std::string& got = records[static_cast<std::size_t>(r - 1)];
        ASSERT_EQ(got, format_record(&r, 1, 3, 0, 0, r)) << "record " << r;
    }
}

// The report stays open between records, but a report renamed (rotated)
// or deleted between two records gets the next record under its name, in a
// new file, as an open per record would have given it.
TEST(Report, ARenamedOrDeletedReportGetsTheNextRecordByName) {
    TempDir dir;
    const std::string path = (dir / "report.txt").string();
    ReportFile report(path);
    TextRecord first(record_one);
    ASSERT_TRUE(report.append(first).written);
    std::filesystem::rename(path, dir / "rotated.txt");
    TextRecord second(record_two);
    ASSERT_TRUE(report.append(second).written);
    EXPECT_EQ(read_file(dir / "rotated.txt"), record_one);
    EXPECT_EQ(read_file(path), record_two);
    std::filesystem::remove(path);
    TextRecord third(record_one);
    ASSERT_TRUE(report.append(third).written);
    EXPECT_EQ(read_file(path), record_one);
    TextRecord fourth(record_two);
    ASSERT_TRUE(report.append(fourth).written);  // Unchanged: the same open file.
    EXPECT_EQ(read_file(path), record_one + record_two);
    EXPECT_EQ(report.close(), 0);
}

}  // namespace

// The command-line conventions of the three built programs, and installing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "setsort/testing/Example.h"
#include "setsort/testing/TestSupport.h"

using namespace setsort;

namespace {

using test_support::read_file;
using test_support::run_in;
using test_support::TempDir;
using test_support::write_file;

// Runs the three built programs as child processes and compares exit status, stdout and stderr
// with exact text. Tables of cases cover options, operands and files that cannot be opened; single
// tests cover the choice of sort kernel, an install into a fresh prefix and the manual pages. Each
// test works in its own temporary folder, writes the inputs it needs, runs a shell command there
// through run_in and then looks at the output and the files left behind. The programs, the build
// folder and the manual pages are reached through macros that the build defines, so everything
// must be built before these tests run.
const std::string& example_sets = test_support::example::sets;
const std::string& banner = test_support::example::banner;
// What the sorter prints after the banner and the names of its files; a successful run's stdout is
// banner + names(...) + this, with nothing more.
const std::string& sorter_console = test_support::example::notices;
const std::string& example_records = test_support::example::records;
// Compared exactly, so the missing newline at the end counts. The members stand unsorted with no
// separators: 5291 after "k:  3" is the set reported elsewhere as 1 2 5 9, and 481 after "k:  2"
// is 1 4 8.
const std::string scanner_walk = "1\n3\n7\n5\n0\nreading in k:  3\n52911\n2\n5\n4\n0\nreading in k:  2\n481";

using test_support::example::names;

// The last line of each usage error in the table. It repeats the program's plain name, not the
// path it was started by.
std::string try_help(const std::string& program) {
    return "Try '" + program + " --help' for more information.\n";
}

struct OptionCase {
    // Becomes the end of the test's name, so it must be unique in the table and hold only letters
    // and digits, as GoogleTest requires.
    const char* name;
    const char* program;  // setsorter, setscanner or ksweep.
    std::string args;     // As the shell reads them.
    int status;
    std::string out;      // Exact, or only its start when out_is_prefix.
    std::string err;
    // Rows that leave this out are compared whole. It is set where the rest of the output is long
    // or depends on the machine, as with help text, the kernel line and the CSV rows.
    bool out_is_prefix = false;
};

// GoogleTest finds this by argument-dependent lookup when it describes a parameter, so it must
// stay in the same namespace as OptionCase. Without it a failure would show the raw bytes of the
// struct.
void PrintTo(const OptionCase& c, std::ostream* os) { *os << c.program << ' ' << c.args; }

// Maps the table's short name to the built program's path. Any name other than the first two gives
// ksweep, so a misspelt program in a row runs ksweep instead of failing here.
std::string binary(const std::string& program) {
    if (program == "setsorter") return SETSORTER_BIN;
    if (program == "setscanner") return SETSCANNER_BIN;
    return KSWEEP_BIN;
}

// Holds no state; it only ties the parameter type to the suite, and each case makes its own folder
// in the test body.
class Options : public ::testing::TestWithParam<OptionCase> {};

// Every program in a folder holding test_file.txt, sets.txt and -odd.txt,
// all three the example.
TEST_P(Options, GiveStatusOutputAndErrors) {
    const OptionCase& c = GetParam();
    TempDir dir;
    // The name -odd.txt starts with a dash, so it would be read as an option unless "--" comes
    // before it; the DoubleDash rows rely on that.
    for (const char* name : {"test_file.txt", "sets.txt", "-odd.txt"}) write_file(dir / name, example_sets);
    // The program's path is quoted so that spaces in it survive, while the arguments stay unquoted
    // so that the shell splits them into words.
    const auto r = run_in(dir.path(), "'" + binary(c.program) + "' " + c.args);
    EXPECT_EQ(r.status, c.status);
    if (c.out_is_prefix) {
        // substr stops at the end of the string, so output shorter than the expected start fails
        // the comparison rather than throwing.
        EXPECT_EQ(r.out.substr(0, c.out.size()), c.out);
    } else {
        EXPECT_EQ(r.out, c.out);
    }
    EXPECT_EQ(r.err, c.err);
}

// The first line of each help text. The help rows match it as a prefix, so the option list below
// it can change without touching the table.
const std::string sorter_usage = "usage: setsorter [OPTIONS] [INPUT [REPORT]]\n";
const std::string scanner_usage = "usage: setscanner [OPTIONS] FILE\n";
const std::string ksweep_usage = "usage: ksweep [OPTIONS] [FILE]\n";
const std::string csv_header = "set,n,k,merge_comparisons,insertion_shifts,total,ns";

// In these rows success means status 0 and an empty stderr; a usage error means status 2, an empty
// stdout, and on stderr the reason followed by try_help. Options that take a value appear in both
// spellings, --threads=2 and --threads 1. SorterThreadsEquals names no file and so expects the
// default test_file.txt in the output.
INSTANTIATE_TEST_SUITE_P(
    Table, Options,
    ::testing::Values(
        OptionCase{"SorterShortHelp", "setsorter", "-h", 0, sorter_usage, "", true},
        OptionCase{"SorterHelp", "setsorter", "--help", 0, sorter_usage, "", true},
        OptionCase{"SorterVersion", "setsorter", "--version", 0, "setsorter " SETSORT_VERSION "\nsort kernel: ", "", true},
        OptionCase{"SorterThreadsEquals", "setsorter", "--threads=2", 0,
                   banner + names("test_file.txt") + sorter_console, ""},
        OptionCase{"SorterThreadsSpace", "setsorter", "--threads 1 sets.txt", 0,
                   banner + names("sets.txt") + sorter_console, ""},
        OptionCase{"SorterDoubleDash", "setsorter", "-- -odd.txt", 0, banner + names("-odd.txt") + sorter_console, ""},
        OptionCase{"SorterUnknown", "setsorter", "--bogus", 2, "",
                   "setsorter: unknown option '--bogus'\n" + try_help("setsorter")},
        OptionCase{"SorterSurplus", "setsorter", "a.txt b.txt c.txt", 2, "",
                   "setsorter: unexpected operand 'c.txt'\n" + try_help("setsorter")},
        OptionCase{"SorterThreadsMissing", "setsorter", "--threads", 2, "",
                   "setsorter: option '--threads' needs a value\n" + try_help("setsorter")},
        OptionCase{"SorterThreadsZero", "setsorter", "--threads=0", 2, "",
                   "setsorter: --threads takes a number from 1 to 1024, not '0'\n" + try_help("setsorter")},
        OptionCase{"ScannerShortHelp", "setscanner", "-h", 0, scanner_usage, "", true},
        OptionCase{"ScannerHelp", "setscanner", "--help", 0, scanner_usage, "", true},
        OptionCase{"ScannerVersion", "setscanner", "--version", 0, "setscanner " SETSORT_VERSION "\nsort kernel: ", "", true},
        OptionCase{"ScannerFile", "setscanner", "sets.txt", 0, banner + scanner_walk, ""},
        OptionCase{"ScannerDoubleDash", "setscanner", "-- -odd.txt", 0, banner + scanner_walk, ""},
        OptionCase{"ScannerNoFile", "setscanner", "", 2, "", "setscanner: no FILE given\n" + try_help("setscanner")},
        OptionCase{"ScannerSurplus", "setscanner", "sets.txt b.txt", 2, "",
                   "setscanner: unexpected operand 'b.txt'\n" + try_help("setscanner")},
        OptionCase{"ScannerUnknown", "setscanner", "--bogus sets.txt", 2, "",
                   "setscanner: unknown option '--bogus'\n" + try_help("setscanner")},
        OptionCase{"ScannerHelpWithValue", "setscanner", "--help=x", 2, "",
                   "setscanner: option '--help' takes no value\n" + try_help("setscanner")},
        OptionCase{"KsweepShortHelp", "ksweep", "-h", 0, ksweep_usage, "", true},
        OptionCase{"KsweepHelp", "ksweep", "--help", 0, ksweep_usage, "", true},
        OptionCase{"KsweepVersion", "ksweep", "--version", 0, "ksweep " SETSORT_VERSION "\nsort kernel: ", "", true},
        OptionCase{"KsweepEquals", "ksweep", "--k=1:3 --repeat=1 --csv sets.txt", 0, csv_header, "", true},
        OptionCase{"KsweepSpace", "ksweep", "--k 1:3 --repeat 1 --csv sets.txt", 0, csv_header, "", true},
        OptionCase{"KsweepDoubleDash", "ksweep", "--k 1:2 --repeat 1 --csv -- -odd.txt", 0, csv_header, "", true},
        OptionCase{"KsweepUnknown", "ksweep", "--bogus", 2, "", "ksweep: unknown option '--bogus'\n" + try_help("ksweep")},
        OptionCase{"KsweepSurplus", "ksweep", "sets.txt b.txt", 2, "",
                   "ksweep: unexpected operand 'b.txt'\n" + try_help("ksweep")}),
    [](const auto& info) { return std::string(info.param.name); });

// SETSORT_SORT_PATH names the kernel: --version shows it, every kernel
// gives the same records, and a name that is not a kernel of this CPU gets
// one warning and the default.
TEST(SortPath, ChoosesTheKernelOrWarnsOnce) {
    TempDir dir;
    write_file(dir / "test_file.txt", example_sets);
    const std::string sorter = std::string("'") + SETSORTER_BIN + "'";
    // "sort kernel: avx512 (this CPU runs avx512, plain, literal)"
    const auto by_default = run_in(dir.path(), sorter + " --version");
    // Stops the test here on failure, since everything below is cut out of this output.
    ASSERT_EQ(by_default.status, 0);
    // Drops the first line, which holds the program's name and version. What remains is the same
    // for all three programs, so it can be compared with theirs further down.
    const std::string line = by_default.out.substr(by_default.out.find('\n') + 1);
    const std::size_t runs = line.find("(this CPU runs ");
    ASSERT_NE(runs, std::string::npos) << line;
    // "sort kernel: " is 13 characters long, and the space before the bracket is left off. With
    // avx512 the bracket stands at 20, so 20 - 14 = 6 characters are taken.
    const std::string default_kernel = line.substr(13, runs - 14);
    // "(this CPU runs " is 15 characters long, and the closing bracket and newline are 2 more,
    // hence 17. This holds only while the kernel line is the last line of the output.
    const std::string supported = line.substr(runs + 15, line.size() - runs - 17);
    // These two kernels must be offered on every CPU; the avx ones may be absent.
    EXPECT_NE(supported.find("plain"), std::string::npos);
    EXPECT_NE(supported.find("literal"), std::string::npos);
    for (const char* name : {"avx512", "avx2", "plain", "literal"}) {
        // A kernel this CPU lacks would bring the warning and the default instead, so it is left
        // out of the loop.
        if (supported.find(name) == std::string::npos) continue;
        // An assignment in front of the command sets the variable for that one command only; the
        // trailing space separates the two.
        const std::string env = std::string("SETSORT_SORT_PATH=") + name + " ";
        const auto version = run_in(dir.path(), env + sorter + " --version");
        EXPECT_EQ(version.err, "") << name;
        EXPECT_EQ(version.out.substr(version.out.find('\n') + 1),
                  "sort kernel: " + std::string(name) + " (this CPU runs " + supported + ")\n");
        // The sorter adds to a report that already exists, so the last kernel's records must go
        // first or the comparison would see them twice. On the first round there is no file, and
        // remove then just returns false.
        std::filesystem::remove(dir / "output_file.txt");
        EXPECT_EQ(run_in(dir.path(), env + sorter).status, 0) << name;
        EXPECT_EQ(read_file(dir / "output_file.txt"), example_records) << name;
    }
    for (const char* program : {SETSORTER_BIN, SETSCANNER_BIN, KSWEEP_BIN}) {
        const auto bogus = run_in(dir.path(), std::string("SETSORT_SORT_PATH=bogus '") + program + "' --version");
        EXPECT_EQ(bogus.status, 0);
        EXPECT_EQ(bogus.out.substr(bogus.out.find('\n') + 1), line);
        // The whole of stderr is compared, so a second warning would fail as well. The message
        // starts with the program's file name without its folder.
        EXPECT_EQ(bogus.err, std::filesystem::path(program).filename().string() +
                                 ": warning: SETSORT_SORT_PATH=bogus names no sort kernel this CPU runs (" + supported +
                                 "); using " + default_kernel + "\n");
    }
}

// The operands name the input and the report; a report left out is the
// default one, and a report named is the only file written.
struct OperandCase {
    // Used as the test's name, so it must be unique and hold only letters and digits.
    const char* name;
    const char* operands;
    const char* report;      // The file the records go to.
    const char* untouched;   // A file that must not come to exist; "" for none.
};

void PrintTo(const OperandCase& c, std::ostream* os) { *os << c.name; }

class Operands : public ::testing::TestWithParam<OperandCase> {};

TEST_P(Operands, NameTheInputAndTheReport) {
    TempDir dir;
    write_file(dir / "mine.txt", example_sets);
    // Text already in the report shows that the sorter appends: the line must still be there,
    // ahead of the new records.
    write_file(dir / GetParam().report, "earlier\n");
    const auto r = run_in(dir.path(), std::string("'") + SETSORTER_BIN + "' " + GetParam().operands);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, banner + names("mine.txt", GetParam().report) + sorter_console);
    // The counts fit a sort by hand. 5 2 9 1 halves into 5 2 and 9 1, each needing one shift,
    // which gives 2; merging 2 5 with 1 9 takes 3 comparisons. 4 8 1 parts into 4 8, already in
    // order and so 0, and 1, which merges after 1 comparison.
    EXPECT_EQ(read_file(dir / GetParam().report),
              "earlier\n"
              "Set [1]\n  Merge sort comparisons:  3\n  Insertion sort comparisons:  2\n\n  k:  3\n  n:  1 2 5 9 \n\n"
              "Set [2]\n  Merge sort comparisons:  1\n  Insertion sort comparisons:  0\n\n  k:  2\n  n:  1 4 8 \n\n");
    // An empty name is skipped because, joined to the folder, it would name the folder itself,
    // which does exist.
    if (*GetParam().untouched != '\0') {
        EXPECT_FALSE(std::filesystem::exists(dir / GetParam().untouched));
    }
}

// With both operands given, the default output_file.txt must not appear. With the input alone that
// file is the report, so there is nothing left to check for absence.
INSTANTIATE_TEST_SUITE_P(
    Sorter, Operands,
    ::testing::Values(OperandCase{"InputAndReport", "mine.txt records.txt", "records.txt", "output_file.txt"},
                      OperandCase{"InputOnly", "mine.txt", "output_file.txt", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// How a file that cannot be opened is reported: stdout as it always was,
// the reason on stderr.
struct OpenFailure {
    // Serves both as the test's name and as the kind that make() compares, so renaming a case here
    // means changing make() too.
    const char* name;
    // The system's own error text, expected at the end of the line on stderr.
    std::string reason;
};

void PrintTo(const OpenFailure& c, std::ostream* os) { *os << c.name; }

class OpenFailures : public ::testing::TestWithParam<OpenFailure> {
protected:
    // Makes the case's file at dir/name; false when the case cannot be made.
    static void make(const std::string& kind, const std::filesystem::path& path) {
        // "Missing" matches neither branch, so nothing is created and the path stays absent.
        if (kind == "Directory") std::filesystem::create_directory(path);
        if (kind == "Unreadable") {
            write_file(path, example_sets);
            // Permissions are taken away only after the file has been written; it has to exist for
            // the open to be refused rather than find nothing.
            std::filesystem::permissions(path, std::filesystem::perms::none);
        }
    }
    // The command as a user who cannot read what root can: root runs it as
    // nobody, since root reads any file.
    static std::string as_user(const std::string& command) {
        // The prefix goes before the quoted program path, so the whole command runs under the
        // other user. Clearing the groups keeps root's supplementary groups from still granting
        // access.
        return ::geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " + command : command;
    }
};

// Stdout says "File not found." for all three cases, even when the file is there; only stderr
// tells them apart. The status is 255, unlike the 2 of a usage error.
TEST_P(OpenFailures, SorterSaysFileNotFoundAndGivesTheReason) {
    TempDir dir;
    std::filesystem::permissions(dir.path(), std::filesystem::perms::all);  // nobody may write the report.
    make(GetParam().name, dir / "test_file.txt");
    const auto r = run_in(dir.path(), as_user(std::string("'") + SETSORTER_BIN + "'"));
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, banner + "File not found.\n\n");
    EXPECT_EQ(r.err, "setsorter: cannot open test_file.txt: " + GetParam().reason + "\n");
    // The folder is open to writing by everyone, so a missing report shows that the sorter created
    // none, not that it was prevented.
    EXPECT_FALSE(std::filesystem::exists(dir / "output_file.txt"));
}

TEST_P(OpenFailures, ScannerSaysCouldNotBeOpenedAndGivesTheReason) {
    TempDir dir;
    // The other user must be able to search the folder. Otherwise even the missing file would give
    // "Permission denied" and not the reason expected for it.
    std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
    make(GetParam().name, dir / "nope.txt");
    const auto r = run_in(dir.path(), as_user(std::string("'") + SETSCANNER_BIN + "' nope.txt"));
    // The scanner's status for a file it cannot open is 1, where the sorter gives 255.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner + "nope.txt could not be opened\n");
    EXPECT_EQ(r.err, "setscanner: cannot open nope.txt: " + GetParam().reason + "\n");
}

INSTANTIATE_TEST_SUITE_P(Files, OpenFailures,
                         ::testing::Values(OpenFailure{"Missing", "No such file or directory"},
                                           OpenFailure{"Directory", "Is a directory"},
                                           OpenFailure{"Unreadable", "Permission denied"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Installs from the finished build folder into p inside the temporary folder, then checks the
// programs and their pages, the pkg-config flags and the exact set of headers. The --prefix option
// overrides the prefix chosen at configure time.
TEST(Install, PutsProgramsManPagesAndTheLibraryUnderThePrefix) {
    TempDir dir;
    const auto r = run_in(dir.path(), "cmake --install '" BUILD_DIR "' --prefix '" + dir.path().string() + "/p'");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    for (const char* name : {"setsorter", "setscanner", "ksweep"}) {
        EXPECT_TRUE(std::filesystem::is_regular_file(dir / "p" / INSTALL_BINDIR / name)) << name;
        EXPECT_TRUE(std::filesystem::is_regular_file(dir / "p" / INSTALL_MANDIR / "man1" / (std::string(name) + ".1")))
            << name;
    }
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "p" / INSTALL_INCLUDEDIR / "setsort/hybrid_sort.h"));
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "p" / INSTALL_LIBDIR / "cmake/setsort/setsortConfig.cmake"));
    // The pkg-config file finds the prefix from where it lies: it gives the
    // flags of this prefix, not the one the build was configured for.
    const auto flags = run_in(dir.path(), "PKG_CONFIG_PATH='" + (dir / "p" / INSTALL_LIBDIR / "pkgconfig").string() +
                                              "' pkg-config --cflags --libs setsort");
    // 127 is the shell's status for a command it cannot find. Skipping leaves the test at this
    // point, so what follows runs only where pkg-config is installed.
    if (flags.status == 127) GTEST_SKIP() << "no pkg-config";
    EXPECT_EQ(flags.status, 0) << flags.err;
    const std::size_t from = flags.out.find("-I");
    ASSERT_NE(from, std::string::npos) << flags.out;
    // Takes the path between "-I" and the next space. For "-I/p/include -L/p/lib" the space is at
    // 12, so 12 - 0 - 2 = 10 characters give /p/include. With no space after it, the count is so
    // large that substr runs to the end.
    const std::string named = flags.out.substr(from + 2, flags.out.find(' ', from) - from - 2);
    // Both sides are made canonical because a path worked out from the .pc file's place may
    // contain ".." or symbolic links. canonical throws if the path does not exist, which also
    // fails the test.
    EXPECT_EQ(std::filesystem::canonical(named), std::filesystem::canonical(dir / "p" / INSTALL_INCLUDEDIR)) << flags.out;
    EXPECT_NE(flags.out.find("-lsetsort"), std::string::npos) << flags.out;
    // Only the public headers of the sort, the analysis and the runs are
    // installed (and the two of base they use): the other libraries and the
    // internals stay private.
    std::vector<std::string> headers;
    const std::filesystem::path include = dir / "p" / INSTALL_INCLUDEDIR;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(include)) {
        // Made relative to the include folder, so the names read as they would in an #include
        // line.
        if (entry.is_regular_file()) headers.push_back(std::filesystem::relative(entry.path(), include).string());
    }
    // Directory iteration has no fixed order. The expected list is in byte order, where '.' comes
    // before '/', so setsort/analysis.h stands ahead of setsort/analysis/Columns.h.
    std::sort(headers.begin(), headers.end());
    // Equality works both ways: a header that is no longer installed fails, and so does a new one
    // until it is added to this list.
    EXPECT_EQ(headers,
              (std::vector<std::string>{
                  "setsort/analysis.h", "setsort/analysis/Columns.h", "setsort/analysis/Comparisons.h",
                  "setsort/analysis/CostFit.h", "setsort/analysis/Counts.h", "setsort/analysis/Duration.h",
                  "setsort/analysis/Expected.h", "setsort/analysis/KernelTimes.h", "setsort/analysis/Levels.h",
                  "setsort/analysis/Limits.h", "setsort/analysis/Null.h", "setsort/analysis/OrderBounds.h",
                  "setsort/analysis/Shapes.h",
                  "setsort/analysis/Sizes.h", "setsort/analysis/Speedup.h", "setsort/analysis/Steps.h",
                  "setsort/analysis/Sweep.h",
                  "setsort/analysis/SweepPoint.h", "setsort/analysis/SweepRequest.h", "setsort/analysis/SweepText.h",
                  "setsort/analysis/SweepValues.h", "setsort/analysis/Tally.h",
                  "setsort/analysis/Timing.h", "setsort/api.h", "setsort/base/Refusal.h", "setsort/base/Sha256.h",
                  "setsort/detail/generic_sort.h", "setsort/hybrid_sort.h", "setsort/runs.h",
                  "setsort/runs/Comparison.h", "setsort/runs/Provenance.h", "setsort/runs/RunText.h", "setsort/runs/SavedRun.h",
                  "setsort/runs/StepsJson.h", "setsort/split_tree.h", "setsort/values.h", "setsort/version.h"}));
}

// The manual pages render without a warning, and the CSV headers in them
// are the ones ksweep writes, unbroken by hyphenation or line breaks.
TEST(ManPages, RenderCleanlyWithTheCsvHeadersWhole) {
    TempDir dir;
    write_file(dir / "sets.txt", example_sets);
    const auto sweep = run_in(dir.path(), std::string("'") + KSWEEP_BIN + "' --k 1:2 --repeat 1 --csv sets.txt");
    // A sweep over sizes takes no file and writes a different CSV header from the sweep over k, so
    // both kinds are run to get the headers the page must show.
    const auto sizes = run_in(dir.path(), std::string("'") + KSWEEP_BIN + "' --sizes 4:8 --repeat 1 --csv");
    ASSERT_EQ(sweep.status, 0);
    ASSERT_EQ(sizes.status, 0);
    // The headers are taken from the program's real output rather than from csv_header, so a
    // column added to ksweep must also be added to its page.
    const std::string sweep_header = sweep.out.substr(0, sweep.out.find('\n'));
    const std::string sizes_header = sizes.out.substr(0, sizes.out.find('\n'));
    for (const char* page : {"setsorter", "setscanner", "ksweep"}) {
        // A fixed width makes the line breaks the same on every terminal, cat keeps man from
        // waiting in a pager, and col -b removes the backspace overstrikes that would break up the
        // searched text. Only man's stdout goes through the pipe, so its complaints reach r.err.
        const auto r = run_in(dir.path(), std::string("MANWIDTH=80 MANPAGER=cat man -l '") + MAN_DIR + "/" + page +
                                              ".1' | col -b");
        EXPECT_EQ(r.status, 0) << page;
        EXPECT_EQ(r.err, "") << page;
        EXPECT_NE(r.out.find("SETSORT_SORT_PATH"), std::string::npos) << page;
        if (std::string(page) == "ksweep") {
            // A header that was wrapped or hyphenated at 80 columns would have a line break inside
            // it, and find would not match.
            EXPECT_NE(r.out.find(sweep_header), std::string::npos) << sweep_header;
            EXPECT_NE(r.out.find(sizes_header), std::string::npos) << sizes_header;
        }
    }
}

}  // namespace

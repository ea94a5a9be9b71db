// Saved runs and what ksweep reads and writes beside them: one validating
// reader, inputs read once (a pipe or FIFO too), outputs that never land on
// an input or on each other, and a comparison of two runs that takes no
// option of a sweep.
#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "ksweep/KSweep.h"
#include "setsort/analysis/Limits.h"
#include "setsort/runs/Comparison.h"
#include "setsort/runs/SavedRun.h"
#include "setsort/runs/StepsJson.h"
#include "setsort/analysis/Shapes.h"
#include "setsort/analysis/SweepValues.h"
#include "setsort/analysis/Sweep.h"
#include "setsort/testing/TestSupport.h"

using namespace setsort;

namespace {

using test_support::read_file;
using test_support::run_in;
using test_support::TempDir;
using test_support::write_file;

// The JSON of a run of made-up samples of 40 random values at k 1 to 4.
std::string a_saved_run() {
    SweepSettings settings;
    settings.ks = {1, 2, 3, 4};
    settings.kernels = {Kernel::plain};
    KernelSamples samples(2, std::vector<std::vector<double>>(4, {1000.0, 1010.0, 990.0}));
    SavedRun run;
    run.provenance.data.kind = DataSource::Kind::values;
    run.provenance.data.count = 40;
    run.provenance.data.sha256 = "same";
    run.provenance.kernels = {"plain"};
    run.sweeps.push_back(sweep_of_samples(1, make_values(Shape::random, 40, 1), settings, {samples}));
    return run_json(run, {});
}

// text with the first `from` replaced by `to`.
std::string with(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// text with the value of the first member named key replaced by value.
std::string with_value(std::string text, const std::string& key, const std::string& value) {
    const std::string name = "\"" + key + "\": ";
    const std::size_t at = text.find(name);
    EXPECT_NE(at, std::string::npos) << key;
    if (at == std::string::npos) return text;
    const std::size_t from = at + name.size();
    text.replace(from, text.find_first_of(",\n", from) - from, value);
    return text;
}

// text with the member key of the point at index (from 0) of the first
// sweep given value.
std::string in_point(const std::string& text, int index, const std::string& key, const std::string& value) {
    std::size_t at = text.find("\"points\"");
    for (int i = 0; i <= index && at != std::string::npos; ++i) at = text.find("\"k\": ", at + 1);
    EXPECT_NE(at, std::string::npos) << index;
    if (at == std::string::npos) return text;
    return text.substr(0, at) + with_value(text.substr(at), key, value);
}

// Why run_from_json refuses text, or "" when it reads it.
std::string refusal_of(const std::string& text) {
    try {
        run_from_json(text);
        return "";
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
}

// A saved run that names a number its field cannot hold, a number past a
// double, a sample that is no time, or more than any run holds, is refused
// with the field named: never read cut to its type, never a crash.
TEST(SavedRuns, TheReaderRefusesWhatNoRunHolds) {
    const std::string run = a_saved_run();
    ASSERT_EQ(refusal_of(run), "");
    struct Row {
        const char* what;
        std::string text;
        const char* says;
    };
    const Row rows[] = {
        {"a sample past a double", with(run, "1010.0", "1e400"), "not JSON"},
        {"resamples without end", with_value(run, "resamples", "2147483647"), "\"resamples\" is 2147483647, outside 1 to 10000"},
        {"resamples past 32 bits", with_value(run, "resamples", "4294968296"), "\"resamples\" is 4294968296"},
        {"n past 32 bits", with_value(run, "n", "4294969296"), "\"n\" is 4294969296"},
        {"a version past an int", with_value(run, "version", "1e300"), "\"version\" is not a whole number"},
        {"a version of 2^32 + 1", with_value(run, "version", "4294967297"), "schema version 4294967297"},
        {"values whose bytes overflow", with_value(run, "values", "4611686018427387904"), "\"values\" is 4611686018427387904"},
        {"a count near INT64_MAX", with_value(run, "merge_comparisons", "9223372036854775807"), "\"merge_comparisons\" is 9223372036854775807"},
        {"a negative sample", with(run, "1010.0", "-1.0"), "not a positive number of nanoseconds"},
        {"a sample of zero", with(run, "1010.0", "0.0"), "not a positive number of nanoseconds"},
        {"a fractional k", with_value(run, "least_work_k", "2.5"), "\"least_work_k\" is not a whole number"},
        {"nested without end", std::string(100000, '[') + std::string(100000, ']'), "nested deeper"},
        {"not a run", "{\"schema\": 7}", "not a saved run"},
        // What n and k make a point: its group, its leaves, counts within
        // their bounds, and the counts of the ks that sort alike.
        {"every group edited to 1", in_point(in_point(in_point(run, 1, "group", "1"), 2, "group", "1"), 3, "group", "1"),
         "the run puts k = 2 of 40 values in group 1, but it sorts as group 2"},
        {"leaves edited", in_point(run, 0, "leaves", "7"), "the run gives k = 1 of 40 values 7 leaves, but it makes 40"},
        {"a count below its best case", in_point(run, 0, "merge_comparisons", "1"),
         "the run's counts at k = 1 of 40 values lie outside what any order of them makes"},
        {"shifts past their worst case", in_point(run, 1, "insertion_shifts", "1000"),
         "the run's counts at k = 2 of 40 values lie outside what any order of them makes"},
        {"ks of one group counted apart", in_point(run, 3, "insertion_shifts", "0"),
         "the run counts k = 4 of 40 values otherwise than k = 3, which sorts alike"},
    };
    for (const Row& row : rows) {
        const std::string why = refusal_of(row.text);
        EXPECT_NE(why.find(row.says), std::string::npos) << row.what << ": " << why;
    }
    // A junk array of more values than any run holds is refused as the
    // parse reaches it, before the tree it would take is built.
    std::string junk = run.substr(0, run.rfind('}'));
    junk += ", \"junk\": [0";
    for (std::int64_t i = 0; i < max_saved_run_values; ++i) junk += ",0";
    junk += "]}";
    EXPECT_NE(refusal_of(junk).find("it holds more than 16777216 values, more than any run may"), std::string::npos);
    // More samples of one k than a run takes.
    std::string thousand;
    for (int i = 0; i < max_repeat; ++i) thousand += "1000.0, ";
    const std::string many = with(run, "1010.0", thousand + "1010.0");
    EXPECT_NE(refusal_of(many).find("more than 1000 samples"), std::string::npos) << refusal_of(many);
}

// A byte order mark before a saved run is skipped, as an editor may write
// one; the run reads as it would without.
// A sweep of the caller's type, timed in the caller's build, keeps how it
// was compiled (sweep_values names it where the sort is compiled): saved
// and read back, it is the same.
TEST(SavedRuns, KeepTheBuildOfTheCallersSort) {
    std::vector<double> values;
    for (const int v : make_values(Shape::random, 300, 2)) values.push_back(v / 7.0);
    SweepSettings settings;
    settings.ks = {1, 8, 16};
    settings.repeat = 2;
    settings.trials = 1;
    SavedRun run;
    run.provenance.kernels = {"generic (float64)"};
    run.sweeps.push_back(sweep_values(values, settings));
    const std::string build = run.sweeps[0].kernels[0].build;
#if defined(__clang__)
    EXPECT_TRUE(build.starts_with("clang ")) << build;
#else
    EXPECT_TRUE(build.starts_with("GNU ")) << build;
#endif
#if defined(__OPTIMIZE__)
    EXPECT_NE(build.find(", optimised"), std::string::npos) << build;
#else
    EXPECT_NE(build.find(", not optimised"), std::string::npos) << build;
#endif
    const std::string text = run_json(run, {});
    EXPECT_NE(text.find("\"build\": \"" + build + "\""), std::string::npos);
    EXPECT_EQ(run_from_json(text).sweeps.at(0).kernels.at(0).build, build);
}

// A vector kernel's fit keeps the longest leaf that kernel sorted in
// registers: a run saved now says 128 for avx512 and loads with it; one
// saved before (no such field) loads with the 64 its kernel had.
TEST(SavedRuns, KeepTheLeavesTheirKernelSortedInRegisters) {
    SweepSettings settings;
    settings.ks = {1, 2, 4, 8, 16, 32, 64, 100, 128};
    settings.kernels = {Kernel::avx512};
    std::vector<std::vector<double>> trial;
    for (const int k : settings.ks) trial.push_back({1000.0 + 10 * k, 1010.0 + 10 * k, 990.0 + 10 * k});
    SavedRun run;
    run.provenance.kernels = {"avx512"};
    run.sweeps.push_back(sweep_of_samples(1, make_values(Shape::random, 3000, 1), settings, {{trial, trial}}));
    ASSERT_EQ(run.sweeps[0].kernels[0].fit.leaf_values, 128);
    const std::string text = run_json(run, {});
    EXPECT_EQ(run_from_json(text).sweeps.at(0).kernels.at(0).fit.leaf_values, 128);
    const std::string before = with(text, "\"register_leaf_values\": 128", "\"register_leaf_values_gone\": 0");
    EXPECT_EQ(run_from_json(before).sweeps.at(0).kernels.at(0).fit.leaf_values, 64);
}

TEST(SavedRuns, AByteOrderMarkIsSkipped) {
    const std::string run = a_saved_run();
    EXPECT_EQ(run_json(run_from_json(std::string(utf8_bom) + run), {}), run_json(run_from_json(run), {}));
}

// ksweep run in dir (a shell command line after the program's name), its
// status, output and error.
test_support::RunResult ksweep_in(const TempDir& dir, const std::string& arguments) {
    return run_in(dir.path(), std::string("'") + KSWEEP_BIN + "' " + arguments);
}

// Every output onto the input or onto another output, by any name or link,
// is refused before the sweep, status 2, and leaves every file as it was.
TEST(KsweepOutputs, NoOutputLandsOnAnInputOrOnAnother) {
    TempDir dir;
    const std::string data = "3\n5 2 9 1 7\n\n";
    write_file(dir / "in.txt", data);
    std::filesystem::create_symlink("in.txt", dir / "link.json");
    const std::string sweep = "--repeat 1 --k 1:2 ";
    ASSERT_EQ(ksweep_in(dir, sweep + "--json old.json in.txt").status, 0);
    const std::string old = read_file(dir / "old.json");
    struct Row {
        std::string arguments;
        std::string says;
    };
    const Row rows[] = {
        {"--json in.txt in.txt", "--json in.txt names in.txt, the file being read: the saved run would replace the data"},
        {"--json link.json in.txt", "--json link.json names in.txt, the file being read: the saved run would replace the data"},
        {"--values in.txt --json in.txt", "--json in.txt names in.txt, the file being read"},
        {"--json f.out --svg f.out in.txt", "--json f.out and --svg f.out name one file: one would replace the other"},
        {"--json ./f.out --svg f.out in.txt", "--json ./f.out and --svg f.out name one file"},
        {"--compare old.json --json old.json in.txt", "--json old.json names old.json, the saved run compared with"},
        {"--compare old.json --svg old.json in.txt", "--svg old.json names old.json, the saved run compared with"},
    };
    for (const Row& row : rows) {
        const auto r = ksweep_in(dir, sweep + row.arguments);
        EXPECT_EQ(r.status, 2) << row.arguments << ": " << r.err;
        EXPECT_NE(r.err.find("ksweep: " + row.says), std::string::npos) << row.arguments << ": " << r.err;
        EXPECT_EQ(read_file(dir / "in.txt"), data) << row.arguments;
        EXPECT_EQ(read_file(dir / "old.json"), old) << row.arguments;
        EXPECT_FALSE(std::filesystem::exists(dir / "f.out")) << row.arguments;
    }
    // Standard output onto an output file.
    const auto into_json = ksweep_in(dir, sweep + "--json f.out in.txt >f.out");
    EXPECT_EQ(into_json.status, 2);
    EXPECT_NE(into_json.err.find("standard output is the file of --json f.out"), std::string::npos) << into_json.err;
    // Devices may take several outputs: nothing is lost there.
    EXPECT_EQ(ksweep_in(dir, sweep + "--json /dev/null --svg /dev/null in.txt").status, 0);
}

// Three sets, the second of 3,000 values: more than a pipe's first buffer.
std::string three_sets() {
    std::string text = "2\n5 2 9 1\n\n4\n";
    for (int i = 0; i < 3000; ++i) text += std::to_string((i * 7919) % 3001) + " ";
    return text + "\n\n3\n4 3 2 1 0\n";
}

// With --compare, an input that is a pipe or a FIFO is read once: its first
// bytes, read to tell a saved run from sets, are swept with the rest, so
// that the run is of the same data, and a FIFO is opened once.
TEST(KsweepInputs, APipeOrFifoIsReadOnce) {
    TempDir dir;
    write_file(dir / "sets.txt", three_sets());
    const std::string sweep = "--repeat 1 --k 1:2 --kernel plain ";
    ASSERT_EQ(ksweep_in(dir, sweep + "--json old.json sets.txt").status, 0);
    const auto piped = run_in(dir.path(), "cat sets.txt | timeout 60 '" + std::string(KSWEEP_BIN) + "' " + sweep +
                                          "--compare old.json --json piped.json /dev/stdin");
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_NE(piped.out.find("Compared with the run of"), std::string::npos) << piped.out;
    EXPECT_NE(read_file(dir / "piped.json").find("\"n\": 3000"), std::string::npos);
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    const auto fifo = run_in(dir.path(), "cat sets.txt >fifo & timeout 60 '" + std::string(KSWEEP_BIN) + "' " + sweep +
                                             "--compare old.json fifo; status=$?; wait; exit $status");
    EXPECT_EQ(fifo.status, 0) << fifo.err;
    EXPECT_NE(fifo.out.find("Compared with the run of"), std::string::npos) << fifo.out;
    // A saved run piped in is compared as a saved run.
    const auto run_piped = ksweep_in(dir, "--compare old.json - <old.json");
    EXPECT_EQ(run_piped.status, 0) << run_piped.err;
    EXPECT_NE(run_piped.out.find("plain: fastest k"), std::string::npos) << run_piped.out;
}

// Two saved runs compared: any option of a sweep is a usage error; a saved
// run that is no regular file, or is larger than any run, is refused before
// it is read; one with a byte order mark is a saved run; one that no run
// could be is an error that names the field, never an abort.
TEST(KsweepInputs, ComparingTwoSavedRuns) {
    TempDir dir;
    ASSERT_EQ(ksweep_in(dir, "--random 300 --repeat 1 --k 1:3 --json old.json").status, 0);
    for (const char* option : {"--json x.json", "--svg x.svg", "--csv", "--k 3", "--repeat 2"}) {
        const auto r = ksweep_in(dir, std::string(option) + " --compare old.json old.json");
        EXPECT_EQ(r.status, 2) << option << ": " << r.err;
        EXPECT_NE(r.err.find("does not apply to comparing two saved runs"), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(dir / "x.json"));
        EXPECT_FALSE(std::filesystem::exists(dir / "x.svg"));
    }
    const auto device = ksweep_in(dir, "--compare /dev/zero old.json");
    EXPECT_EQ(device.status, 1);
    EXPECT_NE(device.err.find("cannot read the saved run /dev/zero: not a regular file"), std::string::npos) << device.err;
    write_file(dir / "bom.json", std::string(utf8_bom) + read_file(dir / "old.json"));
    const auto bom = ksweep_in(dir, "--compare old.json bom.json");
    EXPECT_EQ(bom.status, 0) << bom.err;
    write_file(dir / "huge.json", with(read_file(dir / "old.json"), "\"resamples\": 1000", "\"resamples\": 1e400"));
    const auto huge = ksweep_in(dir, "--compare huge.json old.json");
    EXPECT_EQ(huge.status, 1) << huge.err;
    EXPECT_NE(huge.err.find("ksweep: huge.json is no saved run: not JSON"), std::string::npos) << huge.err;
    write_file(dir / "big.json", "{");  // Made sparse: it takes no room.
    ASSERT_EQ(::truncate((dir / "big.json").c_str(), max_saved_run_bytes + 1), 0);
    const auto big = ksweep_in(dir, "--compare big.json old.json");
    EXPECT_EQ(big.status, 1);
    EXPECT_NE(big.err.find("larger than a saved run may be"), std::string::npos) << big.err;
}

}  // namespace

namespace {

// A saved run names its machine's state as the OS shows it (and how the
// library was built, and from which commit), keeps it through a reading,
// and a run saved before it was kept reads as one without.
// One file read as other values (another type) is other data, said as
// such beside the one file; a run whose values keep their digest under
// another type was edited, and is refused even with --compare-anyway.
TEST(Compare, ValuesOfOneFileAndAnEditedType) {
    TempDir dir;
    std::string numbers;
    for (int i = 0; i < 200; ++i) numbers += std::to_string((i * 37) % 101) + " ";
    write_file(dir / "v.txt", numbers + "\n");
    const std::string sweep = "--values v.txt --k 1:4 --repeat 1 --shuffles 20 ";
    ASSERT_EQ(ksweep_in(dir, sweep + "--json int.json").status, 0);
    ASSERT_EQ(ksweep_in(dir, sweep + "--type float64 --json float.json").status, 0);
    const auto other = ksweep_in(dir, "--compare int.json float.json");
    EXPECT_EQ(other.status, 1);
    EXPECT_NE(other.err.find("cannot compare: the runs read other values from one file (v.txt (SHA-256 "), std::string::npos)
        << other.err;
    EXPECT_NE(other.err.find("int32 values (SHA-256 "), std::string::npos) << other.err;
    EXPECT_NE(other.err.find(" against float64 values (SHA-256 "), std::string::npos) << other.err;
    EXPECT_NE(other.err.find("--compare-anyway compares them all the same"), std::string::npos) << other.err;
    write_file(dir / "edited.json", with(read_file(dir / "float.json"), "\"value_type\": \"float64\"", "\"value_type\": \"int32\""));
    for (const char* anyway : {"", " --compare-anyway"}) {
        const auto edited = ksweep_in(dir, std::string("--compare float.json edited.json") + anyway);
        EXPECT_EQ(edited.status, 1) << anyway;
        EXPECT_NE(edited.err.find("the runs give their values one digest, but as float64 and as int32 values, which no two "
                                  "reads do (the digest holds the type): one of the runs was edited"),
                  std::string::npos)
            << edited.err;
        EXPECT_EQ(edited.err.find("--compare-anyway compares"), std::string::npos) << edited.err;
    }
}

// The other work on the CPUs a run could use is their busy time less the
// run's own, over the time each ran: a run alone on its core has none
// whatever the machine's load elsewhere; one sharing it with a busy loop
// has about one CPU's worth.
TEST(SavedRuns, OtherWorkIsCountedOnTheRunsOwnCpus) {
    struct Row {
        const char* what;
        CpuUse end;
        std::optional<double> load;
    };
    const CpuUse start{100, 400, 10, 4};
    for (const Row& row : {
             Row{"alone: the run's own busy time only", {130, 440, 40, 4}, 0.0},
             Row{"a busy loop beside it on one CPU", {140, 440, 40, 4}, 1.0},
             Row{"every CPU busy with others", {170, 440, 40, 4}, 4.0},
             Row{"no time between them", {100, 400, 10, 4}, std::nullopt},
             Row{"another set of CPUs", {130, 440, 40, 2}, std::nullopt},
         }) {
        const std::optional<double> load = others_load(start, row.end);
        ASSERT_EQ(load.has_value(), row.load.has_value()) << row.what;
        if (load) {
            EXPECT_NEAR(*load, *row.load, 1e-12) << row.what;
        }
    }
    EXPECT_EQ(others_load(start, {120, 440, 50, 4}), 0.0);  // Never below none: the clocks tick apart.
}

// A run that really shares its one CPU with a busy loop says so, from the
// CPU's own times: the loop is started on the CPU the run is pinned to, and
// has told the test it runs, before the run.
TEST(SavedRuns, ARunBesideABusyLoopOnItsCpuSaysItSharedIt) {
    cpu_set_t before;
    ASSERT_EQ(::sched_getaffinity(0, sizeof before, &before), 0);
    int cpu = 0;
    while (cpu < CPU_SETSIZE && !CPU_ISSET(cpu, &before)) ++cpu;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t loop = ::fork();
    ASSERT_GE(loop, 0);
    if (loop == 0) {
        const char go = 'g';
        if (::write(ready[1], &go, 1) != 1) ::_exit(1);
        volatile unsigned long spin = 0;
        for (;;) {
            const unsigned long next = spin + 1;
            spin = next;
        }
    }
    char go = 0;
    ASSERT_EQ(::read(ready[0], &go, 1), 1);
    TempDir dir;
    const auto r = ksweep_in(dir, "--random 20000 --k 1:40 --repeat 6 --kernel plain --json run.json");
    ::kill(loop, SIGKILL);
    ::waitpid(loop, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    ASSERT_EQ(::sched_setaffinity(0, sizeof before, &before), 0);
    ASSERT_EQ(r.status, 0) << r.err;
    const MachineState state = run_from_json(read_file(dir / "run.json")).provenance.machine;
    ASSERT_TRUE(state.others_load) << read_file(dir / "run.json").substr(0, 2000);
    EXPECT_GT(*state.others_load, min_shared_load);
    EXPECT_EQ(state.cpus_shared, true);
}

TEST(SavedRuns, NameTheMachinesState) {
    TempDir dir;
    ASSERT_EQ(ksweep_in(dir, "--random 300 --repeat 1 --k 1:3 --json run.json").status, 0);
    const std::string text = read_file(dir / "run.json");
    const SavedRun run = run_from_json(text);
    const MachineState& m = run.provenance.machine;
    EXPECT_FALSE(m.library_build_type.empty());
    ASSERT_TRUE(m.load_avg && m.load_avg_end);
    ASSERT_TRUE(m.cpus_shared.has_value());
    // The CPUs' own times, where the run lasted a tick of them at least; else the load averages.
    EXPECT_EQ(*m.cpus_shared, m.others_load ? *m.others_load > min_shared_load
                                            : std::max((*m.load_avg)[0], (*m.load_avg_end)[0]) > run.provenance.cores);
    if (std::filesystem::exists(std::filesystem::path(SOURCE_DIR) / ".git")) {
        EXPECT_EQ(m.git_commit.size(), 40u) << m.git_commit;
    }
    EXPECT_EQ(m.mhz_per_cpu.has_value(), std::filesystem::exists("/sys/devices/system/cpu/cpu0/cpufreq/scaling_cur_freq") ||
                                             std::filesystem::exists("/sys/devices/system/cpu/cpu1/cpufreq/scaling_cur_freq"));
    const std::size_t from = text.find(",\n  \"machine\"");
    ASSERT_NE(from, std::string::npos);
    const auto machine_of = [](const std::string& json) {  // The machine's member, as written.
        const std::size_t at = json.find("\"machine\"");
        return json.substr(at, json.find("\n  }", at) - at);
    };
    EXPECT_EQ(machine_of(run_json(run, {})), machine_of(text));  // Read and written again, the same bytes.
    const std::string before = text.substr(0, from) + text.substr(text.find("\n  }", from) + 4);
    EXPECT_FALSE(run_from_json(before).provenance.machine.load_avg.has_value());
}

// Two runs of machines in other states are compared all the same, with a
// sentence per difference: the frequency, the governor, work that shared
// the CPUs, the build type; runs of one state say nothing.
TEST(Compare, SaysHowTheMachinesDiffer) {
    SavedRun old = run_from_json(a_saved_run());
    MachineState& a = old.provenance.machine;
    a = MachineState{};
    a.mhz_per_cpu = 3000;
    a.governor = "performance";
    a.library_build_type = "Release";
    a.load_avg = std::array<double, 3>{0.5, 0.5, 0.5};
    a.load_avg_end = std::array<double, 3>{0.6, 0.5, 0.5};
    a.cpus_shared = false;
    ASSERT_TRUE(compare_runs(old, old, false).machine_differences.empty());
    SavedRun now = old;
    MachineState& b = now.provenance.machine;
    b.mhz_per_cpu = 2000;
    b.governor = "powersave";
    b.library_build_type = "Debug";
    b.load_avg_end = std::array<double, 3>{9.25, 3, 1};
    b.cpus_shared = true;
    const std::vector<std::string> said = compare_runs(old, now, false).machine_differences;
    const std::vector<std::string> expected{"the CPU ran at 3000 MHz and at 2000 MHz",
                                            "the frequency governors were performance and powersave",
                                            "the new run shared its CPUs with other work (a load of 9.2)",
                                            "the library was built as Release and as Debug"};
    EXPECT_EQ(said, expected);
    b.load_avg.reset();  // A run that says it shared its CPUs without its loads.
    EXPECT_EQ(compare_runs(old, now, false).machine_differences[2], "the new run shared its CPUs with other work");
    // Other work on the CPUs the run could use, not the machine's load.
    b.others_load = 1.5;
    EXPECT_EQ(compare_runs(old, now, false).machine_differences[2],
              "the new run shared its CPUs with other work (1.5 CPUs' worth of it on those the run could use)");
    // ksweep says them as warnings, beside the comparison.
    TempDir dir;
    write_file(dir / "old.json", run_json(old, {}));
    write_file(dir / "new.json", run_json(now, {}));
    const auto r = ksweep_in(dir, "--compare old.json new.json");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("ksweep: warning: the runs' machines differ: the library was built as Release and as Debug\n"),
              std::string::npos)
        << r.err;
}

}  // namespace

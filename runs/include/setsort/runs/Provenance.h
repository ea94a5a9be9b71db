#pragma once

// Where a sweep's numbers come from: the program and library, the compiler
// and its flags, the machine, the date, the call and the data, as a saved
// run keeps them beside its samples.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "setsort/analysis/Shapes.h"
#include "setsort/api.h"
#include "setsort/base/Sha256.h"
#include "setsort/values.h"

namespace setsort {

// The SHA-256 of values as one canonical form of their own: the text
// "setsort-values/1 ", the type's name and a newline, then every value's
// bytes little-endian, in order. Equal for the same values from any file
// or call.
SETSORT_API std::string values_sha256(const TypedValues& values);
SETSORT_API std::string values_sha256(std::span<const int> values);

// What a sweep sorted: a file (its name, size and SHA-256, or "-" for
// standard input, hashed as it was read), values handed over by a caller
// (their count and the SHA-256 of their bytes in the machine's order), or
// a generated shape with its parameters and seed.
struct DataSource {
    enum class Kind { file, values, generated } kind = Kind::values;
    std::string file;     // file: the name it was read by.
    std::string column;   // file of values: the column read (its name, or its number), or empty.
    std::int64_t file_bytes = 0;  // file: its size in bytes.
    std::int64_t count = 0;       // values: how many were handed over.
    std::string sha256;   // file and values.
    // The values themselves, whatever file or call they came from, when
    // known (values_sha256); empty for runs saved before it was kept.
    std::string values_sha256;
    std::string value_type;  // Their type's name when values_sha256 is set: "int32", "float64", ...
    bool sets = false;    // file: a set file (true) or plain values (false).
    Shape shape = Shape::random;  // generated:
    long long n = 0;
    ShapeParams params;
    std::uint32_t seed = 0;
    bool operator==(const DataSource&) const = default;
};

// What the CPUs a process may use have done since boot, and the process
// itself, in seconds: from /proc/stat and the process's own CPU time.
struct CpuUse {
    double busy = 0;   // Every CPU the process may use: its time not idle.
    double total = 0;  // Their time in all.
    double own = 0;    // The process's own CPU time (every thread).
    unsigned cpus = 0; // How many they are.
    bool operator==(const CpuUse&) const = default;
};

// Other work on the CPUs between start and end, in CPUs' worth: their busy
// time less the process's own, over the time each CPU ran; none without a
// CPU or time between them.
SETSORT_API std::optional<double> others_load(const CpuUse& start, const CpuUse& end);

// Past this many CPUs' worth of other work on the CPUs a run may use, they
// were shared: a quarter of one CPU busy with other work slows a sort on it
// beyond the noise a comparison tells apart (1%); less is the kernel's and
// the tools' own housekeeping.
constexpr double min_shared_load = 0.25;

// One of the CPU's caches, as the OS shows it (Google Benchmark's names).
struct CacheInfo {
    std::string type;       // "Data", "Instruction" or "Unified".
    int level = 0;
    std::int64_t size = 0;  // Bytes.
    int num_sharing = 0;    // The CPUs that share it.
    bool operator==(const CacheInfo&) const = default;
};

// The state of the machine a run was timed on, where the OS shows it (most
// virtual machines show no frequency or governor: those stay unset).
struct MachineState {
    std::optional<double> mhz_per_cpu;  // The current frequency of the first CPU the process may use.
    std::optional<double> max_mhz;      // Its largest.
    std::string governor;               // "performance", "powersave", ...; empty where there is none.
    std::vector<CacheInfo> caches;
    std::optional<std::array<double, 3>> load_avg;      // The load averages (1, 5, 15 min) at the start,
    std::optional<std::array<double, 3>> load_avg_end;  // and at the end.
    // Other work on the CPUs the process may use, over the run, in CPUs'
    // worth: their busy time less the process's own, over the run's time
    // (others_load); the machine's load elsewhere does not count.
    std::optional<double> others_load;
    // Whether other work shared the CPUs the process may use: others_load
    // above min_shared_load (runs saved before it: a load average above
    // their number).
    std::optional<bool> cpus_shared;
    // What the CPUs the process may use had done at the start (not saved).
    std::optional<CpuUse> started_use;
    std::string library_build_type;  // "Release", ...: what the library was built as.
    std::string git_commit;          // The commit it was built from; empty when not built from a checkout.
};

// Everything a saved run says of where it was made.
struct Provenance {
    std::string program;        // "ksweep" or "setsort (Python)".
    std::string version;        // Of the program and the library.
    std::string compiler;       // "GNU 12.2.0".
    std::string flags;          // The flags the library was compiled with.
    std::string cpu;            // The CPU's model name.
    std::vector<std::string> instruction_sets;  // Those the kernels use that the CPU has: "avx2", "avx512".
    std::vector<std::string> kernels;           // The kernels timed.
    unsigned cores = 0;         // The hardware threads the process may use.
    int threads = 1;            // Threads per sort.
    std::string os;             // "Linux 6.1.0 x86_64".
    std::string host;           // The machine's name.
    std::string date;           // UTC, ISO 8601: "2026-12-17T18:40:00Z".
    std::vector<std::string> command;  // The full command line, or the call.
    std::uint32_t seed = 1;     // Of the shuffles, resamples and trials' orders.
    DataSource data;
    MachineState machine;       // Runs saved before it was kept have none of it set.
};

// Values handed over by a caller, as a saved run names them: their count,
// the SHA-256 of their bytes in the machine's order, and their own digest
// (values_sha256).
SETSORT_API DataSource values_source(std::span<const int> values);
SETSORT_API DataSource values_source(const TypedValues& values);

// What the caller of a run knows of it that the machine does not.
struct RunOrigin {
    std::string program;               // "ksweep" or "setsort (Python)".
    std::vector<std::string> command;  // The full command line, or the call.
    std::vector<std::string> kernels;  // The kernels timed.
    int threads = 1;                   // Threads per sort.
    std::uint32_t seed = 1;            // Of the shuffles, resamples and trials' orders.
    DataSource data;
    // When the run was timed: the machine's state at its start (machine_state()).
    std::optional<MachineState> started;
};

// The provenance of a run of origin made on this machine and build:
// this_machine() with origin's fields, and, when it was timed, the
// machine's state at its start ended now (end_machine_state). The one way
// ksweep and the Python package name where a run was made.
SETSORT_API Provenance provenance_of(RunOrigin origin);

// The provenance that this machine and build give now: compiler, flags,
// CPU, instruction sets, cores, operating system, host, date and the
// machine's state (its load now as the start's); the caller fills in the
// program, the command, the kernels, the seed, the threads and the data,
// and, when the run was timed, the state at its start and end.
SETSORT_API Provenance this_machine();

// The machine's state now, its load as the start's.
SETSORT_API MachineState machine_state();

// Ends start, a state taken before a run: the load now as the end's, the
// other work on the CPUs the process may use over the run, and whether it
// shared them; without per-CPU times, a load average above the `cores`
// CPUs the process may use.
SETSORT_API void end_machine_state(MachineState& start, unsigned cores);

}  // namespace setsort

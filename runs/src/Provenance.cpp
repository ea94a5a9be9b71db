// What a machine and a build say of themselves, and the digest of values
// as a saved run names them.
#include "setsort/runs/Provenance.h"

#include <sched.h>
#include <sys/utsname.h>

#include <bit>
#include <ctime>
#include <fstream>
#include <span>
#include <thread>
#include <variant>

#include "setsort/hybrid_sort.h"

namespace setsort {

namespace {

// The model name of /proc/cpuinfo's first processor, or "unknown".
std::string cpu_model() {
    std::ifstream info("/proc/cpuinfo");
    for (std::string line; std::getline(info, line);) {
        // A search that may only match at position 0 is a prefix test, so a line that merely
        // contains the words further on is passed over.
        if (line.rfind("model name", 0) != 0) continue;
        const std::size_t colon = line.find(':');
        if (colon != std::string::npos) return line.substr(line.find_first_not_of(' ', colon + 1));
    }
    return "unknown";
}

// The compiler that built this library, by name and version.
std::string compiler_name() {
#if defined(__clang__)
    // Clang defines __GNUC__ as well, so it has to be tested first or it would be named as GNU.
    return std::string("Clang ") + __clang_version__;
#elif defined(__GNUC__)
    return std::string("GNU ") + __VERSION__;
#else
    return "unknown";
#endif
}

}  // namespace

Provenance this_machine() {
    Provenance p;
    p.machine = machine_state();
    p.version = SETSORT_VERSION;
    p.compiler = compiler_name();
#ifdef SETSORT_CXX_FLAGS
    p.flags = SETSORT_CXX_FLAGS;
#endif
    p.cpu = cpu_model();
    for (const Kernel kernel : {Kernel::avx512, Kernel::avx2}) {
        if (kernel_supported(kernel)) p.instruction_sets.emplace_back(kernel_name(kernel));
    }
    cpu_set_t cpus;
    // Counts the CPUs the process is allowed, not those installed: pinned to 4 of 16 it gives 4.
    // end_machine_state later holds the load average against this number when the CPU counters
    // give no answer.
    p.cores = ::sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? static_cast<unsigned>(CPU_COUNT(&cpus))
                                                               : std::thread::hardware_concurrency();
    struct utsname name {};
    if (::uname(&name) == 0) {
        p.os = std::string(name.sysname) + " " + name.release + " " + name.machine;
        p.host = name.nodename;
    }
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    char date[32];
    // The Z is literal text, true only because the time was broken down by gmtime_r. For a
    // four-digit year the result is 20 characters, well within the buffer.
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%SZ", &utc);
    p.date = date;
    return p;
}

namespace {

// Adds values of T to hash, each value's bytes little-endian.
template <class T>
void add_little_endian(Sha256& hash, std::span<const T> values) {
    using Bits = std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>;
    // The size is a multiple of both 4 and 8, so values fill it exactly: 1024 of four bytes or 512
    // of eight, then it is flushed and the next value has room.
    unsigned char buffer[4096];
    std::size_t used = 0;
    for (const T value : values) {
        // Works on the bit pattern, so 0.0 and -0.0 hash differently. Shifting takes the low byte
        // first whatever the host's byte order: the int 258 gives 02 01 00 00.
        const Bits bits = std::bit_cast<Bits>(value);
        for (std::size_t b = 0; b < sizeof(T); ++b) buffer[used++] = static_cast<unsigned char>(bits >> (8 * b));
        if (used + sizeof(T) > sizeof buffer) {
            hash.update(buffer, used);
            used = 0;
        }
    }
    hash.update(buffer, used);
}

template <class T>
std::string typed_sha256(std::span<const T> values, ValueType type) {
    Sha256 hash;
    // The type's name goes in ahead of the values, so equal bytes read as two types get two
    // digests; refuse_contradicting_data relies on this.
    const std::string head = std::string("setsort-values/1 ") + value_type_name(type) + "\n";
    hash.update(head.data(), head.size());
    add_little_endian(hash, values);
    return hash.hex();
}

}  // namespace

std::string values_sha256(const TypedValues& values) {
    return std::visit(
        [&](const auto& v) {
            using T = typename std::decay_t<decltype(v)>::value_type;
            return typed_sha256(std::span<const T>(v), type_of(values));
        },
        values);
}

std::string values_sha256(std::span<const int> values) { return typed_sha256(values, ValueType::int32); }

DataSource values_source(std::span<const int> values) {
    DataSource d;
    d.kind = DataSource::Kind::values;
    d.count = static_cast<std::int64_t>(values.size());
    // This digest covers the bare bytes as they lie in memory, with no type in front, so it
    // differs from values_sha256. data_difference falls back on it, with the count, when either
    // run lacks the typed digest.
    d.sha256 = sha256_hex(std::string_view(reinterpret_cast<const char*>(values.data()), values.size_bytes()));
    d.values_sha256 = values_sha256(values);
    d.value_type = value_type_name(ValueType::int32);
    return d;
}

DataSource values_source(const TypedValues& values) {
    DataSource d;
    d.kind = DataSource::Kind::values;
    std::visit(
        [&](const auto& v) {
            d.count = static_cast<std::int64_t>(v.size());
            d.sha256 = sha256_hex(std::string_view(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(v[0])));
        },
        values);
    d.values_sha256 = values_sha256(values);
    d.value_type = value_type_name(type_of(values));
    return d;
}

Provenance provenance_of(RunOrigin origin) {
    Provenance p = this_machine();
    p.program = std::move(origin.program);
    p.command = std::move(origin.command);
    p.kernels = std::move(origin.kernels);
    p.threads = origin.threads;
    p.seed = origin.seed;
    p.data = std::move(origin.data);
    if (origin.started) {
        // The state this_machine has just read gives way to the one taken at the run's start,
        // which end_machine_state completes with the load since then. Without a start, the state
        // stays as read here, with no end load.
        p.machine = *origin.started;
        end_machine_state(p.machine, p.cores);
    }
    return p;
}

}  // namespace setsort

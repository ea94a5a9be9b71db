// SHA-256 and what a machine and a build say of themselves.
#include "setsort/analysis/Provenance.h"

#include <variant>
#include <span>
#include <bit>
#include <sched.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <thread>

#include "setsort/hybrid_sort.h"

namespace setsort {

namespace {

// Sha256::block adds one of these in each of its 64 rounds, picked by the round's index, so their
// order counts as much as their digits. A change to either changes every digest, and digests in
// runs already saved would no longer match.
constexpr std::array<std::uint32_t, 64> round_constants = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5, 0xd807aa98,
    0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786,
    0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8,
    0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13,
    0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819,
    0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a,
    0x5b9cca4f, 0x682e6ff3, 0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7,
    0xc67178f2};

// n must lie from 1 to 31: at 0 the left shift would be by 32, which is undefined for a 32-bit
// value. The callers here pass 2 to 25.
constexpr std::uint32_t rotate_right(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

}  // namespace

// The starting hash value that SHA-256 prescribes; block then folds each 64 bytes of input into
// it.
Sha256::Sha256()
    : state_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19} {}

// Folds the 64 bytes at p into state_. The caller must have all 64 ready: update calls this only
// with a full pending_.
void Sha256::block(const unsigned char* p) {
    std::array<std::uint32_t, 64> w{};
    for (std::size_t i = 0; i < 16; ++i) {
        // The words are big-endian whatever the machine is: bytes 61 62 63 80 become 0x61626380.
        // Each byte is widened to unsigned before its shift, since a byte of 0x80 or more shifted
        // by 24 would overflow an int.
        w[i] = std::uint32_t{p[4 * i]} << 24 | std::uint32_t{p[4 * i + 1]} << 16 | std::uint32_t{p[4 * i + 2]} << 8 |
               std::uint32_t{p[4 * i + 3]};
    }
    for (std::size_t i = 16; i < 64; ++i) {
        const std::uint32_t s0 = rotate_right(w[i - 15], 7) ^ rotate_right(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const std::uint32_t s1 = rotate_right(w[i - 2], 17) ^ rotate_right(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::array<std::uint32_t, 8> v = state_;
    for (std::size_t i = 0; i < 64; ++i) {
        const std::uint32_t s1 = rotate_right(v[4], 6) ^ rotate_right(v[4], 11) ^ rotate_right(v[4], 25);
        const std::uint32_t choose = (v[4] & v[5]) ^ (~v[4] & v[6]);
        const std::uint32_t t1 = v[7] + s1 + choose + round_constants[i] + w[i];
        const std::uint32_t s0 = rotate_right(v[0], 2) ^ rotate_right(v[0], 13) ^ rotate_right(v[0], 22);
        const std::uint32_t majority = (v[0] & v[1]) ^ (v[0] & v[2]) ^ (v[1] & v[2]);
        const std::uint32_t t2 = s0 + majority;
        // The whole right side is built from the old v before the assignment, so the eight words
        // move down one place together, with new values entering at 0 and 4.
        v = {t1 + t2, v[0], v[1], v[2], v[3] + t1, v[4], v[5], v[6]};
    }
    // Adding to the old state, rather than replacing it, chains this block to the ones before it.
    for (std::size_t i = 0; i < 8; ++i) state_[i] += v[i];
}

// Takes input in pieces of any size; where the pieces are cut does not change the digest. Between
// calls pending_ is never full, so take is at least 1 and the loop ends. A size of 0 reads nothing
// from data.
void Sha256::update(const void* data, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    bytes_ += size;
    while (size > 0) {
        const std::size_t take = std::min(size, pending_.size() - pending_size_);
        std::memcpy(pending_.data() + pending_size_, p, take);
        pending_size_ += take;
        p += take;
        size -= take;
        if (pending_size_ == pending_.size()) {
            block(pending_.data());
            pending_size_ = 0;
        }
    }
}

// Pads the message and ends the hash. Call it once, after the last update: the padding goes
// through update into the same state, so a second call would hash the padding too.
std::string Sha256::hex() {
    // Taken before the padding, because update adds the padding bytes to bytes_ as well.
    const std::uint64_t bits = bytes_ * 8;
    const unsigned char one = 0x80;
    // For the 3 bytes "abc", the 0x80 and 52 zeros bring the block to 56 bytes. With 60 bytes
    // pending there is no room for the length: the 0x80 and 3 zeros finish that block, and 56 more
    // zeros start another.
    update(&one, 1);
    const unsigned char zero = 0;
    while (pending_size_ != 56) update(&zero, 1);
    unsigned char length[8];
    // The length in bits, highest byte first. These 8 bytes fill the block from 56 to 64, which
    // makes update run the last block before state_ is read.
    for (int i = 0; i < 8; ++i) length[i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
    update(length, 8);
    std::string out;
    char digits[9];
    for (const std::uint32_t word : state_) {
        std::snprintf(digits, sizeof digits, "%08x", word);
        out += digits;
    }
    return out;
}

std::string sha256_hex(std::string_view bytes) {
    Sha256 hash;
    hash.update(bytes.data(), bytes.size());
    return hash.hex();
}

namespace {

// The model name of /proc/cpuinfo's first processor, or "unknown".
std::string cpu_model() {
    std::ifstream info("/proc/cpuinfo");
    for (std::string line; std::getline(info, line);) {
        // rfind from position 0 can match only at the start of the line, so it tests a prefix
        // without searching the rest.
        if (line.rfind("model name", 0) != 0) continue;
        const std::size_t colon = line.find(':');
        if (colon != std::string::npos) return line.substr(line.find_first_not_of(' ', colon + 1));
    }
    return "unknown";
}

// The first line of the file at path, or "" when it cannot be read.
std::string first_line(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

// The number that the first line of path begins with, or nullopt.
std::optional<double> number_in(const std::string& path) {
    const std::string line = first_line(path);
    char* end = nullptr;
    const double v = std::strtod(line.c_str(), &end);
    // strtod leaves end at the start when it finds no number, which covers a file that cannot be
    // read as well, since its first line is then empty.
    if (end == line.c_str()) return std::nullopt;
    return v;
}

// The first CPU the process may use (0 when the OS does not say).
int first_cpu() {
    cpu_set_t cpus;
    if (::sched_getaffinity(0, sizeof cpus, &cpus) != 0) return 0;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &cpus)) return cpu;
    }
    return 0;
}

// A cache's size as the OS writes it ("32K", "1024K", "32M") in bytes.
std::int64_t cache_bytes(const std::string& text) {
    char* end = nullptr;
    // "32K" gives v = 32 with end at the K, so 32768. An empty text gives 0, with end at the
    // terminating null.
    const long long v = std::strtoll(text.c_str(), &end, 10);
    const char unit = end != nullptr ? *end : '\0';
    return v * (unit == 'K' ? 1024 : unit == 'M' ? 1024 * 1024 : 1);
}

// The CPUs a list such as "0-3,8" names.
int cpus_in(const std::string& list) {
    int count = 0;
    std::size_t at = 0;
    while (at < list.size()) {
        // The last piece has no comma after it; the npos is cut to the list's size, and at then
        // passes the end and stops the loop. "0-3,8" counts 3 - 0 + 1 = 4 and then 1, so 5; an
        // empty list counts 0.
        const std::size_t comma = std::min(list.find(',', at), list.size());
        const std::string piece = list.substr(at, comma - at);
        const std::size_t dash = piece.find('-');
        count += dash == std::string::npos ? 1 : std::atoi(piece.c_str() + dash + 1) - std::atoi(piece.c_str()) + 1;
        at = comma + 1;
    }
    return count;
}

// The caches of cpu, as /sys shows them.
std::vector<CacheInfo> caches_of(int cpu) {
    std::vector<CacheInfo> caches;
    const std::string base = "/sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/cache/index";
    for (int index = 0; index < 16; ++index) {
        const std::string dir = base + std::to_string(index) + "/";
        const std::string type = first_line(dir + "type");
        // The indexes run without gaps from 0, so the first without a type ends the list.
        if (type.empty()) break;
        caches.push_back({type, std::atoi(first_line(dir + "level").c_str()), cache_bytes(first_line(dir + "size")),
                          cpus_in(first_line(dir + "shared_cpu_list"))});
    }
    return caches;
}

// The load averages now, or nullopt where the OS does not show them.
std::optional<std::array<double, 3>> load_averages() {
    std::ifstream file("/proc/loadavg");
    std::array<double, 3> load{};
    // All three numbers must be read; a partly filled array is never returned.
    if (!(file >> load[0] >> load[1] >> load[2])) return std::nullopt;
    return load;
}

// The compiler that built this library, by name and version.
std::string compiler_name() {
#if defined(__clang__)
    // Clang defines __GNUC__ too, so it has to be tested for first.
    return std::string("Clang ") + __clang_version__;
#elif defined(__GNUC__)
    return std::string("GNU ") + __VERSION__;
#else
    return "unknown";
#endif
}

}  // namespace

// Reads the state before the timed work: frequencies, governor and caches are those of the first
// CPU the process may use, standing for the rest. What cannot be read stays unset or empty.
// load_avg is the load at the start; end_machine_state adds the load at the end.
MachineState machine_state() {
    MachineState m;
    const int cpu = first_cpu();
    const std::string freq = "/sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/cpufreq/";
    // The kernel gives kHz: 3400000 becomes 3400 MHz.
    if (const auto khz = number_in(freq + "scaling_cur_freq")) m.mhz_per_cpu = *khz / 1000;
    if (const auto khz = number_in(freq + "cpuinfo_max_freq")) m.max_mhz = *khz / 1000;
    m.governor = first_line(freq + "scaling_governor");
    m.caches = caches_of(cpu);
    m.load_avg = load_averages();
#ifdef SETSORT_BUILD_TYPE
    m.library_build_type = SETSORT_BUILD_TYPE;
#endif
#ifdef SETSORT_GIT_COMMIT
    m.git_commit = SETSORT_GIT_COMMIT;
#endif
    return m;
}

// Call it when the work is done, on the state that machine_state gave at its start. The larger of
// the two one-minute loads is held against cores: with 8 cores, loads of 3.2 and 9.1 mean shared
// CPUs, while exactly 8 does not. Without both loads cpus_shared is left as it was.
void end_machine_state(MachineState& start, unsigned cores) {
    start.load_avg_end = load_averages();
    if (!start.load_avg || !start.load_avg_end) return;
    start.cpus_shared = std::max((*start.load_avg)[0], (*start.load_avg_end)[0]) > static_cast<double>(cores);
}

// Fills in what the machine and the build can tell. The program, kernels, threads, command, seed
// and data are the caller's to set.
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
    // Counts the CPUs this process may run on, which can be fewer than the machine has, for
    // instance under taskset.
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
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%SZ", &utc);
    p.date = date;
    return p;
}

namespace {

// Adds values of T to hash, each value's bytes little-endian.
template <class T>
void add_little_endian(Sha256& hash, std::span<const T> values) {
    using Bits = std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>;
    unsigned char buffer[4096];
    std::size_t used = 0;
    for (const T value : values) {
        // bit_cast compiles only when T is as wide as Bits, so T must have 4 or 8 bytes. It keeps
        // the exact bits, so 0.0 and -0.0 hash differently.
        const Bits bits = std::bit_cast<Bits>(value);
        for (std::size_t b = 0; b < sizeof(T); ++b) buffer[used++] = static_cast<unsigned char>(bits >> (8 * b));
        // Flushes when another value would not fit: after 1024 values of 4 bytes, used is 4096.
        // There is then always room for the next value in the loop above.
        if (used + sizeof(T) > sizeof buffer) {
            hash.update(buffer, used);
            used = 0;
        }
    }
    hash.update(buffer, used);
}

// The header line puts the type's name into the hash, so values of two types that happen to have
// the same bytes get different digests. Changing its text would cut new digests off from the saved
// ones.
template <class T>
std::string typed_sha256(std::span<const T> values, ValueType type) {
    Sha256 hash;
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

// Shares the header and byte order of the overload above, so that same_data can match digests from
// either.
std::string values_sha256(std::span<const int> values) { return typed_sha256(values, ValueType::int32); }

}  // namespace setsort

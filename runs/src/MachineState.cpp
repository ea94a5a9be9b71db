// The state of the machine a run is timed on, as Linux shows it in /proc
// and /sys: the first usable CPU's frequency and governor, its caches, and
// the load averages at the run's start and end.
#include <sched.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "setsort/runs/Provenance.h"

namespace setsort {

namespace {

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
    const long long v = std::strtoll(text.c_str(), &end, 10);
    const char unit = end != nullptr ? *end : '\0';
    return v * (unit == 'K' ? 1024 : unit == 'M' ? 1024 * 1024 : 1);
}

// The CPUs a list such as "0-3,8" names.
int cpus_in(const std::string& list) {
    int count = 0;
    std::size_t at = 0;
    while (at < list.size()) {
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
        if (type.empty()) break;
        caches.push_back({type, std::atoi(first_line(dir + "level").c_str()),
                          cache_bytes(first_line(dir + "size")),
                          cpus_in(first_line(dir + "shared_cpu_list"))});
    }
    return caches;
}

// The load averages now, or nullopt where the OS does not show them.
std::optional<std::array<double, 3>> load_averages() {
    std::ifstream file("/proc/loadavg");
    std::array<double, 3> load{};
    if (!(file >> load[0] >> load[1] >> load[2])) return std::nullopt;
    return load;
}

}  // namespace

MachineState machine_state() {
    MachineState m;
    const int cpu = first_cpu();
    const std::string freq = "/sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/cpufreq/";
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

void end_machine_state(MachineState& start, unsigned cores) {
    start.load_avg_end = load_averages();
    if (!start.load_avg || !start.load_avg_end) return;
    start.cpus_shared = std::max((*start.load_avg)[0], (*start.load_avg_end)[0]) > static_cast<double>(cores);
}

}  // namespace setsort

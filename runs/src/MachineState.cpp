// The state of the machine a run is timed on, as Linux shows it in /proc
// and /sys: the first usable CPU's frequency and governor, its caches, and
// the load averages at the run's start and end.
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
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

// What the CPUs this process may use have done, and the process itself,
// or nothing where /proc/stat cannot be read.
std::optional<CpuUse> cpu_use_now() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return std::nullopt;
    std::ifstream stat("/proc/stat");
    const double tick = static_cast<double>(::sysconf(_SC_CLK_TCK));
    if (!stat || !(tick > 0)) return std::nullopt;
    CpuUse use;
    std::string line;
    while (std::getline(stat, line)) {
        int cpu = -1;
        unsigned long long f[8] = {};  // user nice system idle iowait irq softirq steal
        if (std::sscanf(line.c_str(), "cpu%d %llu %llu %llu %llu %llu %llu %llu %llu", &cpu, &f[0], &f[1], &f[2], &f[3],
                        &f[4], &f[5], &f[6], &f[7]) < 5 ||
            cpu < 0 || cpu >= CPU_SETSIZE || !CPU_ISSET(cpu, &allowed)) {
            continue;
        }
        double all = 0;
        for (const unsigned long long v : f) all += static_cast<double>(v);
        use.total += all / tick;
        use.busy += (all - static_cast<double>(f[3] + f[4])) / tick;
        ++use.cpus;
    }
    rusage self{};
    if (use.cpus == 0 || ::getrusage(RUSAGE_SELF, &self) != 0) return std::nullopt;
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    use.own = seconds(self.ru_utime) + seconds(self.ru_stime);
    return use;
}

}  // namespace

std::optional<double> others_load(const CpuUse& start, const CpuUse& end) {
    if (end.cpus == 0 || end.cpus != start.cpus) return std::nullopt;
    const double per_cpu = (end.total - start.total) / end.cpus;  // The run's time, as each CPU ran it.
    if (!(per_cpu > 0)) return std::nullopt;
    return std::max(0.0, ((end.busy - start.busy) - (end.own - start.own)) / per_cpu);
}

MachineState machine_state() {
    MachineState m;
    const int cpu = first_cpu();
    const std::string freq = "/sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/cpufreq/";
    if (const auto khz = number_in(freq + "scaling_cur_freq")) m.mhz_per_cpu = *khz / 1000;
    if (const auto khz = number_in(freq + "cpuinfo_max_freq")) m.max_mhz = *khz / 1000;
    m.governor = first_line(freq + "scaling_governor");
    m.caches = caches_of(cpu);
    m.load_avg = load_averages();
    m.started_use = cpu_use_now();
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
    const std::optional<CpuUse> now = cpu_use_now();
    if (start.started_use && now) start.others_load = others_load(*start.started_use, *now);
    if (start.others_load) {
        start.cpus_shared = *start.others_load > min_shared_load;
    } else if (start.load_avg && start.load_avg_end) {
        start.cpus_shared = std::max((*start.load_avg)[0], (*start.load_avg_end)[0]) > static_cast<double>(cores);
    }
}

}  // namespace setsort

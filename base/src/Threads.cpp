/*
 * Counts cores and usable CPUs, never below one, and caps a policy's threads by cores, not
 * affinity.
 */
#include "setsort/base/Threads.h"

#include <algorithm>

#include <sched.h>

namespace setsort {

int machine_cores() {
    // Asked once: finding it out reads a file each time.
    static const int cores = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    return cores;
}

int available_cpus() {
    cpu_set_t cpus;
    // Fails where the kernel's CPU mask is larger than cpu_set_t.
    if (::sched_getaffinity(0, sizeof cpus, &cpus) != 0) return machine_cores();
    return std::max(1, CPU_COUNT(&cpus));
}

int threads_to_use(const ThreadPolicy& policy) {
    const int cores = policy.cores > 0 ? policy.cores : machine_cores();
    // Negative means every core too; 8 asked on 4 cores gives 4.
    return policy.threads > 0 ? std::min(policy.threads, cores) : cores;
}

}  // namespace setsort

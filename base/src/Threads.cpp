#include "setsort/base/Threads.h"

#include <algorithm>

namespace setsort {

int machine_cores() {
    // Asked once: finding it out reads a file each time.
    static const int cores = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    return cores;
}

int threads_to_use(const ThreadPolicy& policy) {
    const int cores = policy.cores > 0 ? policy.cores : machine_cores();
    return policy.threads > 0 ? std::min(policy.threads, cores) : cores;
}

}  // namespace setsort

#pragma once

// How the project may use threads (ThreadPolicy, with its seams for the
// tests), the cores and CPUs there are, and starting a thread safely.
#include <functional>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include "setsort/api.h"

namespace setsort {

// How a piece of the project may use threads: the sort's parts, the thread
// that backs fresh memory ahead of the parser, and the helper that formats
// half of a large record. The defaults are what the programs use; tests set
// the seams.
struct ThreadPolicy {
    // Threads asked for; 0 for every core.
    int threads = 1;
    // The cores to assume instead of the machine's; 0 for the machine's. A
    // test seam that runs the threaded paths on a one-core machine.
    int cores = 0;
    // Called before each thread is started, when set, on the thread that
    // starts it (which may be one the sort started: it must be safe to call
    // at once from several); a std::system_error or std::bad_alloc it
    // throws makes that start fail, as the system's refusal would (a test
    // seam).
    std::function<void()> before_start;
};

// The cores of the machine, at least 1.
int machine_cores();

// The CPUs this process may run on (its affinity: one under taskset -c 1),
// at least 1.
SETSORT_API int available_cpus();

// The threads a policy runs on: the threads asked for, at most the cores
// (its own, or the machine's), and every core for 0.
int threads_to_use(const ThreadPolicy& policy);

// Starts body on a new thread into thread; false, with thread left as it
// was, when the thread cannot be started (the system refuses one, there is no
// memory for it, or the policy's before_start says so). Whoever calls it then
// does the thread's work itself, or goes without.
template <class Body>
bool try_start_thread(const ThreadPolicy& policy, std::jthread& thread, Body&& body) {
    try {
        if (policy.before_start) policy.before_start();
        thread = std::jthread(std::forward<Body>(body));
        return true;
    } catch (const std::system_error&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace setsort

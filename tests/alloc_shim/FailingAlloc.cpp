// An allocation shim for the tests, loaded into a built program with
// LD_PRELOAD: it counts the heap allocations (malloc, calloc, realloc and the
// aligned ones, which operator new and every library reach) that the program
// makes from the start of its main to its end, on any thread, and makes one
// of them fail as the allocator does when memory runs out (a null result,
// errno ENOMEM).
//   SETSORT_FAIL_ALLOCATION=N    fail the Nth allocation (1 is the first); unset or 0, none
//   SETSORT_ALLOCATIONS_FILE=P   write the number of allocations counted to P when main returns
// Allocations before main (the libraries' own start) are not counted: no
// program can answer for them. It takes no memory of its own.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
}

namespace {

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
long fail_at = 0;  // Set before counting starts, read only after.

// Counts one allocation; false for the one to fail.
bool may_allocate() {
    if (!counting.load(std::memory_order_relaxed)) return true;
    if (allocations.fetch_add(1, std::memory_order_relaxed) + 1 != fail_at) return true;
    errno = ENOMEM;
    return false;
}

using Main = int (*)(int, char**, char**);
Main program_main = nullptr;

void write_count(const char* path) {
    char text[32];
    const int n = std::snprintf(text, sizeof text, "%ld\n", allocations.load());
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    if (::write(fd, text, static_cast<std::size_t>(n)) != n) ::unlink(path);
    ::close(fd);
}

int counted_main(int argc, char** argv, char** env) {
    const char* at = std::getenv("SETSORT_FAIL_ALLOCATION");
    fail_at = at != nullptr ? std::atol(at) : 0;
    counting.store(true);
    const int status = program_main(argc, argv, env);
    counting.store(false);
    if (const char* path = std::getenv("SETSORT_ALLOCATIONS_FILE")) write_count(path);
    return status;
}

}  // namespace

extern "C" {

void* malloc(std::size_t size) { return may_allocate() ? __libc_malloc(size) : nullptr; }
void* calloc(std::size_t count, std::size_t size) { return may_allocate() ? __libc_calloc(count, size) : nullptr; }
void* realloc(void* p, std::size_t size) { return may_allocate() ? __libc_realloc(p, size) : nullptr; }
void* memalign(std::size_t alignment, std::size_t size) {
    return may_allocate() ? __libc_memalign(alignment, size) : nullptr;
}
void* aligned_alloc(std::size_t alignment, std::size_t size) { return memalign(alignment, size); }
int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    if (!may_allocate()) return ENOMEM;
    void* p = __libc_memalign(alignment, size);
    if (p == nullptr) return ENOMEM;
    *out = p;
    return 0;
}

// The C library's start, which calls the program's main: counting starts
// with main.
int __libc_start_main(Main main, int argc, char** argv, void (*init)(), void (*fini)(), void (*rtld_fini)(),
                      void* stack_end) {
    using Start = int (*)(Main, int, char**, void (*)(), void (*)(), void (*)(), void*);
    const auto start = reinterpret_cast<Start>(::dlsym(RTLD_NEXT, "__libc_start_main"));
    program_main = main;
    return start(counted_main, argc, argv, init, fini, rtld_fini, stack_end);
}

}  // extern "C"

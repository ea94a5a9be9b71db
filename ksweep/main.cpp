#include <unistd.h>

#include <csignal>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "ksweep/KSweep.h"
#include "setsort/cli/CommandLine.h"

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    // A closed pipe on standard output, and a write past a file size limit
    // (ulimit -f), are failed writes, reported as such, not a silent death.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    try {
        const std::vector<std::string> args(argv + 1, argv + argc);
        return setsort::run_ksweep(args, std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1);
    } catch (const std::bad_alloc&) {
        std::cerr << "ksweep: out of memory\n";
        return setsort::command_line::exit_failed;
    }
}

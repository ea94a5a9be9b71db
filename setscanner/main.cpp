#include <csignal>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "setscanner/Scanner.h"
#include "setsort/cli/CommandLine.h"

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    // A closed pipe on standard output, and a write past a file size limit
    // (ulimit -f), are failed writes, reported as such, not a silent death.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    try {
        return setsort::run_setscanner(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
    } catch (const std::bad_alloc&) {
        std::cout << std::flush;
        std::cerr << "setscanner: out of memory\n";
        return setsort::command_line::exit_failed;
    }
}

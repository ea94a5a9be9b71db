#include <csignal>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "setsort/cli/CommandLine.h"
#include "setsorter/Sorter.h"

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    // A closed pipe on standard output, and a write past a file size limit
    // (ulimit -f), are failed writes, reported as such, not a silent death.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    try {
        return setsort::setsorter_command(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
    } catch (const std::bad_alloc&) {
        std::cerr << "setsorter: out of memory\n";
        return setsort::command_line::exit_failed;
    }
}

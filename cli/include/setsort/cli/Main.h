#pragma once

// What every program's main does around its command: signals, the
// standard streams set up, and running out of memory said in one line.
#include <unistd.h>

#include <csignal>
#include <iostream>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "setsort/cli/CommandLine.h"

namespace setsort::command_line {

// A program's command: its arguments (without the program name) and the
// console's two streams; returns the exit status.
using Command = int (*)(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// Says "NAME: out of memory" on standard error without taking memory: the
// standard streams are flushed and the line goes out with one write, so
// that it comes even when the streams themselves could not be set up.
inline void say_out_of_memory(std::string_view name) noexcept {
    std::cout.flush();
    std::cerr.flush();
    char line[128];
    std::size_t n = name.copy(line, sizeof line - 32);
    for (const char c : std::string_view(": out of memory\n")) line[n++] = c;
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line, n);
}

// What every program's main does: a closed pipe on standard output and a
// write past a file size limit (ulimit -f) become failed writes, reported as
// such, instead of a silent death; the streams leave C's stdio; command
// runs; and running out of memory anywhere, the setting up of the streams
// included, ends the run with "NAME: out of memory" and exit_failed.
inline int run_main(std::string_view name, int argc, char** argv, Command command) noexcept {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    try {
        std::ios::sync_with_stdio(false);
        return command(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
    } catch (const std::bad_alloc&) {
        say_out_of_memory(name);
        return exit_failed;
    }
}

}  // namespace setsort::command_line

/*
 * Hands the process arguments to run_main, with run_ksweep as callback.
 */
#include <unistd.h>

#include "ksweep/KSweep.h"
#include "setsort/cli/Main.h"

int main(int argc, char** argv) {
    return setsort::command_line::run_main(
        "ksweep", argc, argv, [](const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
            // False when stderr is redirected to a file or pipe.
            return setsort::run_ksweep(args, out, err, ::isatty(STDERR_FILENO) == 1);
        });
}

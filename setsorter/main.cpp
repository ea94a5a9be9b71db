/*
 * Runs setsorter_command through the shared run_main and returns its status.
 */
#include "setsort/cli/Main.h"
#include "setsorter/Sorter.h"

int main(int argc, char** argv) {
    return setsort::command_line::run_main("setsorter", argc, argv, setsort::setsorter_command);
}

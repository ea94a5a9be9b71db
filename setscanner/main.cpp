/*
 * Passes run_setscanner to run_main, whose result becomes the process exit status.
 */
#include "setscanner/Scanner.h"
#include "setsort/cli/Main.h"

int main(int argc, char** argv) {
    return setsort::command_line::run_main("setscanner", argc, argv, setsort::run_setscanner);
}

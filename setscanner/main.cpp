#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "Scanner.h"

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    try {
        return setsort::run_setscanner(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
    } catch (const std::bad_alloc&) {
        std::cout << std::flush;
        std::cerr << "setscanner: out of memory\n";
        return setsort::scanner_failed;
    }
}

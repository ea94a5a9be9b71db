#include <iostream>

#include "Scanner.h"

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    return run_setscanner(argc, argv, std::cout, std::cerr);
}

#include <iostream>
#include <string>
#include <vector>

#include "Scanner.h"

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    return run_setscanner(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}

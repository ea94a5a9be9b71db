#include <iostream>
#include <string>
#include <vector>

#include "Sorter.h"

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    return setsorter_command(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}

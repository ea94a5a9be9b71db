#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "Sorter.h"

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    try {
        return setsort::setsorter_command(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
    } catch (const std::bad_alloc&) {
        std::cerr << "setsorter: out of memory\n";
        return setsort::sorter_failed;
    }
}

#include <iostream>

#include "Sorter.h"

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    return setsorter_command(argc, argv, std::cout, std::cerr);
}

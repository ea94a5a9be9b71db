#include <iostream>

#include "Sorter.h"

int main() {
    std::ios::sync_with_stdio(false);
    return run_setsorter(SorterFiles{}, std::cout, std::cerr);
}

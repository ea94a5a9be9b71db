// A comparator where k goes: refused in a sentence.
#include <setsort/hybrid_sort.h>

#include <functional>

void sort_ints(std::vector<int>& values) { (void)setsort::hybrid_sort(values, std::ranges::greater{}); }

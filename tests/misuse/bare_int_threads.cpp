// Threads given as a bare third integer: refused in a sentence.
#include <setsort/hybrid_sort.h>

void sort_ints(std::vector<int>& values) { (void)setsort::hybrid_sort(values, 3, 2); }

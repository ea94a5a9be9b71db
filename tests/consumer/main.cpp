// Sorts the example's first set through the installed library and checks
// the values and both counts; exit status 0 when they are right.
#include <cstdio>
#include <vector>

#include <setsort/hybrid_sort.h>

int main() {
    std::vector<int> values{5, 2, 9, 1};
    const setsort::SortCounts counts = setsort::hybrid_sort(values, 3);
    const bool ok = values == std::vector<int>{1, 2, 5, 9} && counts.merge_comparisons == 3 &&
                    counts.insertion_shifts == 2;
    std::printf("sorted 5 2 9 1 at k 3: %d %d %d %d, %lld merge comparisons, %lld insertion shifts: %s\n",
                values[0], values[1], values[2], values[3], static_cast<long long>(counts.merge_comparisons),
                static_cast<long long>(counts.insertion_shifts), ok ? "ok" : "WRONG");
    return ok ? 0 : 1;
}

// Sorts the example's first set through the installed library, as ints, as
// doubles and as strings in the same order, and checks the values and both
// counts (3 merge comparisons, 2 insertion shifts at k 3), then the worked
// ties 1 1 2 1 stably at k 2 (2 merge comparisons, equal keys in their
// order), and that the library's version is the headers'; exit status 0
// when all are right.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <setsort/hybrid_sort.h>

namespace {

bool check(const char* what, const setsort::SortCounts& counts, bool sorted) {
    const bool ok = sorted && counts.merge_comparisons == 3 && counts.insertion_shifts == 2;
    std::printf("%s at k 3: %lld merge comparisons, %lld insertion shifts, %s: %s\n", what,
                static_cast<long long>(counts.merge_comparisons), static_cast<long long>(counts.insertion_shifts),
                sorted ? "sorted" : "NOT SORTED", ok ? "ok" : "WRONG");
    return ok;
}

}  // namespace

int main() {
    std::vector<int> ints{5, 2, 9, 1};
    const setsort::SortCounts int_counts = setsort::hybrid_sort(ints, 3);
    const bool ints_ok = check("ints 5 2 9 1", int_counts, ints == std::vector<int>{1, 2, 5, 9});
    std::vector<double> doubles{5.5, 2.5, 9.5, 1.5};
    const setsort::SortCounts double_counts = setsort::hybrid_sort(doubles, 3);
    const bool doubles_ok =
        check("doubles 5.5 2.5 9.5 1.5", double_counts, doubles == std::vector<double>{1.5, 2.5, 5.5, 9.5});
    std::vector<std::string> strings{"pear", "fig", "plum", "apple"};
    const setsort::SortCounts string_counts = setsort::hybrid_sort(strings, 3);
    const bool strings_ok = check("strings pear fig plum apple", string_counts,
                                  strings == std::vector<std::string>{"apple", "fig", "pear", "plum"});
    std::vector<std::pair<int, char>> ties{{1, 'a'}, {1, 'b'}, {2, 'c'}, {1, 'd'}};
    setsort::SortOptions stable;
    stable.stable = true;
    // The calling convention: range, k, comparator, options, projection.
    const setsort::SortCounts tie_counts =
        setsort::hybrid_sort(ties, 2, std::ranges::less{}, stable, &std::pair<int, char>::first);
    const bool ties_ok = tie_counts.merge_comparisons == 2 &&
                         ties == std::vector<std::pair<int, char>>{{1, 'a'}, {1, 'b'}, {1, 'd'}, {2, 'c'}};
    std::printf("ties 1 1 2 1, stable at k 2: %lld merge comparisons, equal keys in order: %s\n",
                static_cast<long long>(tie_counts.merge_comparisons), ties_ok ? "ok" : "WRONG");
    // The headers' version and the library's: one build here.
    const setsort::Version linked = setsort::version();
    const bool version_ok = linked.major == SETSORT_VERSION_MAJOR && linked.minor == SETSORT_VERSION_MINOR &&
                            linked.patch == SETSORT_VERSION_PATCH;
    std::printf("setsort %s, the library %d.%d.%d: %s\n", SETSORT_VERSION_STRING, linked.major, linked.minor,
                linked.patch, version_ok ? "ok" : "WRONG");
    return ints_ok && doubles_ok && strings_ok && ties_ok && version_ok ? 0 : 1;
}

#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace setsort {

// The two steps of the hybrid sort, carried out as fast as the CPU allows:
// the insertion sort of a short range and the linear merge of two sorted
// runs. Each step exists in plain C++, with AVX-512, and literally as the
// algorithm is described; the path is chosen at run time from what the CPU
// offers, and the environment variable SETSORT_SORT_PATH (plain, avx512 or
// literal) forces one, so that tests run every path the machine can execute.
// Every path gives the same values and the same counts. Internal to the core.
namespace sort_kernel {

// avx512 and plain are tuned; literal is the algorithm step by step as it is
// described (swaps, fresh L and R per merge), for timing the algorithm itself.
enum class Path { plain, avx512, literal };

// Every path, fastest first, in the order lists of them give.
inline constexpr Path all_paths[] = {Path::avx512, Path::plain, Path::literal};

// Sorts src[0..n) ascending by insertion into dst[0..n) (dst may be src):
// every element is moved right past the larger ones before it (one shift per
// element passed; equal elements never pass each other). Returns the shifts.
using LeafSort = std::int64_t (*)(const int* src, int* dst, int n);

// Merges the ascending runs left[0..n1) and right[0..n2) (n1, n2 >= 0) into
// out[0..n1 + n2), which overlaps neither run. Only the values matter: equal
// ints are the same whichever run they come from.
using Merge = void (*)(const int* left, int n1, const int* right, int n2, int* out);

struct Kernel {
    Path path;
    LeafSort leaf_sort;
    Merge merge;
};

// True when this CPU (and this build) can run the path.
bool supported(Path path);
// The path named name ("plain", "avx512", "literal"), or nullopt.
std::optional<Path> path_named(std::string_view name);
const char* path_name(Path path);
// The names of the paths this CPU runs, fastest first: "avx512, plain, literal".
std::string supported_names();
// The kernel of a supported path.
const Kernel& kernel(Path path);
// The kernel the sort uses: SETSORT_SORT_PATH's when it names a supported
// path, else the fastest supported one. Chosen once per process; a setting
// that names no supported path gets one warning on standard error.
const Kernel& active_kernel();
// Makes path the one active_kernel() returns from now on (tests, benchmarks).
void use_path(Path path);
// Makes active_kernel() choose again as it did at first.
void use_default_path();

// One range of the split tree, as the literal sort finishes it: indexes p to
// r at depth (0 for the whole array), a leaf or a merge, and the counts made
// by that range's own step (a leaf's shifts, or a merge's comparisons).
struct RangeVisit {
    int p;
    int r;
    int depth;
    bool leaf;
    std::int64_t merge_comparisons;
    std::int64_t insertion_shifts;
};
// Called with each range and its values, sorted, once its step is done:
// children before their parent, left before right.
using RangeVisitor = std::function<void(const RangeVisit& range, const int* sorted)>;

// The whole sort of array[0..n) by the literal path, on the calling thread:
// adds its merge comparisons to m_cmp and its shifts to i_cmp as it makes
// them, and calls visit, when given, for every range of the split tree.
void literal_sort(int* array, int n, int k, std::int64_t& m_cmp, std::int64_t& i_cmp,
                  const RangeVisitor* visit = nullptr);

// One merge step of the sort: places the ascending runs src[p..q] and
// src[q+1..r] (p <= q < r) in dst[p..r], another buffer, and returns the
// merge's comparisons. Runs already in order, or wholly reversed, are copied
// instead of merged.
std::int64_t merge_step(const Kernel& kernel, const int* src, int* dst, int p, int q, int r);

// Where the merge of the ascending runs left[0..n1) and right[0..n2) stands
// once it has placed `at` values (0 <= at <= n1 + n2): how many of them came
// from the left run, so that they and the first at - that many of the right
// run are the at smallest values of both.
int split_point(const int* left, int n1, const int* right, int n2, int at);

// The comparisons the merge of the ascending runs left[0..n1) and
// right[0..n2) (n1, n2 >= 1) makes when it places the right run's element
// first on ties: one for every element placed while both runs still hold
// elements, found from the runs' bounds with one binary search.
std::int64_t merge_comparisons(const int* left, int n1, const int* right, int n2);

}  // namespace sort_kernel

}  // namespace setsort

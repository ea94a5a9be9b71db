#pragma once

// The shapes of generated data (random, ascending, few distinct, nearly
// sorted, ...), their names, and the values of each, reproducible from a seed.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "setsort/api.h"

namespace setsort {

// The shapes of generated data that sorting benchmarks use, shared by ksweep
// and the benchmarks. Every shape is reproducible: the same shape, n, seed
// and parameters always give the same values.
enum class Shape { random, ascending, descending, few_distinct, nearly_sorted, organ_pipe, sawtooth };

// Parameters of the shapes that take one.
struct ShapeParams {
    int distinct = 16;           // few_distinct: values 0 to distinct - 1.
    double swapped_percent = 1;  // nearly_sorted: share of positions moved by swaps (0 to 100; outside, the nearer end).
    long long run_length = 1000; // sawtooth: length of each ascending run.
    bool operator==(const ShapeParams&) const = default;
};

// Every shape, in the order --help lists them.
inline constexpr Shape all_shapes[] = {Shape::random,        Shape::ascending,  Shape::descending,
                                       Shape::few_distinct,  Shape::nearly_sorted,
                                       Shape::organ_pipe,    Shape::sawtooth};

// The shape's name as options spell it: "random", "few-distinct", ...
SETSORT_API const char* shape_name(Shape shape);
// The shape of that name, or nullopt.
SETSORT_API std::optional<Shape> shape_named(std::string_view name);

// n values (n >= 0) of the shape:
// - random: uniform over all ints, from seed;
// - ascending: 1 to n; descending: n down to 1;
// - few_distinct: uniform over 0 to distinct - 1, from seed;
// - nearly_sorted: 1 to n, then round(n * swapped_percent / 200) swaps of two
//   positions drawn from seed, so that about swapped_percent % of the
//   positions hold another value;
// - organ_pipe: 0, 1, 2, ... up to the middle, then down again to 0
//   (value min(i, n - 1 - i) at position i);
// - sawtooth: ascending runs 0, 1, ..., run_length - 1, repeated (i % run_length).
SETSORT_API std::vector<int> make_values(Shape shape, long long n, std::uint32_t seed, const ShapeParams& params = {});

}  // namespace setsort

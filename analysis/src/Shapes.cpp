/*
 * Fills arrays of integers in a chosen pattern and maps each pattern to a text name and back. One
 * table serves both name lookups, so a name printed from it can be read back. The generator is
 * seeded afresh on each call, and the nearly sorted pattern is an ascending run that then goes
 * through random swaps, so equal arguments give equal values.
 */
#include "setsort/analysis/Shapes.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>

namespace setsort {

namespace {

struct NamedShape {
    Shape shape;
    const char* name;
};

constexpr NamedShape names[] = {
    {Shape::random, "random"},           {Shape::ascending, "ascending"},
    {Shape::descending, "descending"},   {Shape::few_distinct, "few-distinct"},
    {Shape::nearly_sorted, "nearly-sorted"}, {Shape::organ_pipe, "organ-pipe"},
    {Shape::sawtooth, "sawtooth"},
};

void swap_some(std::vector<int>& values, double percent, std::mt19937& rng) {
    // A share outside 0 to 100 (or NaN) swaps as the nearest end of it.
    percent = percent > 0 ? std::min(percent, 100.0) : 0.0;
    const auto n = static_cast<double>(values.size());
    // Divides by 200 because a swap moves two values: 1000 values at 10 percent get 50 swaps,
    // touching at most 100 positions. An empty array gives zero swaps, so the remainder by size
    // below never divides by zero.
    const auto swaps = static_cast<long long>(std::llround(n * percent / 200.0));
    // Positions reduced from the generator's own output, which the standard
    // fixes, so that every library gives the same values.
    const std::uint64_t size = values.size();
    for (long long s = 0; s < swaps; ++s) {
        const auto a = static_cast<std::size_t>(rng() % size);
        const auto b = static_cast<std::size_t>(rng() % size);
        std::swap(values[a], values[b]);
    }
}

}  // namespace

const char* shape_name(Shape shape) {
    for (const NamedShape& n : names) {
        if (n.shape == shape) return n.name;
    }
    // Reached only for a value missing from the table; "?" is no table entry, so it does not
    // convert back.
    return "?";
}

std::optional<Shape> shape_named(std::string_view name) {
    for (const NamedShape& n : names) {
        if (name == n.name) return n.shape;
    }
    return std::nullopt;
}

std::vector<int> make_values(Shape shape, long long n, std::uint32_t seed, const ShapeParams& params) {
    std::vector<int> values(static_cast<std::size_t>(std::max(n, 0LL)));
    std::mt19937 rng(seed);
    const auto distinct = static_cast<std::uint32_t>(std::max(params.distinct, 1));
    const long long run = std::max(params.run_length, 1LL);
    for (long long i = 0; i < n; ++i) {
        int& v = values[static_cast<std::size_t>(i)];
        switch (shape) {
            case Shape::random: v = static_cast<int>(rng()); break;
            case Shape::ascending:
            case Shape::nearly_sorted: v = static_cast<int>(i + 1); break;
            case Shape::descending: v = static_cast<int>(n - i); break;
            case Shape::few_distinct: v = static_cast<int>(rng() % distinct); break;
            // Rises to the middle and falls again: n = 5 gives 0, 1, 2, 1, 0.
            case Shape::organ_pipe: v = static_cast<int>(std::min(i, n - 1 - i)); break;
            // Restarts at 0 after each run: a run of 3 gives 0, 1, 2, 0, 1, 2.
            case Shape::sawtooth: v = static_cast<int>(i % run); break;
        }
    }
    if (shape == Shape::nearly_sorted && n > 0) swap_some(values, params.swapped_percent, rng);
    return values;
}

}  // namespace setsort

// The sweep of numbers of every type a values file holds, instantiated
// once here so that every caller times the same generic sort.
#include "setsort/analysis/SweepValues.h"

#include <variant>

namespace setsort {

SetSweep sweep_numbers(const TypedValues& values, const SweepSettings& settings) {
    return std::visit([&](const auto& v) { return sweep_values(v, NumberLess{}, settings); }, values);
}

SetSweep sweep_ranked_numbers(const TypedValues& values, const std::vector<int>& ranks, const SweepSettings& settings) {
    return std::visit([&](const auto& v) { return sweep_ranked_values(v, ranks, NumberLess{}, settings); }, values);
}

}  // namespace setsort

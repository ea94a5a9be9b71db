#pragma once

// The types of numbers the programs read and sort besides int, and the one
// order every sort of them uses.

#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace setsort {

// A type of number: 32- and 64-bit integers (signed, and unsigned of 64
// bits) and 32- and 64-bit floating point.
enum class ValueType { int32, int64, uint64, float32, float64 };

// Every value type, narrowest first within its kind.
inline constexpr ValueType all_value_types[] = {ValueType::int32, ValueType::int64, ValueType::uint64,
                                                ValueType::float32, ValueType::float64};

// "int32", "int64", "uint64", "float32" or "float64".
constexpr const char* value_type_name(ValueType type) {
    switch (type) {
        case ValueType::int32: return "int32";
        case ValueType::int64: return "int64";
        case ValueType::uint64: return "uint64";
        case ValueType::float32: return "float32";
        case ValueType::float64: return "float64";
    }
    return "unknown";
}

// The type of that name, or nullopt.
constexpr std::optional<ValueType> value_type_named(std::string_view name) {
    for (const ValueType type : all_value_types) {
        if (name == value_type_name(type)) return type;
    }
    return std::nullopt;
}

// The C++ type of each value type.
template <ValueType type>
using value_type_t = std::conditional_t<
    type == ValueType::int32, std::int32_t,
    std::conditional_t<type == ValueType::int64, std::int64_t,
                       std::conditional_t<type == ValueType::uint64, std::uint64_t,
                                          std::conditional_t<type == ValueType::float32, float, double>>>>;

// True when T is the C++ type of a value type.
template <class T>
inline constexpr bool is_value_type = std::is_same_v<T, std::int32_t> || std::is_same_v<T, std::int64_t> ||
                                      std::is_same_v<T, std::uint64_t> || std::is_same_v<T, float> ||
                                      std::is_same_v<T, double>;

// The value type of a C++ type that is_value_type takes.
template <class T>
    requires is_value_type<T>
inline constexpr ValueType value_type_of = std::is_same_v<T, std::int32_t>    ? ValueType::int32
                                           : std::is_same_v<T, std::int64_t>  ? ValueType::int64
                                           : std::is_same_v<T, std::uint64_t> ? ValueType::uint64
                                           : std::is_same_v<T, float>         ? ValueType::float32
                                                                              : ValueType::float64;

// Values of one of the types, in the order they were read.
using TypedValues = std::variant<std::vector<std::int32_t>, std::vector<std::int64_t>, std::vector<std::uint64_t>,
                                 std::vector<float>, std::vector<double>>;

// The type of values.
inline ValueType type_of(const TypedValues& values) { return static_cast<ValueType>(values.index()); }

// The order of numbers: ascending, infinities as numbers, -0.0 equal to
// 0.0, and NaN after every number (as numpy.sort places it), every NaN
// equal to every other. A strict weak order on every value, NaN included.
struct NumberLess {
    template <class T>
        requires std::is_arithmetic_v<T>
    constexpr bool operator()(T a, T b) const {
        if constexpr (std::is_floating_point_v<T>) {
            return a < b || (!std::isnan(a) && std::isnan(b));
        } else {
            return a < b;
        }
    }
};

}  // namespace setsort

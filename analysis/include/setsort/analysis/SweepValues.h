#pragma once

// The sweep of k for values of any type in any order: the generic sort of
// the caller's values timed at each k, with every answer of sweep_set.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <numeric>
#include <ranges>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "setsort/analysis/Sweep.h"
#include "setsort/hybrid_sort.h"
#include "setsort/values.h"

namespace setsort {

namespace detail {

// The name of T as the compiler spells it ("Record", "std::__cxx11::basic_string<char>"),
// or "" where it cannot tell.
template <class T>
std::string type_name() {
#if defined(__clang__) || defined(__GNUC__)
    const std::string_view pretty = __PRETTY_FUNCTION__;
    const std::string_view marker = "T = ";
    const std::size_t from = pretty.find(marker);
    if (from == std::string_view::npos) return "";
    const std::size_t begin = from + marker.size();
    const std::size_t end = pretty.find_first_of(";]", begin);
    return std::string(pretty.substr(begin, end - begin));
#else
    return "";
#endif
}

// How this translation unit was compiled, as its predefined macros tell:
// the compiler and its version, whether it optimised (not the level: no
// macro says -O2 from -O3), the vector instruction sets it may use, and
// NDEBUG. The generic sort a sweep times is compiled here, with these.
inline std::string build_seen_here() {
#if defined(__clang__)
    std::string build = "clang " __clang_version__;
#elif defined(__GNUC__)
    std::string build = "GNU " __VERSION__;
#else
    std::string build = "an unknown compiler";
#endif
#if defined(__OPTIMIZE_SIZE__)
    build += ", optimised for size";
#elif defined(__OPTIMIZE__)
    build += ", optimised";
#else
    build += ", not optimised";
#endif
    std::string isa;
#if defined(__SSE4_2__)
    isa += " sse4.2";
#endif
#if defined(__AVX2__)
    isa += " avx2";
#endif
#if defined(__AVX512F__)
    isa += " avx512f";
#endif
    build += isa.empty() ? ", no vector instruction set past the baseline" : "," + isa;
#if defined(NDEBUG)
    build += ", NDEBUG";
#endif
    return build;
}

// A short name for the common types (the numbers by their ValueType names),
// else the compiler's.
template <class T>
std::string value_type_name() {
    if constexpr (std::is_same_v<T, std::string>) return "string";
    else if constexpr (is_value_type<T>) return value_type_name(value_type_of<T>);
    else return type_name<T>();
}

}  // namespace detail

// The ranks of values (0 to n - 1) under comp over proj's keys: values
// that neither goes before rank alike, or, stable, in their input order
// (all distinct). The hybrid sort of values and of their ranks make the
// same comparisons with the same outcomes, so they count alike.
template <class T, class Comp = std::ranges::less, class Proj = std::identity>
std::vector<int> value_ranks(std::span<const T> values, Comp comp = {}, Proj proj = {}, bool stable = false) {
    if (values.size() > static_cast<std::size_t>(INT_MAX)) throw std::invalid_argument("setsort::value_ranks: more than INT_MAX values");
    const auto before = [&](std::size_t a, std::size_t b) {
        return std::invoke(comp, std::invoke(proj, values[a]), std::invoke(proj, values[b]));
    };
    std::vector<std::size_t> by_key(values.size());
    std::iota(by_key.begin(), by_key.end(), std::size_t{0});
    std::stable_sort(by_key.begin(), by_key.end(), before);
    std::vector<int> ranks(values.size());
    int rank = 0;
    for (std::size_t at = 0; at < by_key.size(); ++at) {
        if (at > 0 && (stable || before(by_key[at - 1], by_key[at]))) rank = static_cast<int>(at);
        ranks[by_key[at]] = rank;
    }
    return ranks;
}

// Sweeps k for values (a contiguous range: a std::vector, a std::span) of
// any type ordered by comp over proj's keys, as
// sweep_set sweeps ints: at each k of settings.ks, the generic sort of T
// (hybrid_sort with settings.threads and settings.stable, a scratch kept
// per trial) timed on fresh copies per sample, in settings.repeat rounds
// over settings.trials trials; the counts, the groups of k and the null
// from the values' order (value_ranks); and every answer sweep_set gives
// (the band, the trials, the edges, the warnings, the fit, the least
// work), as set 1. Its one KernelTimes is named for what ran: "generic
// (T)", with T's name where the compiler gives it. settings.kernels is not used.
// Throws std::invalid_argument, before any sort, for settings that
// sweep_set refuses.
template <std::ranges::contiguous_range R, class Comp = std::ranges::less, class Proj = std::identity>
    requires std::sortable<typename std::vector<std::ranges::range_value_t<R>>::iterator, Comp, Proj>
SetSweep sweep_values(const R& range, Comp comp, const SweepSettings& settings, Proj proj = {}) {
    using T = std::ranges::range_value_t<R>;
    const std::span<const T> values(std::ranges::data(range), std::ranges::size(range));
    return sweep_ranked_values(range, value_ranks(values, comp, proj, settings.stable), comp, settings, proj);
}

// The same in the calling convention of every sort and sweep: the range,
// the settings (in k's place), the comparator, the projection. The order
// above, the comparator first, stays through 2.x.
template <std::ranges::contiguous_range R, class Comp = std::ranges::less, class Proj = std::identity>
    requires std::sortable<typename std::vector<std::ranges::range_value_t<R>>::iterator, Comp, Proj>
SetSweep sweep_values(const R& range, const SweepSettings& settings, Comp comp = {}, Proj proj = {}) {
    return sweep_values(range, std::move(comp), settings, std::move(proj));
}

// sweep_values of values whose order the caller has already found: order
// must be value_ranks(values, comp, proj, settings.stable), from which the
// counts, the groups and the null come (so that a caller that needs the
// ranks for more than the sweep finds them once).
template <std::ranges::contiguous_range R, class Comp = std::ranges::less, class Proj = std::identity>
    requires std::sortable<typename std::vector<std::ranges::range_value_t<R>>::iterator, Comp, Proj>
SetSweep sweep_ranked_values(const R& range, const std::vector<int>& order, Comp comp, const SweepSettings& settings,
                             Proj proj = {}) {
    using T = std::ranges::range_value_t<R>;
    const std::span<const T> values(std::ranges::data(range), std::ranges::size(range));
    const std::size_t n = values.size();
    const TrialTimer trial = [&]() -> BatchTimer {
        auto scratch = std::make_shared<SortScratch>();
        auto copies = std::make_shared<std::vector<T>>();
        return [&, scratch, copies](int k, std::int64_t batch) {
            copies->clear();
            for (std::int64_t b = 0; b < batch; ++b) copies->insert(copies->end(), values.begin(), values.end());
            SortOptions options;
            options.threads = settings.threads;
            options.stable = settings.stable;
            options.scratch = scratch.get();
            const auto start = std::chrono::steady_clock::now();
            for (std::int64_t b = 0; b < batch; ++b) {
                const auto first = copies->begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(b) * n);
                hybrid_sort(first, first + static_cast<std::ptrdiff_t>(n), k, options, comp, proj);
            }
            const auto stop = std::chrono::steady_clock::now();
            return std::chrono::duration<double, std::nano>(stop - start).count() / static_cast<double>(batch);
        };
    };
    const std::string name = detail::value_type_name<T>();
    SetSweep sweep = sweep_timed(1, order, settings, trial, name.empty() ? "generic" : "generic (" + name + ")");
    sweep.kernels.front().build = detail::build_seen_here();
    return sweep;
}

}  // namespace setsort

namespace setsort {

// sweep_values of the numbers a values file or an array holds, in their
// order by NumberLess, on the generic sort of their type compiled once,
// in this library: every program and binding that sweeps such values times
// the same machine code, whatever its own build's flags.
SETSORT_API SetSweep sweep_numbers(const TypedValues& values, const SweepSettings& settings);
// sweep_numbers with the values' ranks already found (value_ranks by
// NumberLess, settings.stable's rule).
SETSORT_API SetSweep sweep_ranked_numbers(const TypedValues& values, const std::vector<int>& ranks,
                                          const SweepSettings& settings);

}  // namespace setsort

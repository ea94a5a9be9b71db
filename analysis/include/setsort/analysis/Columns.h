#pragma once

// The columns of a sweep's, a size sweep's, a split tree's and exact counts' rows, in
// order: ksweep's CSV headers and the Python results' columns both come
// from these lists.
#include <array>
#include <string>

namespace setsort::columns {

// One row per k and kernel of a sweep.
inline constexpr std::array sweep = {
    "set", "n", "k", "merge_comparisons", "insertion_shifts", "total", "ns", "ns_min", "ns_q1", "ns_q3", "as_fast",
    "expected_merge_comparisons", "expected_insertion_shifts", "kernel", "sd_merge_comparisons",
    "sd_insertion_shifts", "sd_total", "z_total", "p_total", "null", "shuffles", "statistic", "fastest_share",
    "unsteady", "insertion_comparisons", "key_comparisons", "expected_insertion_comparisons",
    "expected_key_comparisons", "sd_insertion_comparisons", "sd_key_comparisons", "trials", "trials_fastest",
    "fastest_edge", "band_edge", "fit_status", "least_work_k", "least_work_k_every", "fewest_comparisons_k",
    "fewest_comparisons_k_every", "best_merge_comparisons", "worst_merge_comparisons", "best_insertion_shifts",
    "worst_insertion_shifts", "group", "group_last_k", "bounds_for"};

// One row per n and kernel of a size sweep.
inline constexpr std::array sizes = {"n",          "least_work_k", "least_work_total",   "fastest_k",
                                     "fastest_ns", "as_fast_from", "as_fast_to",         "as_fast",
                                     "kernel",     "fastest_edge", "least_work_k_every", "fewest_comparisons_k",
                                     "break_even_k", "break_even_beyond"};

// One row per depth of a split tree.
inline constexpr std::array levels = {"set",    "k",      "depth",
                                      "ranges", "min_length", "max_length",
                                      "leaves", "merge_comparisons", "insertion_shifts",
                                      "insertion_comparisons"};

// One row per k of a set's exact counts, untimed, with the least work and
// the fewest key comparisons over every k.
inline constexpr std::array counts = {"set",
                                      "n",
                                      "k",
                                      "group",
                                      "merge_comparisons",
                                      "insertion_shifts",
                                      "total",
                                      "insertion_comparisons",
                                      "key_comparisons",
                                      "least_work_k_every",
                                      "fewest_comparisons_k_every",
                                      "best_merge_comparisons",
                                      "worst_merge_comparisons",
                                      "best_insertion_shifts",
                                      "worst_insertion_shifts",
                                      "bounds_for"};

// The names joined by commas, with a newline: a CSV header.
template <class Names>
std::string header(const Names& names) {
    std::string line;
    for (const char* name : names) {
        if (!line.empty()) line += ',';
        line += name;
    }
    return line + '\n';
}

}  // namespace setsort::columns

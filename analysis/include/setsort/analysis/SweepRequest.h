#pragma once

// What a caller asks of a sweep, as ksweep's options and the Python
// package's arguments both name it, and the one way that becomes the
// sweep's settings: which ks (the policy of what to sweep when none are
// given), and the rest of what a sweep sorts and times.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "setsort/analysis/Sweep.h"
#include "setsort/api.h"
#include "setsort/base/Refusal.h"

namespace setsort {

// The ks a caller asks for.
struct KChoice {
    std::vector<KRange> ranges;  // Single ks and ranges of k; none: every group of k, walked.
    bool own = false;            // Each set at its own k (a set file's), alone.
    // A k of the caller's own to compare the fastest with, swept besides
    // (a k past n is n, which sorts alike).
    std::optional<int> reference;
    // No ks given: every group of k is walked from k = 1 until the time turns.
    bool walks() const { return !own && ranges.empty(); }
};

// The ks that ranges visit, each range whole (not stopped at n), a range
// of factors walked no further than just past most: what the limit
// max_k_values is checked against before any range is walked.
[[nodiscard]] SETSORT_API long long ks_in_ranges(const std::vector<KRange>& ranges, long long most);

// Why `what` (ksweep's --k, the Python package's ks) visits too many ks:
// more than max_k_values of them, counted by ks_in_ranges; none when it
// does not. The one refusal both give.
[[nodiscard]] SETSORT_API std::optional<Refusal> refuse_k_count(long long count, const std::string& what);

// The ks chosen for one set.
struct ChosenKs {
    std::vector<int> ks;  // Ascending and distinct.
    bool capped = false;  // A range reached past n and stopped there.
    bool walk = false;    // No ks were given: every group's smallest k, walked until the time turns.
    std::optional<int> reference;  // The reference k, among ks (at most n).
};

// The ks to sweep of a set of n values whose own k is own_k: its own k
// alone (choice.own), the ks and ranges given as ks_of_ranges gives them (a
// range reaching past n stops at n), or, when none are given, the smallest
// k of every group of k from 1 to n, to walk; and the reference k among
// them (a walk times its group among every group's smallest k).
[[nodiscard]] SETSORT_API ChosenKs choose_ks(const KChoice& choice, long long n, int own_k = 0);

// What a caller asks of a sweep but its ks' values: the same fields for
// ksweep and the Python package, each as SweepSettings means it.
struct SweepRequest {
    KChoice ks;
    int repeat = default_repeat;
    int trials = default_trials;
    int threads = 1;
    std::vector<Kernel> kernels;
    Statistic statistic = Statistic::median;
    int shuffles = default_shuffles;
    std::uint32_t seed = 1;
    int jobs = 0;  // Threads the null's shuffles are counted on; 0: every CPU the process may use.
    bool stable = false;
};

// The settings of a sweep of ks as request asks: its ks, walked when
// chosen to be, and the rest of request. Shows no progress and polls
// nothing: the caller adds those.
[[nodiscard]] SETSORT_API SweepSettings sweep_settings(const SweepRequest& request, const ChosenKs& ks);

}  // namespace setsort

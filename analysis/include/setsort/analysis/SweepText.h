#pragma once

// A sweep's answers, warnings and progress as the texts say them, for
// ksweep and the Python package alike.

#include <cstddef>
#include <string>
#include <vector>

#include "setsort/analysis/Sweep.h"
#include "setsort/api.h"

namespace setsort {

// Where a sweep is, as its progress line says it after the program's name
// and the set: "warm-up, k = 5", "round 3 of 15, k = 40" or "the null, 40
// of at most 200 shuffles", then, when more_ns beside the sweep's own
// estimate leave time, "; about 2.50 s left" ("at most about" for the
// null's, which may stop early).
SETSORT_API std::string progress_text(const SweepProgress& progress, double more_ns = 0);

// Where a walk of k stopped and why, as the text output's line: "timed
// every group of k from 1 to 122, where the time had turned (the last 2
// groups each more than 25% and the noise slower than the fastest; groups
// clearly slower left the race early)", or up to k = n.
SETSORT_API std::string walk_text(const SetSweep& sweep);

// What a set's counts say of it against a random order of its own values,
// as the text output's line: the largest |z| of the total over the ks, the
// sweep's p (null_verdict) beside that k's own, whether that is far from
// random, and where the null came from; or why there is none.
SETSORT_API std::string randomness_text(const SetSweep& sweep);

// The groups of k fastest in at least named_share of the resamples, as
// text: "k 49-96 (62%), k 25-48 (31%)".
SETSORT_API std::string fastest_shares_text(const SetSweep& sweep, const KernelTimes& times);

// The ks of points first to last as text: "k 49-64", "k 7".
SETSORT_API std::string ks_text(const std::vector<SweepPoint>& points, std::size_t first, std::size_t last);

// The trials each group was fastest in, as text: "k 49-64 fastest in 4 of 5
// trials, k 25-31 in 1".
SETSORT_API std::string trials_text(const SetSweep& sweep, const KernelTimes& times);

// What a front end advises, in its own words: how to widen the range of k,
// rank by the minimum, take more samples, pin to a core. An empty piece of
// advice is left out (the run already does it).
struct SweepAdvice {
    std::string widen;         // "widen --k"
    std::string min_statistic; // "rank by --statistic min"
    std::string more_samples;  // "take more samples (--repeat)"
    std::string pin;           // "pin to a core (taskset -c 1)"
};

// The timed answers of one kernel that lie on an edge of the range, with
// what to do, as one sentence: "the fastest k = 20 and its band lie on the
// last k swept: a larger k may be faster; widen --k"; empty when none does.
SETSORT_API std::string edge_text(const SetSweep& sweep, const KernelTimes& times, const SweepAdvice& advice);

// When one kernel's trials disagree, a sentence that says so: "its trials
// disagree: k 49-64 fastest in 4 of 5 trials, k 25-31 in 1, each outside
// another trial's band"; empty when they agree.
SETSORT_API std::string disagreement_text(const SetSweep& sweep, const KernelTimes& times);

// When a group that left the race (race_margin) has a sample within
// band_cap of the kernel's fastest time after all (KernelTimes::raced_close),
// a sentence that says so, naming such groups: "k 25-47 left the race after
// 2 samples, yet one of them came within 10% of the fastest: the band may
// lack it; a sweep of those ks alone times them whole"; empty otherwise.
SETSORT_API std::string race_text(const SetSweep& sweep, const KernelTimes& times);

// One kernel's unsteady ks as one line of about 200 characters at most:
// how many, the worst with its spread, the ranges (the first few, then how
// many more), and the advice that the run does not already follow; empty
// when every k is steady.
SETSORT_API std::string unsteady_text(const SetSweep& sweep, const KernelTimes& times, const SweepAdvice& advice);

// The least work and the fewest key comparisons, each with the best over
// every k when that lies past the swept range: "least work: k = 98 (1234);
// over every k: k = 1563 (1200), outside the swept k 1-128".
SETSORT_API std::string least_work_text(const SetSweep& sweep);
SETSORT_API std::string fewest_comparisons_text(const SetSweep& sweep);

// One kernel's cost fit as the text output's line: "cost fit (plain): 2.60
// ns per comparison, 0.83 ns per shift, 19.6 ns per leaf (R² 0.993, 14
// groups); fastest by the fit: k = 25", or why there is no fit, or why the
// one found is not physical or disagrees with the measurement.
SETSORT_API std::string fit_text(const SetSweep& sweep, const KernelTimes& times);

// The answers of a sweep as the text output ends with them, a line each:
// the least work, the fewest key comparisons, the null's verdict, then per
// kernel its fastest k and band, its trials, the bootstrap's shares, the
// edges it touches (in advice's words) and its fit.
SETSORT_API std::string answers_text(const SetSweep& sweep, const SweepAdvice& advice);

// A kernel's warning: its kind ("unsteady", "edge", "trials", "race" or
// "fit") and its text.
struct SweepWarning {
    std::string kind;
    std::string text;
};
// Every warning of one kernel's answers, in advice's words: its unsteady
// ks, the edges its answers touch, its trials' disagreement, a group the
// race left out too soon (race_text) and a fit that disagrees with the
// measurement.
SETSORT_API std::vector<SweepWarning> sweep_warnings(const SetSweep& sweep, const KernelTimes& times,
                                                     const SweepAdvice& advice);


// The ks of the band timed as text: runs of consecutive ks joined,
// "12-30, 33, 40-104".
SETSORT_API std::string band_text(const std::vector<SweepPoint>& points, const std::vector<bool>& as_fast);

// The band as whole groups (band_groups) as text, "49-96": what every
// output names as the band (a walk times one k per group; the others sort
// alike).
SETSORT_API std::string band_groups_text(const std::vector<SweepPoint>& points, const std::vector<bool>& as_fast);

}  // namespace setsort

#pragma once

// One kernel's times over the ks of a sweep: the band of k as fast as the
// fastest, the trials and what they say together, the edges of the range.

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "setsort/analysis/CostFit.h"
#include "setsort/analysis/SweepPoint.h"
#include "setsort/analysis/Timing.h"
#include "setsort/api.h"
#include "setsort/hybrid_sort.h"

namespace setsort {

// Where a timed answer lies in the swept range: inside it, or on its first
// or last k where the sweep could have gone further (a smaller k sorts
// otherwise, or a larger one below n does): a k past the range may then be
// faster.
enum class Edge { inside, first, last };
// "", "first" or "last".
SETSORT_API const char* edge_name(Edge edge);

// Trials disagree only when one trial's fastest group ran more than this
// share slower than the fastest of another trial, outside its band: the
// same run made twice moves its fastest time by -2% to +1%
// (docs/saved-runs.md, ten pairs), so a smaller difference is the
// machine's, not another answer.
constexpr double trials_equivalence = 0.02;

// The times of one kernel over the ks of a sweep, point by point.
struct KernelTimes {
    Kernel kernel = Kernel::plain;  // The int kernel timed (not used when timed is set).
    // What was timed when it was not an int kernel ("generic (Record)",
    // from sweep_values); empty for a kernel.
    std::string timed;
    // How the code timed was compiled, as it saw itself where it was
    // compiled, when that was the caller's build (sweep_values: "GNU 12.2.0,
    // optimised, avx2 avx512f, NDEBUG"); empty for code compiled in the
    // library, which the saved run's provenance names.
    std::string build;
    Statistic statistic = Statistic::median;  // What ranked the ks and drew the band.
    std::vector<TimeStats> ns;
    std::vector<bool> as_fast;  // In the band of k as fast as this kernel's fastest.
    std::size_t fastest = 0;    // Index of the smallest k of this kernel's fastest group.
    double fastest_ns = 0;      // The statistic's time of one sort of that group, its samples pooled.
    // Per point: the share of bootstrap resamples of the pooled samples of
    // every trial in which its group is the fastest (the ks of a group share it).
    std::vector<double> fastest_share;
    std::vector<bool> unsteady;  // Per point: its samples are too spread or in two clusters.
    // Per point: its group left the race (race_margin): some trial took no
    // sample of it.
    std::vector<bool> raced;
    // A group that left the race has a sample within band_cap of the
    // fastest's time: the race may have ruled out a group of the band.
    bool raced_close = false;
    // Per trial: the index of the smallest k of the group fastest in that
    // trial alone.
    std::vector<std::size_t> trial_fastest;
    // Some trial's fastest group lies outside another trial's band, and
    // ran more than trials_equivalence slower than that trial's fastest.
    bool trials_disagree = false;
    Edge fastest_edge = Edge::inside;  // Of the fastest group.
    Edge band_edge = Edge::inside;     // Of the band, when it reaches an end of the range.
    Edge fit_edge = Edge::inside;      // Of the fit's fastest group, when fitted.
    CostFit fit;
    // Every sample the answers were drawn from, [trial][point], in
    // nanoseconds per sort.
    std::vector<std::vector<std::vector<double>>> samples;
};

// What kt timed, as texts name it: its kernel's name, or what timed says.
SETSORT_API std::string timed_name(const KernelTimes& kt);

// How many trials each group of k was fastest in, most first (then by k):
// the first and last index of the group's points and the trials.
struct TrialWins {
    std::size_t first = 0;
    std::size_t last = 0;
    int trials = 0;
};
SETSORT_API std::vector<TrialWins> trial_wins(const std::vector<SweepPoint>& points, const KernelTimes& times);

// The trials in which the group of point at was the fastest.
SETSORT_API int trials_won(const std::vector<SweepPoint>& points, const KernelTimes& times, std::size_t at);

// Each group of k with a share of the bootstrap's resamples above zero, in
// the order of its ks: the first and last index of its points and the share.
struct GroupShare {
    std::size_t first = 0;
    std::size_t last = 0;
    double share = 0;
};
SETSORT_API std::vector<GroupShare> group_shares(const std::vector<SweepPoint>& points, const KernelTimes& times);

// What one kernel's samples say, samples[trial][point] holding each trial's
// samples of each point: each point's statistics and steadiness over every
// trial, the band, the trials' fastest groups and whether they disagree,
// the edges of the range the answers touch (a sweep of n values), and the
// cost fit with its agreement with the measurement. Each trial chooses its
// own band (choose_band, every group's samples pooled); the fastest group
// is the pooled samples', and the band holds every group in the band of
// any trial, or of the pooled samples: what all trials together cannot
// tell apart from the fastest. Every trial needs a sample of every point.
// The fit prices model's counts: by default the model of kernel's work
// (cost_model_of), whose leaves of up to leaf_values sort in registers (0:
// as the kernel does now).
SETSORT_API KernelTimes kernel_times_of(Kernel kernel, long long n, const std::vector<SweepPoint>& points,
                                        const std::vector<std::vector<std::vector<double>>>& samples,
                                        const BandSettings& settings, std::optional<CostModel> model = std::nullopt,
                                        long long leaf_values = 0);

// The runs of consecutive points in a band, as first and last index: the
// ks timed.
SETSORT_API std::vector<std::pair<std::size_t, std::size_t>> band_runs(const std::vector<bool>& as_fast);

// A span of k, first to last.
struct KSpan {
    long long first = 0;
    long long last = 0;
    bool operator==(const KSpan&) const = default;
};
// The band as whole groups, ascending spans of k apart: every k of each
// group with a point in the band, from the group's first k to its last
// (group_last_k), swept or not, since the ks of a group sort alike. This
// is the band that every output gives; band_runs gives the ks timed.
SETSORT_API std::vector<KSpan> band_groups(const std::vector<SweepPoint>& points, const std::vector<bool>& as_fast);

}  // namespace setsort

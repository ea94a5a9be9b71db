// The sweep of k for values of any type: its counts are the hybrid sort's
// of those values at every k (by either tie rule), its one series of times
// is named for what ran, and a sweep of ints through it counts as the int
// sweep does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "setsort/analysis/Shapes.h"
#include "setsort/analysis/Counts.h"
#include "setsort/analysis/SweepValues.h"
#include "setsort/analysis/Sweep.h"
#include "setsort/analysis/Tally.h"
#include "setsort/analysis/SweepText.h"

// A named namespace, so that every compiler spells the type's name alike.
namespace sweep_values_test {

struct Record {
    std::int64_t timestamp;
    std::uint32_t id;
    float score;
};

struct ByTimeThenId {
    bool operator()(const Record& a, const Record& b) const {
        return a.timestamp != b.timestamp ? a.timestamp < b.timestamp : a.id < b.id;
    }
};

}  // namespace sweep_values_test

namespace {

using sweep_values_test::ByTimeThenId;
using sweep_values_test::Record;

setsort::SweepSettings quick(std::vector<int> ks) {
    setsort::SweepSettings settings;
    settings.ks = std::move(ks);
    settings.repeat = 3;
    settings.trials = 1;
    settings.shuffles = 20;
    settings.resamples = 50;
    return settings;
}

// Every point's counts against a sort of the values themselves at its k.
template <class T, class Comp, class Proj = std::identity>
void expect_counts_of_the_values(const setsort::SetSweep& sweep, const std::vector<T>& values, Comp comp,
                                 bool stable, Proj proj = {}) {
    for (const setsort::SweepPoint& p : sweep.points) {
        std::vector<T> copy = values;
        setsort::SortOptions options;
        options.stable = stable;
        const setsort::SortCounts counts = setsort::hybrid_sort(copy, p.k, options, comp, proj);
        EXPECT_EQ(p.merge_comparisons, counts.merge_comparisons) << "k " << p.k;
        EXPECT_EQ(p.insertion_shifts, counts.insertion_shifts) << "k " << p.k;
    }
}

TEST(SweepValues, RecordsCountAsTheirSortByEitherRuleAndAreNamedGeneric) {
    std::mt19937 rng(4);
    std::vector<Record> records;
    for (std::uint32_t i = 0; i < 3000; ++i) records.push_back({static_cast<std::int64_t>(rng() % 500), i % 3, 0.5f});
    for (const bool stable : {false, true}) {
        setsort::SweepSettings settings = quick({1, 4, 8, 16, 32});
        settings.stable = stable;
        // By timestamp alone: many ties, where the rules differ.
        const setsort::SetSweep sweep = setsort::sweep_values(records, std::ranges::less{}, settings, &Record::timestamp);
        expect_counts_of_the_values(sweep, records, std::ranges::less{}, stable, &Record::timestamp);
        ASSERT_EQ(sweep.kernels.size(), 1u);
        EXPECT_EQ(setsort::timed_name(sweep.kernels[0]), "generic (sweep_values_test::Record)");
        EXPECT_EQ(sweep.kernels[0].samples.size(), 1u);
        EXPECT_EQ(sweep.kernels[0].samples[0].size(), 5u);
        EXPECT_FALSE(sweep.distinct && !stable);  // Ties: the null is estimated, unless stable ranks tell them apart.
        EXPECT_EQ(sweep.distinct, stable);
        EXPECT_NE(setsort::answers_text(sweep, {}).find("fastest (generic (sweep_values_test::Record), by the median)"),
                  std::string::npos)
            << setsort::answers_text(sweep, {});
    }
    const setsort::SetSweep by_both = setsort::sweep_values(records, ByTimeThenId{}, quick({2, 24}));
    expect_counts_of_the_values(by_both, records, ByTimeThenId{}, false);
}

TEST(SweepValues, StringsSweepWithTheirOwnName) {
    std::vector<std::string> words;
    for (const int v : setsort::make_values(setsort::Shape::random, 2000, 3)) {
        std::string word = "w";  // Built by +=: GCC 12 warns falsely on "w" + std::string.
        word += std::to_string(v);
        words.push_back(word);
    }
    const setsort::SetSweep sweep = setsort::sweep_values(words, std::ranges::less{}, quick({1, 12, 40}));
    expect_counts_of_the_values(sweep, words, std::ranges::less{}, false);
    EXPECT_EQ(setsort::timed_name(sweep.kernels[0]), "generic (string)");
    EXPECT_TRUE(sweep.distinct);
}

// Ints through the sweep of any type: the counts, groups and the exact null
// of the int sweep, point by point.
TEST(SweepValues, IntsCountAsTheIntSweepCounts) {
    const std::vector<int> values = setsort::make_values(setsort::Shape::nearly_sorted, 5000, 9);
    setsort::SweepSettings settings = quick({1, 3, 7, 20, 64});
    settings.kernels = {setsort::Kernel::plain};
    const setsort::SetSweep ints = setsort::sweep_set(1, values, settings);
    const setsort::SetSweep any = setsort::sweep_values(values, std::ranges::less{}, settings);
    ASSERT_EQ(any.points.size(), ints.points.size());
    for (std::size_t at = 0; at < ints.points.size(); ++at) {
        EXPECT_EQ(any.points[at].group, ints.points[at].group);
        EXPECT_EQ(any.points[at].total(), ints.points[at].total());
        EXPECT_DOUBLE_EQ(any.points[at].expected.merge_comparisons, ints.points[at].expected.merge_comparisons);
        EXPECT_DOUBLE_EQ(any.points[at].deviation.z, ints.points[at].deviation.z);
    }
    EXPECT_EQ(setsort::timed_name(any.kernels[0]), "generic (int32)");
    EXPECT_EQ(setsort::timed_name(ints.kernels[0]), "plain");
}

TEST(SweepValues, ValueRanksTieOrTellApartByPosition) {
    const std::vector<double> values{2.5, 1.0, 2.5, -3.0, 1.0};
    EXPECT_EQ(setsort::value_ranks(std::span<const double>(values)), (std::vector<int>{3, 1, 3, 0, 1}));
    EXPECT_EQ(setsort::value_ranks(std::span<const double>(values), std::ranges::less{}, std::identity{}, true),
              (std::vector<int>{3, 1, 4, 0, 2}));
    EXPECT_EQ(setsort::stable_ranks({5, 5, 1}), (std::vector<int>{1, 2, 0}));
}

TEST(SweepValues, SettingsSweepSetRefusesAreRefused) {
    const std::vector<double> none;
    EXPECT_THROW(setsort::sweep_values(none, std::ranges::less{}, quick({1})), std::invalid_argument);
    const std::vector<double> some{1, 2};
    EXPECT_THROW(setsort::sweep_values(some, std::ranges::less{}, quick({})), std::invalid_argument);
}

}  // namespace

namespace {

// A sweep of n distinct values whose timer gives made-up times by k: the
// walk, the race and the groups judged on timings known in advance.
// sorted, when given, gets each trial's ks sorted, the warm-up's included.
// runs, when above 1, makes the order that many ascending runs instead.
setsort::SetSweep made_up_sweep(int n, double (*time_at)(int k), bool walk,
                                std::vector<std::vector<int>>* sorted = nullptr, int runs = 1) {
    std::vector<int> order(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        order[static_cast<std::size_t>(i)] = runs > 1 ? (i % (n / runs)) * runs + i / (n / runs) : (i * 7919) % n;
    }
    setsort::SweepSettings settings;
    settings.ks = walk ? setsort::every_group_k(n) : std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    settings.until_turned = walk;
    settings.repeat = 6;
    settings.trials = 2;
    const setsort::TrialTimer trial = [time_at, sorted] {
        if (sorted != nullptr) sorted->emplace_back();
        return setsort::BatchTimer([time_at, sorted](int k, std::int64_t) {
            if (sorted != nullptr) sorted->back().push_back(k);
            return time_at(k);
        });
    };
    return setsort::sweep_timed(1, order, settings, trial, "made up");
}

// As fast at every k.
double flat(int) { return 1000.0; }

// Fastest at k 16, and each group past it slower by half again.
double turns_at_16(int k) { return k <= 16 ? 1000.0 + 40.0 * (16 - k) : 1000.0 * (1 + 0.5 * std::log2(k / 16.0)); }
// Faster at every larger k.
double ever_faster(int k) { return 1e6 / k; }

}  // namespace

// The walk stops two groups past the fastest once they are clearly slower,
// and goes to n when the time never turns; a group clearly slower takes no
// samples after its first ones, and a timed group's first k carries them.
TEST(SweepWalk, StopsWhereTheTimeTurnsAndRacesTheSlowGroupsOut) {
    struct Case {
        const char* name;
        double (*time_at)(int);
        int last_k;
        bool turned;
    };
    // n = 1000: the groups start at k 1, 2, 3, 4, 7, 8, 15, 16, 31, 32, 62, 63, 125, 126, 250, 500, 1000.
    for (const Case& c : {Case{"turns at 16", turns_at_16, 32, true}, Case{"ever faster", ever_faster, 1000, false}}) {
        std::vector<std::vector<int>> sorted;
        const setsort::SetSweep sweep = made_up_sweep(1000, c.time_at, true, &sorted);
        // No sort, not even a trial's warm-up, at a k the walk did not reach
        // (its leaves may be thousands of values long), and none after the
        // first trial at k 2, which left the race; k 1, merge sort alone,
        // stays in it, as how much k matters compares with it.
        ASSERT_EQ(sorted.size(), 2u);
        for (const std::vector<int>& trial : sorted) {
            EXPECT_LE(*std::max_element(trial.begin(), trial.end()), c.last_k) << c.name;
        }
        EXPECT_EQ(std::count(sorted[1].begin(), sorted[1].end(), 2), 0) << c.name;
        EXPECT_GT(std::count(sorted[1].begin(), sorted[1].end(), 1), 0) << c.name;
        EXPECT_TRUE(sweep.walk.walked) << c.name;
        EXPECT_EQ(sweep.walk.turned, c.turned) << c.name;
        EXPECT_EQ(sweep.points.back().k, c.last_k) << c.name;
        EXPECT_EQ(sweep.walk.last_k, c.last_k) << c.name;
        const setsort::KernelTimes& kt = sweep.kernels.front();
        EXPECT_EQ(kt.timed, "made up");
        EXPECT_EQ(sweep.points[kt.fastest].k, c.turned ? 16 : 1000) << c.name;
        // k 2 takes 1560 ns against 1000 at the fastest: out after its first
        // two samples; k 1 (1600 ns) is kept, with two samples in each trial
        // (its paired ratio needs no more), not a sample every round.
        EXPECT_TRUE(kt.raced[1]) << c.name;
        EXPECT_EQ(kt.samples[0][1].size(), 2u) << c.name;
        EXPECT_TRUE(kt.samples[1][1].empty()) << c.name;
        EXPECT_FALSE(kt.raced[0]) << c.name;
        EXPECT_EQ(kt.samples[0][0].size(), 2u) << c.name;
        EXPECT_EQ(kt.samples[1][0].size(), 2u) << c.name;
        EXPECT_FALSE(kt.raced[kt.fastest]) << c.name;
        EXPECT_EQ(kt.samples[0][kt.fastest].size() + kt.samples[1][kt.fastest].size(), 6u) << c.name;
        EXPECT_FALSE(kt.raced_close) << c.name;
        EXPECT_NE(setsort::walk_text(sweep).find(c.turned ? "where the time had turned" : "(k = n: every group)"),
                  std::string::npos)
            << setsort::walk_text(sweep);
        // The walk timed one k of each group: the answer names every k of the band's groups.
        const std::string answers = setsort::answers_text(sweep, {});
        EXPECT_NE(answers.find(c.turned ? "(every k of their groups, which sort alike: 16-30)" : "k 1000\n"),
                  std::string::npos)
            << answers;
    }
    // Four ascending runs of 1024: no leaf holds values out of order until
    // k reaches 2048, where each leaf holds two runs (1024 x 1023 / 2 shifts
    // each, run 0 holding 4j and run 1 4j + 1):
    // at min_shift_ns a shift, more than the flat time ever was. That group
    // and those past it are never sorted, not even to warm up, and the walk
    // says why it stopped.
    std::vector<std::vector<int>> sorted;
    const setsort::SetSweep runs = made_up_sweep(4096, flat, true, &sorted, 4);
    for (const std::vector<int>& trial : sorted) EXPECT_LE(*std::max_element(trial.begin(), trial.end()), 1024);
    ASSERT_TRUE(runs.walk.out_of_reach);
    EXPECT_EQ(runs.walk.out_of_reach->k, 2048);
    EXPECT_EQ(runs.walk.out_of_reach->shifts, 1024 * 1023);
    EXPECT_TRUE(runs.walk.turned);
    EXPECT_EQ(runs.walk.last_k, 1024);
    EXPECT_NE(setsort::walk_text(runs).find("the next group (from k = 2048) makes 1.05e+06 insertion shifts, which "
                                            "alone take at least 8.38 \u00b5s"),
              std::string::npos)
        << setsort::walk_text(runs);
    // A range given is timed whole, one k per group: k 8-14 share group 8.
    const setsort::SetSweep given = made_up_sweep(1000, turns_at_16, false);
    EXPECT_FALSE(given.walk.walked);
    EXPECT_EQ(given.points.size(), 16u);
    const setsort::KernelTimes& kt = given.kernels.front();
    for (std::size_t at = 7; at < 14; ++at) {
        EXPECT_EQ(given.points[at].group, 8);
        EXPECT_EQ(kt.samples[0][at].empty(), at != 7) << given.points[at].k;
        EXPECT_EQ(kt.ns[at].median, kt.ns[7].median);  // Each k shows its group's times.
    }
}

namespace {

// Faster at every larger k, but the first two samples of k 8 and of k 15,
// the two groups after k 7, come out five times as slow (their first three
// calls: a sample shorter than min_sample_ns is sized by a call of its
// own): a burst of noise that would turn the walk there.
int noisy_calls[1001];
double ever_faster_but_noisy_twice(int k) {
    const bool noisy = (k == 8 || k == 15) && noisy_calls[k]++ < 3;
    return (noisy ? 5e6 : 1e6) / k;
}

}  // namespace

// The groups whose samples turn a walk are timed again before it stops on
// them: a burst of noise on two groups in a row does not end it, and the
// walk goes on to n; a time that has really turned still stops it.
TEST(SweepWalk, TimesTheGroupsThatTurnedItAgainBeforeStopping) {
    std::fill(std::begin(noisy_calls), std::end(noisy_calls), 0);
    const setsort::SetSweep noisy = made_up_sweep(1000, ever_faster_but_noisy_twice, true);
    EXPECT_FALSE(noisy.walk.turned) << setsort::walk_text(noisy);
    EXPECT_EQ(noisy.walk.last_k, 1000);
    const std::size_t at_8 = 5;  // The groups start at k 1, 2, 3, 4, 7, 8, 15, ...
    ASSERT_EQ(noisy.points[at_8].k, 8);
    EXPECT_GE(noisy.kernels[0].samples[0][at_8].size(), 4u);  // Its two noisy samples in the walk, then two more.
    const setsort::SetSweep turning = made_up_sweep(1000, turns_at_16, true);
    EXPECT_TRUE(turning.walk.turned);
    EXPECT_EQ(turning.walk.last_k, 32);
}

// A sweep counts its set once before timing, only as far as decides the
// best over every k; a walk that goes past that is counted again: the
// counts of every k walked, the shifts of the group out of reach and the
// best over every k are the whole tree's, whether the walk stopped early or
// went on past the first count.
TEST(SweepWalk, PastTheFirstCountsReachCountsAsTheWholeTree) {
    constexpr int n = 5000;
    std::vector<int> order(n);
    for (int i = 0; i < n; ++i) order[static_cast<std::size_t>(i)] = (i * 7919) % n;  // As made_up_sweep's.
    const setsort::SplitTreeTally whole = setsort::tally_split_tree(order);
    ASSERT_LT(setsort::tally_for_sweep(order, 0).reach, n);  // Decided below n: the walk to n passes it.
    const setsort::BestOverEveryK want = setsort::best_over_every_k(whole);
    for (double (*time_at)(int) : {turns_at_16, ever_faster}) {
        const setsort::SetSweep sweep = made_up_sweep(n, time_at, true);
        // Ever faster walks past the first count's reach until a group's
        // shifts alone are out of reach; their number is the whole tree's.
        if (time_at == ever_faster) {
            EXPECT_GT(sweep.points.back().k, 512);
            ASSERT_TRUE(sweep.walk.out_of_reach);
            EXPECT_EQ(sweep.walk.out_of_reach->shifts,
                      setsort::key_counts_at(whole, sweep.walk.out_of_reach->k).insertion_shifts);
        }
        for (const setsort::SweepPoint& p : sweep.points) {
            const setsort::KeyCounts c = setsort::key_counts_at(whole, p.k);
            ASSERT_EQ(p.merge_comparisons, c.merge_comparisons) << p.k;
            ASSERT_EQ(p.insertion_shifts, c.insertion_shifts) << p.k;
            ASSERT_EQ(p.insertion_comparisons, c.insertion_comparisons) << p.k;
        }
        EXPECT_EQ(sweep.every_k.least_work_k, want.least_work_k);
        EXPECT_EQ(sweep.every_k.least_work, want.least_work);
        EXPECT_EQ(sweep.every_k.fewest_comparisons_k, want.fewest_comparisons_k);
        EXPECT_EQ(sweep.every_k.fewest_comparisons, want.fewest_comparisons);
    }
}

// Whether a set's values repeat, which decides between the exact null and
// the shuffles, is learnt from its first timed sort when its count stops
// short of n: a set of 4,000 distinct values, the same with one value
// twice, and that one swept by the stable rule, which counts ranks.
TEST(SweepSet, LearnsWhetherValuesRepeatFromItsTimedSorts) {
    std::vector<int> distinct(4000);
    for (int i = 0; i < 4000; ++i) distinct[static_cast<std::size_t>(i)] = (i * 7919) % 4000;
    std::vector<int> twice = distinct;
    twice[10] = twice[11];
    ASSERT_LT(setsort::tally_for_sweep(twice, 16).reach, 4000);  // Its count stops short of n.
    setsort::SweepSettings settings;
    settings.ks = {1, 16};
    settings.repeat = 1;
    settings.trials = 1;
    settings.shuffles = 20;
    settings.kernels = {setsort::fastest_kernel()};
    const struct {
        const std::vector<int>* values;
        bool stable;
        bool distinct;
    } cases[] = {{&distinct, false, true}, {&twice, false, false}, {&twice, true, true}};
    for (const auto& c : cases) {
        settings.stable = c.stable;
        const setsort::SetSweep sweep = setsort::sweep_set(1, *c.values, settings);
        EXPECT_EQ(sweep.distinct, c.distinct) << c.stable;
        EXPECT_EQ(sweep.shuffles > 0, !c.distinct) << c.stable;
    }
}

namespace {

// The progress line's words, which ksweep and the Python package both write
// after their own names: where the sweep is, and the time left when there
// is some.
TEST(SweepProgressText, SaysTheRoundTheKAndTheTimeLeft) {
    const struct {
        setsort::SweepProgress at;
        double more_ns;
        const char* says;
    } rows[] = {
        {{0, 15, 5, 0}, 0, "warm-up, k = 5"},
        {{3, 15, 40, 2.5e9}, 0, "round 3 of 15, k = 40; about 2.50 s left"},
        {{1, 1, 1, 0}, 7.5e8, "round 1 of 1, k = 1; about 750 ms left"},
        {{2, 4, 9, 1e9}, 5e8, "round 2 of 4, k = 9; about 1.50 s left"},
        {{0, 0, 0, 3e9, 40, 200}, 0, "the null, 40 of at most 200 shuffles; at most about 3.00 s left"},
        {{0, 0, 0, 0, 199, 200}, 0, "the null, 199 of at most 200 shuffles"},
    };
    for (const auto& row : rows) EXPECT_EQ(setsort::progress_text(row.at, row.more_ns), row.says);
}

}  // namespace

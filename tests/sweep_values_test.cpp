// The sweep of k for values of any type: its counts are the hybrid sort's
// of those values at every k (by either tie rule), its one series of times
// is named for what ran, and a sweep of ints through it counts as the int
// sweep does.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "setsort/analysis/Shapes.h"
#include "setsort/analysis/SweepValues.h"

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

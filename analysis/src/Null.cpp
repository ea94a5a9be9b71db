// The null of a set: exact for distinct values, else from shuffles of the
// set's own values, each tallied on a thread of its own and judged by the
// family-wise p as they come.
#include "setsort/analysis/Null.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <exception>
#include <functional>
#include <thread>
#include <utility>

#include "BlockTally.h"
#include "Shuffle.h"
#include "setsort/analysis/Comparisons.h"

namespace setsort {

Null null_for(std::span<const int> values, const std::vector<int>& ks, int shuffles, std::uint32_t seed,
              const std::function<void()>& poll, const NullOptions& options) {
    Null null;
    const long long n = static_cast<long long>(values.size());
    const auto repeat = [&] {
        std::vector<int> order(values.begin(), values.end());
        std::sort(order.begin(), order.end());
        return std::adjacent_find(order.begin(), order.end()) != order.end();
    };
    if (!(options.values_repeat ? *options.values_repeat : repeat())) {
        for (const int k : ks) {
            const ExpectedCounts<double> sd = count_sds(n, k);
            null.mean.push_back(expected_counts<double>(n, k));
            null.sd.push_back(sd);
            // The two counts are independent, so their variances add.
            null.sd_total.push_back(std::hypot(sd.merge_comparisons, sd.insertion_shifts));
            const double insertion_variance = comparison_variances<double>(n, k).insertion_shifts;
            null.insertion_comparisons_mean.push_back(expected_comparisons<double>(n, k).insertion_shifts);
            null.insertion_comparisons_sd.push_back(std::sqrt(insertion_variance));
            null.key_comparisons_sd.push_back(std::hypot(sd.merge_comparisons, std::sqrt(insertion_variance)));
        }
        return null;
    }
    if (shuffles == 0) {  // No null: nothing to judge by.
        null.source = Null::Source::shuffles;
        const double none = std::nan("");
        null.mean.assign(ks.size(), {none, none});
        null.sd.assign(ks.size(), {none, none});
        null.sd_total.assign(ks.size(), none);
        null.insertion_comparisons_mean.assign(ks.size(), none);
        null.insertion_comparisons_sd.assign(ks.size(), none);
        null.key_comparisons_sd.assign(ks.size(), none);
        null.shuffled_totals.assign(ks.size(), {});
        return null;
    }
    return shuffled_null(values, ks, shuffles, seed, poll, options);
}

namespace {

// The fixed scale of family_statistic at ks of n values, found once for
// every shuffle: the distinct values' mean and sd of the total at each k.
class FamilyScale {
public:
    FamilyScale(long long n, const std::vector<int>& ks) {
        for (const int k : ks) {
            const ExpectedCounts<double> mean = expected_counts<double>(n, k);
            const ExpectedCounts<double> sd = count_sds(n, k);
            mean_.push_back(mean.merge_comparisons + mean.insertion_shifts);
            spread_.push_back(std::hypot(sd.merge_comparisons, sd.insertion_shifts));
        }
    }

    // The largest |total - mean| / sd over the ks with a spread.
    double of(const std::vector<std::int64_t>& totals) const {
        double largest = 0;
        for (std::size_t at = 0; at < mean_.size(); ++at) {
            if (!(spread_[at] > 0)) continue;
            largest = std::max(largest, std::abs(static_cast<double>(totals[at]) - mean_[at]) / spread_[at]);
        }
        return largest;
    }

private:
    std::vector<double> mean_;
    std::vector<double> spread_;
};

}  // namespace

double family_statistic(long long n, const std::vector<int>& ks, const std::vector<std::int64_t>& totals) {
    return FamilyScale(n, ks).of(totals);
}

namespace {

// What a thread keeps from one shuffle to the next, so that each shuffle
// does not fault in fresh pages for a copy of the values: the order it
// shuffles and counts, and the shuffle's buffers.
struct ShuffleScratch {
    std::vector<int> order;
    detail::ShuffleBuffers buffers;
};

// The counts at every k of ks of shuffle number `shuffle` of values, its
// order drawn from seed and shuffle alone (so that shuffles counted on any
// thread, in any order, are the same), tallied up to the largest k.
std::vector<KeyCounts> shuffle_counts(std::span<const int> values, const std::vector<int>& ks, std::uint32_t seed,
                                      int shuffle_number, ShuffleScratch& scratch) {
    scratch.order.assign(values.begin(), values.end());
    detail::SplitMix64 rng = detail::shuffle_generator(seed, static_cast<std::uint32_t>(shuffle_number));
    detail::shuffle_values(scratch.order, rng, scratch.buffers);
    const SplitTreeTally tally = detail::tally_up_to(scratch.order, ks.empty() ? 1 : ks.back());
    std::vector<KeyCounts> counts;
    for (const int k : ks) counts.push_back(key_counts_at(tally, k));
    return counts;
}

// Most bytes the shuffles counted at once may hold: each thread keeps its
// order and, for a shuffle in buckets, the values scattered and their
// buckets, about three copies of the values (and its caller's values
// beside them).
constexpr std::size_t max_null_bytes = std::size_t{1} << 30;

// The counts of shuffles first to first + count - 1, on up to jobs threads.
std::vector<std::vector<KeyCounts>> shuffles_counted(std::span<const int> values, const std::vector<int>& ks,
                                                     std::uint32_t seed, int first, int count, int jobs,
                                                     std::vector<ShuffleScratch>& scratch) {
    std::vector<std::vector<KeyCounts>> out(static_cast<std::size_t>(count));
    if (count == 1 || jobs == 1) {
        for (int s = 0; s < count; ++s) {
            out[static_cast<std::size_t>(s)] = shuffle_counts(values, ks, seed, first + s, scratch.front());
        }
        return out;
    }
    std::vector<std::thread> threads;
    std::vector<std::exception_ptr> errors(static_cast<std::size_t>(count));
    for (int s = 0; s < count; ++s) {
        threads.emplace_back([&, s] {
            try {
                out[static_cast<std::size_t>(s)] =
                    shuffle_counts(values, ks, seed, first + s, scratch[static_cast<std::size_t>(s)]);
            } catch (...) {
                errors[static_cast<std::size_t>(s)] = std::current_exception();
            }
        });
    }
    for (std::thread& t : threads) t.join();
    for (const std::exception_ptr& e : errors) {
        if (e) std::rethrow_exception(e);
    }
    return out;
}

}  // namespace

namespace {

// The running sums of the shuffles' counts at each k, from which the null's
// means and standard deviations come.
class ShuffleSums {
public:
    explicit ShuffleSums(std::size_t ks) : sum_(ks), squares_(ks), comparisons_(ks) {}

    // Adds one shuffle's counts at every k, keeping its totals in
    // null.shuffled_totals and in totals.
    void add(const std::vector<KeyCounts>& shuffle, Null& null, std::vector<std::int64_t>& totals) {
        for (std::size_t at = 0; at < sum_.size(); ++at) {
            const KeyCounts& c = shuffle[at];
            const auto m = static_cast<double>(c.merge_comparisons);
            const auto i = static_cast<double>(c.insertion_shifts);
            sum_[at].merge_comparisons += m;
            sum_[at].insertion_shifts += i;
            squares_[at].merge_comparisons += m * m;
            squares_[at].insertion_shifts += i * i;
            null.shuffled_totals[at].push_back(c.total());
            totals[at] = c.total();
            const auto insertion = static_cast<double>(c.insertion_comparisons);
            const auto key = static_cast<double>(c.key_comparisons());
            comparisons_[at][0] += insertion;
            comparisons_[at][1] += insertion * insertion;
            comparisons_[at][2] += key;
            comparisons_[at][3] += key * key;
        }
    }

    // The means and standard deviations of null at every k, from the
    // `taken` shuffles added.
    void finish(Null& null, int taken) const {
        const auto r = static_cast<double>(taken);
        // The sample standard deviation (over r - 1), 0 for one shuffle.
        const auto sd_of = [r](double total, double total_squares) {
            if (r < 2) return 0.0;
            return std::sqrt(std::max(0.0, (total_squares - total * total / r) / (r - 1)));
        };
        for (std::size_t at = 0; at < sum_.size(); ++at) {
            null.mean.push_back({sum_[at].merge_comparisons / r, sum_[at].insertion_shifts / r});
            null.sd.push_back({sd_of(sum_[at].merge_comparisons, squares_[at].merge_comparisons),
                               sd_of(sum_[at].insertion_shifts, squares_[at].insertion_shifts)});
            double total = 0;
            double total_squares = 0;
            for (const std::int64_t t : null.shuffled_totals[at]) {
                total += static_cast<double>(t);
                total_squares += static_cast<double>(t) * static_cast<double>(t);
            }
            // The counts of shuffles of repeated values need not be
            // independent: the total's spread is its own.
            null.sd_total.push_back(sd_of(total, total_squares));
            null.insertion_comparisons_mean.push_back(comparisons_[at][0] / r);
            null.insertion_comparisons_sd.push_back(sd_of(comparisons_[at][0], comparisons_[at][1]));
            null.key_comparisons_sd.push_back(sd_of(comparisons_[at][2], comparisons_[at][3]));
        }
    }

private:
    std::vector<ExpectedCounts<double>> sum_;
    std::vector<ExpectedCounts<double>> squares_;
    // Per k: the sums and the sums of squares of the insertion comparisons
    // and of the key comparisons.
    std::vector<std::array<double, 4>> comparisons_;
};

// The shuffles counted at once: as many as options.jobs asks, within
// max_null_bytes for the copies they keep.
int null_jobs(std::size_t values, const NullOptions& options) {
    const std::size_t per_shuffle = std::max<std::size_t>(values * 3 * sizeof(int), 1);
    return static_cast<int>(
        std::clamp<std::size_t>(max_null_bytes / per_shuffle, 1, static_cast<std::size_t>(std::max(options.jobs, 1))));
}

}  // namespace

Null shuffled_null(std::span<const int> values, const std::vector<int>& ks, int shuffles, std::uint32_t seed,
                   const std::function<void()>& poll, const NullOptions& options) {
    Null null;
    null.source = Null::Source::shuffles;
    const int most = std::max(shuffles, 1);
    const std::size_t count = ks.size();
    const bool family = options.observed.size() == count && count > 0;
    const FamilyScale scale(static_cast<long long>(values.size()), ks);
    const double observed = family ? scale.of(options.observed) : 0;
    const int jobs = null_jobs(values.size(), options);
    std::vector<ShuffleScratch> scratch(static_cast<std::size_t>(jobs));
    ShuffleSums sums(count);
    null.shuffled_totals.assign(count, {});
    int taken = 0;
    int far = 0;  // Shuffles whose family statistic reaches the observed one.
    double farthest = 0;  // The largest family statistic of a shuffle.
    bool stopped = false;
    bool stopped_far = false;
    std::vector<std::int64_t> totals(count);
    const auto started = std::chrono::steady_clock::now();
    while (taken < most && !stopped) {
        if (poll) poll();
        const int block = std::min(jobs, most - taken);
        for (const std::vector<KeyCounts>& shuffle : shuffles_counted(values, ks, seed, taken, block, jobs, scratch)) {
            if (poll) poll();
            sums.add(shuffle, null, totals);
            ++taken;
            if (family) {
                const double statistic = scale.of(totals);
                far += statistic >= observed;
                farthest = std::max(farthest, statistic);
                stopped_far = far == 0 && taken >= min_null_shuffles && observed > far_stop_factor * farthest;
                stopped = stopped_far || (far >= null_stop_after && taken >= min_null_shuffles);
            }
            if (stopped) break;
        }
        if (options.progress && !stopped && taken < most) {
            const double spent = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - started).count();
            options.progress(taken, most, spent / taken * (most - taken));
        }
    }
    null.shuffles = taken;
    if (family && taken >= min_null_shuffles) {  // Fewer tell no spread (deviation), so no p either.
        null.family.shuffles = taken;
        null.family.stopped = stopped && !stopped_far;
        null.family.stopped_far = stopped_far;
        // Besag and Clifford's h / L when h reached its stop; else (h + 1) / (L + 1), which a set far out stops at.
        null.family.p = null.family.stopped ? static_cast<double>(far) / taken : static_cast<double>(1 + far) / (taken + 1);
    }
    sums.finish(null, taken);
    return null;
}

Deviation deviation(const Null& null, std::size_t at, std::int64_t total) {
    Deviation d;
    const double sd = null.sd_total[at];
    const double mean = null.mean[at].merge_comparisons + null.mean[at].insertion_shifts;
    if (!(sd > 0)) return d;
    if (null.source == Null::Source::shuffles && null.shuffles < min_null_shuffles) return d;  // Too few to tell.
    d.defined = true;
    const double off = static_cast<double>(total) - mean;
    d.z = off / sd;
    if (null.source == Null::Source::exact) {
        d.p = std::erfc(std::abs(d.z) / std::sqrt(2.0));
        return d;
    }
    long long far = 0;
    for (const std::int64_t t : null.shuffled_totals[at]) far += std::abs(static_cast<double>(t) - mean) >= std::abs(off);
    d.p_resolution = 1.0 / (null.shuffles + 1);
    d.p = static_cast<double>(1 + far) * d.p_resolution;
    return d;
}

}  // namespace setsort

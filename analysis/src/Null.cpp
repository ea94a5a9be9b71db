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
#include "LaneTally.h"
#include "Shuffle.h"
#include "setsort/analysis/Comparisons.h"
#include "setsort/split_tree.h"

namespace setsort {

namespace {

// The ranges of one depth of the split tree hold one of at most two
// lengths, under parents of at most two: a few entries per depth, looked
// up by a short scan instead of a map.
struct DepthTally {
    std::vector<SplitTreeTally::Merges> merges;
    std::vector<SplitTreeTally::Inversions> inversions;

    void add_merge(long long length, std::int64_t comparisons) {
        for (auto& m : merges) {
            if (m.length == length) {
                m.comparisons += comparisons;
                return;
            }
        }
        merges.push_back({length, comparisons});
    }
    void add_inversions(long long length, long long parent_length, std::int64_t count, std::int64_t loop_ends) {
        for (auto& i : inversions) {
            if (i.length == length && i.parent_length == parent_length) {
                i.inversions += count;
                i.loop_ends += loop_ends;
                return;
            }
        }
        inversions.push_back({length, parent_length, count, loop_ends});
    }
};

// A merge sort over the split tree at k = 1 that tallies every range: of
// its own copy of values, or of values in place (which it sorts).
class Tallier {
public:
    explicit Tallier(std::span<const int> values) : own_(values.begin(), values.end()), a_(own_) {}
    explicit Tallier(std::span<int> values) : a_(values) {}

    SplitTreeTally tally() {
        SplitTreeTally out;
        out.n = static_cast<long long>(a_.size());
        left_.resize(a_.size());
        if (!a_.empty()) sort(0, static_cast<int>(a_.size()) - 1, 0, 0);
        return gathered(out);
    }

    // The tally of the ranges of at most max_length values only; the
    // merges of the longer ranges as one entry, of length n, counted
    // without merging (top_merges), and without their inversions.
    SplitTreeTally tally_up_to(long long max_length) {
        SplitTreeTally out;
        out.n = static_cast<long long>(a_.size());
        if (a_.empty()) return out;
        if (out.n <= max_length) return tally();
        left_.resize(static_cast<std::size_t>(max_length));
        tally_below(0, static_cast<int>(a_.size()) - 1, 0, max_length);
        std::int64_t top = 0;
        top_merges(0, static_cast<int>(a_.size()) - 1, max_length, top);
        out.merges.push_back({out.n, top});
        return gathered(out);
    }

private:
    // The merge comparisons of every range of more than max_length values
    // under a_[p..r], added to total, without merging: the ranges of at
    // most max_length below them are sorted (tally_below), and a merge of
    // runs A and B compares |A| + |B| values less those left in one run when
    // the other runs out, which their largest values and a binary search of
    // each sorted piece find. Returns the largest value of a_[p..r].
    int top_merges(int p, int r, long long max_length, std::int64_t& total) const {
        if (r - p + 1 <= max_length) return a_[static_cast<std::size_t>(r)];
        const int q = split_tree::split_at(p, r);
        const int left_last = top_merges(p, q, max_length, total);
        const int right_last = top_merges(q + 1, r, max_length, total);
        // As split_tree::merge_comparisons: when the left run ends below the
        // right one, the right values above its last are left; else the
        // left values not below the right's last.
        const std::int64_t left_over = left_last < right_last ? above(q + 1, r, left_last, max_length, false)
                                                              : above(p, q, right_last, max_length, true);
        total += r - p + 1 - left_over;
        return std::max(left_last, right_last);
    }

    // The values of a_[p..r] above bound (or equal to it too, with
    // or_equal), counted over its sorted pieces of at most max_length.
    std::int64_t above(int p, int r, int bound, long long max_length, bool or_equal) const {
        if (r - p + 1 <= max_length) {
            const int least = a_[static_cast<std::size_t>(p)];
            const int most = a_[static_cast<std::size_t>(r)];
            if (or_equal ? most < bound : most <= bound) return 0;  // Most pieces, on most data: one look.
            if (or_equal ? least >= bound : least > bound) return r - p + 1;
            const auto first = a_.begin() + p;
            const auto last = a_.begin() + r + 1;
            return last - (or_equal ? std::lower_bound(first, last, bound) : std::upper_bound(first, last, bound));
        }
        const int q = split_tree::split_at(p, r);
        return above(p, q, bound, max_length, or_equal) + above(q + 1, r, bound, max_length, or_equal);
    }

    // Tallies every range of at most max_length values under a_[p..r].
    void tally_below(int p, int r, int depth, long long max_length) {
        const long long length = r - p + 1;
        const int q = split_tree::split_at(p, r);
        for (const auto& [from, to] : {std::pair{p, q}, std::pair{q + 1, r}}) {
            if (to - from + 1 <= max_length) {
                sort(from, to, depth + 1, length);
            } else {
                tally_below(from, to, depth + 1, max_length);
            }
        }
    }

    SplitTreeTally& gathered(SplitTreeTally& out) {
        // The ranges of one value under a parent hold no work: one entry,
        // so that their length is known.
        if (out.n >= 2) out.inversions.push_back({1, 2, 0, 0});
        for (const DepthTally& d : depths_) {
            out.merges.insert(out.merges.end(), d.merges.begin(), d.merges.end());
            out.inversions.insert(out.inversions.end(), d.inversions.begin(), d.inversions.end());
        }
        return out;
    }

    // Sorts a_[p..r], the range at depth under a parent of parent_length
    // values, tallies it and returns its inversions.
    std::int64_t sort(int p, int r, int depth, long long parent_length) {
        if (depths_.size() <= static_cast<std::size_t>(depth)) depths_.resize(static_cast<std::size_t>(depth) + 1);
        const long long length = r - p + 1;
        // The ranges of one and two values, most of the tree's, in a few
        // steps: one value is sorted, without work; two are one comparison.
        if (length == 1 && parent_length > 0) return 0;
        if (length == 2) {
            int& x = a_[static_cast<std::size_t>(p)];
            int& y = a_[static_cast<std::size_t>(p) + 1];
            const std::int64_t inverted = x > y;
            depths_[static_cast<std::size_t>(depth)].add_merge(2, 1);
            depths_[static_cast<std::size_t>(depth)].add_inversions(2, parent_length, inverted, 1 - inverted);
            if (inverted) std::swap(x, y);
            return inverted;
        }
        const std::int64_t loop_ends = loop_ends_of(p, r);
        std::int64_t inversions = 0;
        if (!split_tree::is_leaf(length, 1LL)) {
            const int q = split_tree::split_at(p, r);
            inversions = sort(p, q, depth + 1, length) + sort(q + 1, r, depth + 1, length);
            depths_[static_cast<std::size_t>(depth)].add_merge(
                length, split_tree::merge_comparisons(a_.begin() + p, a_.begin() + q + 1, a_.begin() + q + 1,
                                                      a_.begin() + r + 1, std::less<>()));
            inversions += merge_counting_inversions(p, q, r);
        }
        depths_[static_cast<std::size_t>(depth)].add_inversions(length, parent_length, inversions, loop_ends);
        return inversions;
    }

    // The comparisons that end an inner loop of insertion sort of a_[p..r],
    // still in its first order: its keys after the first not below every
    // key before them.
    std::int64_t loop_ends_of(int p, int r) const {
        std::int64_t ends = 0;
        int least = a_[static_cast<std::size_t>(p)];
        for (int j = p + 1; j <= r; ++j) {
            const int key = a_[static_cast<std::size_t>(j)];
            ends += key >= least;
            least = std::min(least, key);
        }
        return ends;
    }

    // Merges the ascending a_[p..q] and a_[q+1..r] (a range of the split
    // tree: the left run as long as the right or one longer); returns the
    // pairs of a left value above a right one. Equal values go left first,
    // so that each right value passes exactly the left values above it.
    // Both ends at once, as two chains of steps that do not wait on each
    // other: the front places the first half, the back the last, and with
    // runs this even neither end runs out of a run before its half is
    // placed; a value left between them (an odd length) goes in the middle.
    // Without a branch on the values: on a sort's values it would guess
    // the run wrong half the time (bench/README.md, "Exact counts,
    // untimed").
    std::int64_t merge_counting_inversions(int p, int q, int r) {
        const int n = r - p + 1;
        const int n1 = q - p + 1;
        std::copy(a_.begin() + p, a_.begin() + r + 1, left_.begin());
        const int* left = left_.data();
        const int* right = left + n1;
        int* front = a_.data() + p;
        int* back = a_.data() + r;
        int i = 0;            // The front's next left and right values.
        int j = 0;
        int i_back = n1 - 1;  // The back's.
        int j_back = n - n1 - 1;
        std::int64_t inversions = 0;
        for (int step = 0; step < n / 2; ++step) {
            // The front takes the right value only when below: it passes
            // every left value not yet placed, at either end.
            const int x = left[i];
            const int y = right[j];
            const int take_right = y < x;
            *front++ = take_right ? y : x;
            inversions += static_cast<std::int64_t>(n1 - i) & -static_cast<std::int64_t>(take_right);
            j += take_right;
            i += 1 - take_right;
            // The back takes the left value only when above: a right value
            // it takes lies below every left value it placed before.
            const int x_back = left[i_back];
            const int y_back = right[j_back];
            const int take_left = x_back > y_back;
            *back-- = take_left ? x_back : y_back;
            inversions += static_cast<std::int64_t>(n1 - 1 - i_back) & -static_cast<std::int64_t>(1 - take_left);
            i_back -= take_left;
            j_back -= 1 - take_left;
        }
        if (n % 2 == 1) {
            const bool from_left = i <= i_back;
            *front = from_left ? left[i] : right[j];
            if (!from_left) inversions += n1 - i;
        }
        return inversions;
    }

    std::vector<int> own_;  // The copy, when it sorts one.
    std::span<int> a_;
    std::vector<int> left_;  // A merge's runs.
    std::vector<DepthTally> depths_;
};

// The tally of values up to max_length, as tally_split_tree_up_to (values
// may be reordered by it): the blocks side by side when they are short
// enough, else a block at a time.
SplitTreeTally tally_up_to(std::span<int> values, long long max_length) {
    max_length = std::max(max_length, 1LL);
    const auto n = static_cast<long long>(values.size());
    // A set no longer than its blocks would be is tallied whole.
    const auto whole = [values] { return Tallier(values).tally(); };
    if (max_length <= detail::max_lane_block) {
        const long long blocks = std::max(max_length, detail::min_lane_block);
        return n > blocks ? detail::tally_lanes(values, blocks, detail::best_lane_isa()) : whole();
    }
    return n > max_length ? detail::tally_blocks(values, max_length) : whole();
}

}  // namespace

SplitTreeTally detail::tally_blocks(std::span<int> values, long long max_length) {
    return Tallier(values).tally_up_to(max_length);
}

SplitTreeTally tally_split_tree(std::span<const int> values) { return Tallier(values).tally(); }

SplitTreeTally tally_split_tree_up_to(std::span<const int> values, long long max_length) {
    std::vector<int> copy(values.begin(), values.end());
    return tally_up_to(copy, max_length);
}

ExpectedCounts<std::int64_t> counts_at(const SplitTreeTally& tally, int k) {
    const long long threshold = std::max(k, 1);
    ExpectedCounts<std::int64_t> counts;
    for (const SplitTreeTally::Merges& m : tally.merges) {
        if (m.length > threshold) counts.merge_comparisons += m.comparisons;
    }
    for (const SplitTreeTally::Inversions& i : tally.inversions) {
        const bool parent_merges = i.parent_length == 0 || i.parent_length > threshold;
        if (i.length <= threshold && parent_merges) counts.insertion_shifts += i.inversions;
    }
    return counts;
}

KeyCounts key_counts_at(const SplitTreeTally& tally, int k) {
    const ExpectedCounts<std::int64_t> counts = counts_at(tally, k);
    KeyCounts key{counts.merge_comparisons, counts.insertion_shifts, counts.insertion_shifts};
    const long long threshold = std::max(k, 1);
    for (const SplitTreeTally::Inversions& i : tally.inversions) {
        const bool parent_merges = i.parent_length == 0 || i.parent_length > threshold;
        if (i.length <= threshold && parent_merges) key.insertion_comparisons += i.loop_ends;
    }
    return key;
}

BestOverEveryK best_over_every_k(const SplitTreeTally& tally) {
    std::vector<long long> lengths;
    for (const SplitTreeTally::Inversions& i : tally.inversions) lengths.push_back(i.length);
    std::sort(lengths.begin(), lengths.end());
    lengths.erase(std::unique(lengths.begin(), lengths.end()), lengths.end());
    BestOverEveryK best;
    bool first = true;
    for (const long long length : lengths) {
        const int k = static_cast<int>(length);
        const KeyCounts c = key_counts_at(tally, k);
        if (first || c.total() < best.least_work) best.least_work_k = k, best.least_work = c.total();
        if (first || c.key_comparisons() < best.fewest_comparisons) {
            best.fewest_comparisons_k = k, best.fewest_comparisons = c.key_comparisons();
        }
        first = false;
    }
    return best;
}

Null null_for(std::span<const int> values, const std::vector<int>& ks, int shuffles, std::uint32_t seed,
              const std::function<void()>& poll, const NullOptions& options) {
    Null null;
    std::vector<int> order(values.begin(), values.end());
    std::sort(order.begin(), order.end());
    const long long n = static_cast<long long>(values.size());
    if (std::adjacent_find(order.begin(), order.end()) == order.end()) {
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
    const SplitTreeTally tally = tally_up_to(scratch.order, ks.empty() ? 1 : ks.back());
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

Null shuffled_null(std::span<const int> values, const std::vector<int>& ks, int shuffles, std::uint32_t seed,
                   const std::function<void()>& poll, const NullOptions& options) {
    Null null;
    null.source = Null::Source::shuffles;
    const int most = std::max(shuffles, 1);
    const std::size_t count = ks.size();
    const long long n = static_cast<long long>(values.size());
    const bool family = options.observed.size() == count && count > 0;
    const FamilyScale scale(n, ks);
    const double observed = family ? scale.of(options.observed) : 0;
    const std::size_t per_shuffle = std::max<std::size_t>(values.size() * 3 * sizeof(int), 1);
    const int jobs = static_cast<int>(std::clamp<std::size_t>(max_null_bytes / per_shuffle, 1,
                                                              static_cast<std::size_t>(std::max(options.jobs, 1))));
    std::vector<ShuffleScratch> scratch(static_cast<std::size_t>(jobs));
    std::vector<ExpectedCounts<double>> sum(count);
    std::vector<ExpectedCounts<double>> squares(count);
    // Per k: the sums and the sums of squares of the insertion comparisons
    // and of the key comparisons.
    std::vector<std::array<double, 4>> comparisons(count);
    null.shuffled_totals.assign(count, {});
    int taken = 0;
    int far = 0;  // Shuffles whose family statistic reaches the observed one.
    bool stopped = false;
    std::vector<std::int64_t> totals(count);
    const auto started = std::chrono::steady_clock::now();
    while (taken < most && !stopped) {
        if (poll) poll();
        const int block = std::min(jobs, most - taken);
        for (const std::vector<KeyCounts>& shuffle : shuffles_counted(values, ks, seed, taken, block, jobs, scratch)) {
            if (poll) poll();
            for (std::size_t at = 0; at < count; ++at) {
                const KeyCounts& c = shuffle[at];
                const auto m = static_cast<double>(c.merge_comparisons);
                const auto i = static_cast<double>(c.insertion_shifts);
                sum[at].merge_comparisons += m;
                sum[at].insertion_shifts += i;
                squares[at].merge_comparisons += m * m;
                squares[at].insertion_shifts += i * i;
                null.shuffled_totals[at].push_back(c.total());
                totals[at] = c.total();
                const auto insertion = static_cast<double>(c.insertion_comparisons);
                const auto key = static_cast<double>(c.key_comparisons());
                comparisons[at][0] += insertion;
                comparisons[at][1] += insertion * insertion;
                comparisons[at][2] += key;
                comparisons[at][3] += key * key;
            }
            ++taken;
            if (family) {
                far += scale.of(totals) >= observed;
                stopped = far >= null_stop_after && taken >= min_null_shuffles;
            }
            if (stopped) break;
        }
        if (options.progress && !stopped && taken < most) {
            const double spent = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - started).count();
            options.progress(taken, most, spent / taken * (most - taken));
        }
    }
    null.shuffles = taken;
    if (family) {
        null.family.shuffles = taken;
        null.family.stopped = stopped;
        null.family.p = stopped ? static_cast<double>(far) / taken : static_cast<double>(1 + far) / (taken + 1);
    }
    const auto r = static_cast<double>(taken);
    // The sample standard deviation (over r - 1), 0 for one shuffle.
    const auto sd_of = [r](double total, double total_squares) {
        if (r < 2) return 0.0;
        return std::sqrt(std::max(0.0, (total_squares - total * total / r) / (r - 1)));
    };
    for (std::size_t at = 0; at < count; ++at) {
        null.mean.push_back({sum[at].merge_comparisons / r, sum[at].insertion_shifts / r});
        null.sd.push_back({sd_of(sum[at].merge_comparisons, squares[at].merge_comparisons),
                           sd_of(sum[at].insertion_shifts, squares[at].insertion_shifts)});
        double total = 0;
        double total_squares = 0;
        for (const std::int64_t t : null.shuffled_totals[at]) {
            total += static_cast<double>(t);
            total_squares += static_cast<double>(t) * static_cast<double>(t);
        }
        // The counts of shuffles of repeated values need not be independent:
        // the total's spread is its own.
        null.sd_total.push_back(sd_of(total, total_squares));
        null.insertion_comparisons_mean.push_back(comparisons[at][0] / r);
        null.insertion_comparisons_sd.push_back(sd_of(comparisons[at][0], comparisons[at][1]));
        null.key_comparisons_sd.push_back(sd_of(comparisons[at][2], comparisons[at][3]));
    }
    return null;
}

Deviation deviation(const Null& null, std::size_t at, std::int64_t total) {
    Deviation d;
    const double sd = null.sd_total[at];
    const double mean = null.mean[at].merge_comparisons + null.mean[at].insertion_shifts;
    if (!(sd > 0)) return d;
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

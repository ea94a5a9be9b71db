// The split tree's tally of one order of a set: every range's merge
// comparisons and inversions, from which the counts at every k follow, by
// one merge sort over the tree at k = 1 (or, up to a largest k, with the
// blocks side by side, LaneTally.cpp), and the counts and the best k read
// from it.
#include "setsort/analysis/Tally.h"

#include <algorithm>
#include <array>
#include <utility>

#include "BlockTally.h"
#include "LaneTally.h"
#include "setsort/analysis/Comparisons.h"
#include "setsort/hybrid_sort.h"
#include "setsort/split_tree.h"

namespace setsort {

namespace {

// The k of the uncounted sort of a block whose counts the lanes found:
// any k sorts it, this one at about the fastest k's speed.
constexpr int block_sort_k = 64;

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
        out.values_repeat = std::adjacent_find(a_.begin(), a_.end()) != a_.end();  // Sorted now.
        out.reach = out.n;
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
        out.reach = max_length;
        left_.resize(static_cast<std::size_t>(max_length));
        tally_below(0, static_cast<int>(a_.size()) - 1, 0, max_length);
        std::int64_t top = 0;
        top_merges(0, static_cast<int>(a_.size()) - 1, max_length, top);
        out.merges.push_back({out.n, top});
        return gathered(out);
    }

    // As tally, for more values than a block holds, with the blocks' own
    // counts taken from blocks (as tally_up_to_over).
    SplitTreeTally tally_over(const detail::LaneBlocks& blocks, long long block_length) {
        blocks_ = &blocks;
        block_length_ = block_length;
        return with_blocks(tally(), blocks);
    }

    // As tally_up_to, for max_length above the blocks' length, with the
    // blocks' own counts taken from blocks (tallied side by side on
    // a_'s values, in their first order): each block is sorted uncounted,
    // and only the ranges longer than a block are merged with their
    // counts.
    SplitTreeTally tally_up_to_over(long long max_length, const detail::LaneBlocks& blocks, long long block_length) {
        blocks_ = &blocks;
        block_length_ = block_length;
        return with_blocks(tally_up_to(max_length), blocks);
    }

private:
    // out with the entries of the blocks' own ranges added.
    static SplitTreeTally with_blocks(SplitTreeTally out, const detail::LaneBlocks& blocks) {
        out.merges.insert(out.merges.end(), blocks.tally.merges.begin(), blocks.tally.merges.end());
        out.inversions.insert(out.inversions.end(), blocks.tally.inversions.begin(), blocks.tally.inversions.end());
        return out;
    }

    // Sorts the block a_[p..r], the next one, and returns its inversions.
    std::int64_t sorted_block(int p, int r) {
        SortOptions options;
        options.counted = false;
        options.scratch = &block_scratch_;
        (void)hybrid_sort(std::span<int>(a_.data() + p, static_cast<std::size_t>(r - p + 1)), block_sort_k, options);
        return blocks_->inversions[next_block_++];
    }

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
        if (length <= block_length_) return sorted_block(p, r);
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
    // The blocks' counts, when they were tallied side by side
    // (tally_up_to_over): the ranges up to block_length_ are then sorted
    // only, the next_block_'th taking the next block's inversions.
    const detail::LaneBlocks* blocks_ = nullptr;
    long long block_length_ = 0;
    std::size_t next_block_ = 0;
    SortScratch block_scratch_;
};

}  // namespace

SplitTreeTally detail::tally_blocks(std::span<int> values, long long max_length) {
    return Tallier(values).tally_up_to(max_length);
}

SplitTreeTally detail::tally_up_to(std::span<int> values, long long max_length) {
    max_length = std::max(max_length, 1LL);
    const auto n = static_cast<long long>(values.size());
    // A set no longer than its blocks would be is tallied whole.
    const auto whole = [values] { return Tallier(values).tally(); };
    if (max_length <= max_lane_block) {
        const long long blocks = std::max(max_length, min_lane_block);
        return n > blocks ? tally_lanes(values, blocks, best_lane_isa()) : whole();
    }
    if (n <= max_length) return whole();
    // Past the lanes' longest block: the blocks of that length side by
    // side, and the few levels above them up to max_length merged.
    const detail::LaneBlocks blocks = tally_lane_blocks(values, max_lane_block, best_lane_isa());
    return Tallier(values).tally_up_to_over(max_length, blocks, max_lane_block);
}


SplitTreeTally tally_split_tree(std::span<const int> values) {
    if (static_cast<long long>(values.size()) <= detail::max_lane_block) return Tallier(values).tally();
    return Tallier(values).tally_over(detail::tally_lane_blocks(values, detail::max_lane_block, detail::best_lane_isa()),
                                      detail::max_lane_block);
}

SplitTreeTally tally_split_tree_up_to(std::span<const int> values, long long max_length) {
    std::vector<int> copy(values.begin(), values.end());
    return detail::tally_up_to(copy, max_length);
}

namespace {

// True when tally, exact up to its reach, decides the best over every k:
// the shifts at its reach, which no larger k has fewer of, are no fewer
// than the least work and the fewest key comparisons up to there.
bool decides_every_k(const SplitTreeTally& tally) {
    const BestOverEveryK best = best_over_every_k(tally);
    const std::int64_t shifts = counts_at(tally, static_cast<int>(tally.reach)).insertion_shifts;
    return shifts >= best.least_work && shifts >= best.fewest_comparisons;
}

}  // namespace

SplitTreeTally tally_for_sweep(std::span<const int> values, long long at_least, bool learn_repeats) {
    const auto n = static_cast<long long>(values.size());
    const long long reach = std::max(at_least, detail::max_lane_block);
    if (reach >= n) return tally_split_tree(values);
    SplitTreeTally out;
    if (reach <= detail::max_lane_block) {
        // Up to the lanes' longest block, the lanes leave values as they
        // are (no copy to fault in), and the whole tree, when it is needed,
        // takes the same blocks' tally.
        detail::LaneTallies lanes = detail::tally_lanes_with_blocks(values, reach, detail::best_lane_isa());
        if (!decides_every_k(lanes.up_to)) return Tallier(values).tally_over(lanes.blocks, reach);
        out = std::move(lanes.up_to);
    } else {
        out = tally_split_tree_up_to(values, reach);
        if (!decides_every_k(out)) return tally_split_tree(values);
    }
    if (learn_repeats) out.values_repeat = some_value_repeats(values);
    return out;
}

bool some_value_repeats(std::span<const int> values) {
    std::vector<int> sorted(values.begin(), values.end());
    SortOptions options;
    options.counted = false;
    (void)hybrid_sort(std::span<int>(sorted), block_sort_k, options);
    return std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end();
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
    for (const SplitTreeTally::Inversions& i : tally.inversions) {
        if (i.length <= std::max(tally.reach, 1LL)) lengths.push_back(i.length);
    }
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

}  // namespace setsort

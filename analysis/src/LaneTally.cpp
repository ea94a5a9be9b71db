#include "LaneTally.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "setsort/hybrid_sort.h"
#include "setsort/split_tree.h"

namespace setsort::detail {

namespace {

// Calls block(begin, length, parent_length) for each block under [p, r], a
// range of more than max_length values, in their order: the ranges of at
// most max_length values whose parent is longer.
template <class Block>
void for_each_block(int p, int r, long long max_length, Block&& block) {
    const long long length = r - p + 1;
    const int q = split_tree::split_at(p, r);
    for (const auto& [from, to] : {std::pair{p, q}, std::pair{q + 1, r}}) {
        if (to - from + 1 > max_length) {
            for_each_block(from, to, max_length, block);
        } else {
            block(from, to - from + 1, length);
        }
    }
}

// The entries of a split tree's tally, each found once by its range length
// (and its parent's), then added to by index.
class TallyEntries {
public:
    // The index of the inversions of the ranges of length under parents of
    // parent_length, and of the merges of the ranges of length.
    int inversions(long long length, long long parent_length) {
        for (std::size_t at = 0; at < inversions_.size(); ++at) {
            if (inversions_[at].length == length && inversions_[at].parent_length == parent_length) {
                return static_cast<int>(at);
            }
        }
        inversions_.push_back({length, parent_length, 0, 0});
        return static_cast<int>(inversions_.size()) - 1;
    }
    int merges(long long length) {
        for (std::size_t at = 0; at < merges_.size(); ++at) {
            if (merges_[at].length == length) return static_cast<int>(at);
        }
        merges_.push_back({length, 0});
        return static_cast<int>(merges_.size()) - 1;
    }
    std::size_t inversion_entries() const { return inversions_.size(); }
    std::size_t merge_entries() const { return merges_.size(); }

    void add_merge(int at, std::int64_t comparisons) { merges_[static_cast<std::size_t>(at)].comparisons += comparisons; }
    void add_inversions(int at, std::int64_t inversions) {
        inversions_[static_cast<std::size_t>(at)].inversions += inversions;
    }
    void add_loop_ends(int at, std::int64_t loop_ends) {
        inversions_[static_cast<std::size_t>(at)].loop_ends += loop_ends;
    }

    // Appends the entries to out's.
    void put_into(SplitTreeTally& out) const {
        out.merges.insert(out.merges.end(), merges_.begin(), merges_.end());
        out.inversions.insert(out.inversions.end(), inversions_.begin(), inversions_.end());
    }

private:
    std::vector<SplitTreeTally::Merges> merges_;
    std::vector<SplitTreeTally::Inversions> inversions_;
};


// The blocks tallied at once, one a lane of a register of each
// instruction set: four in 128 bits, eight in 256, sixteen in 512 (a
// register of sixteen lanes on AVX2, two registers an operation, runs
// slower than eight: bench/README.md, "The null by shuffles"). Kept in
// memory as ints, loaded and stored unaligned: a vector type's alignment
// differs between the instruction sets one file is compiled for.
template <int width>
struct LaneType;
template <>
struct LaneType<4> {
    typedef int type __attribute__((vector_size(16)));
};
template <>
struct LaneType<8> {
    typedef int type __attribute__((vector_size(32)));
};
template <>
struct LaneType<16> {
    typedef int type __attribute__((vector_size(64)));
};

// The functions that take or give vectors are all inlined, so the calling
// convention the warning is about is never used.
#pragma GCC diagnostic ignored "-Wpsabi"

// The lanes at p, and stored at p.
template <class V>
[[gnu::always_inline]] inline V load(const int* p) {
    V v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}
template <class V>
[[gnu::always_inline]] inline void store(int* p, V v) {
    __builtin_memcpy(p, &v, sizeof v);
}
template <class V>
[[gnu::always_inline]] inline void add_to(int* p, V v) {
    store(p, load<V>(p) + v);
}

// One range of a block's split tree at k = 1 (offsets from the block's
// start), after its halves (the indexes of their ranges; none for one
// value).
struct LaneRange {
    int begin;
    int length;
    int left_length;
    int entry;        // Its inversions and loop ends (TallyEntries).
    int merge_entry;  // Its merge's comparisons.
    int left;
    int right;
};

// How the blocks of one length under parents of one length are tallied:
// their ranges, each after its halves.
struct LanePlan {
    long long length;
    long long parent_length;
    std::vector<LaneRange> ranges;
    std::vector<int> entries;  // Those its ranges add to, each once.
    std::vector<int> merge_entries;
    std::vector<std::size_t> blocks;  // The blocks it tallies, by index.
};

// Adds to plan the ranges of [begin, begin + length) under a parent of
// parent_length values, halves first; returns the range's index.
int add_ranges(LanePlan& plan, TallyEntries& entries, int begin, int length, long long parent_length) {
    LaneRange range{begin, length, 0, entries.inversions(length, parent_length), -1, -1, -1};
    if (length >= 2) {
        range.left_length = split_tree::halves(length).left;
        range.left = add_ranges(plan, entries, begin, range.left_length, length);
        range.right = add_ranges(plan, entries, begin + range.left_length, length - range.left_length, length);
        range.merge_entry = entries.merges(length);
    }
    plan.ranges.push_back(range);
    return static_cast<int>(plan.ranges.size()) - 1;
}

// What a group of blocks (a block a lane) is tallied into: per range of
// the plan its largest values and its inversions, per entry the sums of
// its ranges' counts; each a lane's worth of ints per item.
struct GroupState {
    std::vector<int> values;  // Per position of the blocks.
    std::vector<int> largest;
    std::vector<int> inversions;
    std::vector<int> entry_inversions;
    std::vector<int> entry_loop_ends;
    std::vector<int> merge_comparisons;
};

// x where mask is set, y elsewhere (mask lanes all set or clear).
template <class V>
[[gnu::always_inline]] inline V select(V mask, V x, V y) {
    return (mask & x) | (~mask & y);
}

// Tallies a group of blocks of plan, their values in s.values, lane by
// lane: for each range after its halves, its merge's inversions (the
// pairs of a left value above a right one, each a comparison), its merge's
// comparisons (its length less the values left over, as
// split_tree::merge_comparisons: the right values above the left's largest
// when that is below the right's largest, else the left values not below
// the right's largest), its largest value and its loop ends (the keys,
// in their first order, not below every key before them). Written once
// for every instruction set: the wrappers below compile it for each.
template <int lanes>
[[gnu::always_inline]] inline void tally_group_body(const LanePlan& plan, GroupState& s) {
    using Lanes = typename LaneType<lanes>::type;
    const auto item = [](std::vector<int>& v, std::size_t at) { return v.data() + at * lanes; };
    for (std::size_t at = 0; at < plan.ranges.size(); ++at) {
        const LaneRange& r = plan.ranges[at];
        const int* const a = item(s.values, static_cast<std::size_t>(r.begin));
        if (r.length == 1) {
            store(item(s.largest, at), load<Lanes>(a));
            store(item(s.inversions, at), Lanes{});
            continue;
        }
        const int* const b = a + r.left_length * lanes;
        const int right_length = r.length - r.left_length;
        // Comparisons are -1 where true: sums of them count down.
        Lanes cross{};
        for (int j = 0; j < right_length; ++j) {
            const Lanes y = load<Lanes>(b + j * lanes);
            Lanes even{};
            Lanes odd{};
            int i = 0;
            for (; i + 1 < r.left_length; i += 2) {
                even += load<Lanes>(a + i * lanes) > y;
                odd += load<Lanes>(a + (i + 1) * lanes) > y;
            }
            if (i < r.left_length) even += load<Lanes>(a + i * lanes) > y;
            cross += even + odd;
        }
        const auto left = static_cast<std::size_t>(r.left);
        const auto right = static_cast<std::size_t>(r.right);
        const Lanes inversions = load<Lanes>(item(s.inversions, left)) + load<Lanes>(item(s.inversions, right)) - cross;
        store(item(s.inversions, at), inversions);
        add_to(item(s.entry_inversions, static_cast<std::size_t>(r.entry)), inversions);

        const Lanes left_largest = load<Lanes>(item(s.largest, left));
        const Lanes right_largest = load<Lanes>(item(s.largest, right));
        Lanes right_above{};
        for (int j = 0; j < right_length; ++j) right_above += load<Lanes>(b + j * lanes) > left_largest;
        Lanes left_not_below{};
        for (int i = 0; i < r.left_length; ++i) left_not_below += load<Lanes>(a + i * lanes) >= right_largest;
        const Lanes left_ends_below = left_largest < right_largest;
        // Counted down: the length plus the (negative) values left over.
        add_to(item(s.merge_comparisons, static_cast<std::size_t>(r.merge_entry)),
               r.length + select(left_ends_below, right_above, left_not_below));
        store(item(s.largest, at), select(left_ends_below, right_largest, left_largest));

        Lanes least = load<Lanes>(a);
        Lanes loop_ends{};
        for (int p = 1; p < r.length; ++p) {
            const Lanes key = load<Lanes>(a + p * lanes);
            loop_ends -= key >= least;
            least = select(key < least, key, least);
        }
        add_to(item(s.entry_loop_ends, static_cast<std::size_t>(r.entry)), loop_ends);
    }
}

using GroupTally = void (*)(const LanePlan&, GroupState&);

void tally_group_plain(const LanePlan& plan, GroupState& s) { tally_group_body<4>(plan, s); }

#if defined(__x86_64__) || defined(__i386__)
[[gnu::target("avx2")]] void tally_group_avx2(const LanePlan& plan, GroupState& s) { tally_group_body<8>(plan, s); }
[[gnu::target("avx512f")]] void tally_group_avx512(const LanePlan& plan, GroupState& s) {
    tally_group_body<16>(plan, s);
}
#endif

// The tally of a group on isa, and its lanes.
struct GroupKernel {
    GroupTally tally;
    int lanes;
};

GroupKernel group_kernel(LaneIsa isa) {
#if defined(__x86_64__) || defined(__i386__)
    if (isa == LaneIsa::avx512) return {tally_group_avx512, 16};
    if (isa == LaneIsa::avx2) return {tally_group_avx2, 8};
#endif
    (void)isa;
    return {tally_group_plain, 4};
}

// A block: where it starts and its length.
struct Block {
    int begin;
    int length;
};

class LaneTallier {
public:
    LaneTallier(std::span<const int> values, long long max_length, LaneIsa isa)
        : values_(values), max_length_(max_length), kernel_(group_kernel(isa)) {}

    SplitTreeTally tally() {
        SplitTreeTally out;
        out.n = static_cast<long long>(values_.size());
        out.reach = max_length_;
        tally_each_block();
        std::int64_t top = 0;
        std::size_t next_block = 0;
        top_merges(0, static_cast<int>(values_.size()) - 1, next_block, top);
        out.merges.push_back({out.n, top});
        // The ranges of one value under a parent hold no work: one entry,
        // so that their length is known.
        out.inversions.push_back({1, 2, 0, 0});
        entries_.put_into(out);
        return out;
    }

    // tally() and the blocks' own tally (as tally_blocks_only) from one
    // tally of the blocks.
    LaneTallies tally_with_blocks() {
        LaneTallies out;
        out.up_to = tally();
        out.blocks.tally.n = out.up_to.n;
        entries_.put_into(out.blocks.tally);
        out.blocks.inversions = std::move(block_inversions_);
        return out;
    }

    LaneBlocks tally_blocks_only() {
        LaneBlocks out;
        out.tally.n = static_cast<long long>(values_.size());
        tally_each_block();
        entries_.put_into(out.tally);
        out.inversions = std::move(block_inversions_);
        return out;
    }

private:
    LanePlan& plan_for(long long length, long long parent_length) {
        for (LanePlan& plan : plans_) {
            if (plan.length == length && plan.parent_length == parent_length) return plan;
        }
        LanePlan plan{length, parent_length, {}, {}, {}, {}};
        add_ranges(plan, entries_, 0, static_cast<int>(length), parent_length);
        for (const LaneRange& r : plan.ranges) {
            plan.entries.push_back(r.entry);
            if (r.merge_entry >= 0) plan.merge_entries.push_back(r.merge_entry);
        }
        for (std::vector<int>* list : {&plan.entries, &plan.merge_entries}) {
            std::sort(list->begin(), list->end());
            list->erase(std::unique(list->begin(), list->end()), list->end());
        }
        plans_.push_back(std::move(plan));
        return plans_.back();
    }

    // Finds the blocks, in their order, and tallies each.
    void tally_each_block() {
        for_each_block(0, static_cast<int>(values_.size()) - 1, max_length_,
                       [this](int begin, int length, long long parent_length) {
                           plan_for(length, parent_length).blocks.push_back(blocks_.size());
                           blocks_.push_back({begin, length});
                       });
        largest_.resize(blocks_.size());
        block_inversions_.resize(blocks_.size());
        for (LanePlan& plan : plans_) tally_plan(plan);
    }

    // Tallies the blocks of plan, lanes of them at a time; a last group of
    // fewer fills its other lanes with its first block, whose counts there
    // are not added.
    void tally_plan(const LanePlan& plan) {
        const auto width = static_cast<std::size_t>(kernel_.lanes);
        const auto length = static_cast<std::size_t>(plan.length);
        GroupState s;
        s.values.resize(length * width);
        s.largest.resize(plan.ranges.size() * width);
        s.inversions.resize(plan.ranges.size() * width);
        for (std::size_t first = 0; first < plan.blocks.size(); first += width) {
            const std::size_t count = std::min(width, plan.blocks.size() - first);
            for (std::size_t lane = 0; lane < width; ++lane) {
                const Block& block = blocks_[plan.blocks[first + (lane < count ? lane : 0)]];
                const int* const from = values_.data() + block.begin;
                for (std::size_t p = 0; p < length; ++p) s.values[p * width + lane] = from[p];
            }
            s.entry_inversions.assign(entries_.inversion_entries() * width, 0);
            s.entry_loop_ends.assign(entries_.inversion_entries() * width, 0);
            s.merge_comparisons.assign(entries_.merge_entries() * width, 0);
            kernel_.tally(plan, s);
            const std::size_t root = plan.ranges.size() - 1;
            for (std::size_t lane = 0; lane < count; ++lane) {
                largest_[plan.blocks[first + lane]] = s.largest[root * width + lane];
                block_inversions_[plan.blocks[first + lane]] = s.inversions[root * width + lane];
                for (const int e : plan.entries) {
                    const std::size_t at = static_cast<std::size_t>(e) * width + lane;
                    entries_.add_inversions(e, s.entry_inversions[at]);
                    entries_.add_loop_ends(e, s.entry_loop_ends[at]);
                }
                for (const int e : plan.merge_entries) {
                    entries_.add_merge(e, s.merge_comparisons[static_cast<std::size_t>(e) * width + lane]);
                }
            }
        }
    }

    // The range of blocks under a range, and its largest value.
    struct Run {
        int largest;
        std::size_t first_block;
        std::size_t end_block;
    };

    // The merge comparisons of every range of more than max_length_ values
    // under values_[p..r], added to total, without merging: a merge of runs
    // A and B compares |A| + |B| values less those left in one run when the
    // other runs out (as split_tree::merge_comparisons), which the runs'
    // largest values and a look at the blocks that hold larger ones find.
    // The blocks are met in their order from next_block.
    Run top_merges(int p, int r, std::size_t& next_block, std::int64_t& total) const {
        if (r - p + 1 <= max_length_) {
            const std::size_t block = next_block++;
            return {largest_[block], block, block + 1};
        }
        const int q = split_tree::split_at(p, r);
        const Run left = top_merges(p, q, next_block, total);
        const Run right = top_merges(q + 1, r, next_block, total);
        const std::int64_t left_over = left.largest < right.largest ? above(right, left.largest, false)
                                                                    : above(left, right.largest, true);
        total += r - p + 1 - left_over;
        return {std::max(left.largest, right.largest), left.first_block, right.end_block};
    }

    // The values of run above bound (or equal to it too, with or_equal),
    // found in the blocks whose largest value is: on most data, few.
    std::int64_t above(const Run& run, int bound, bool or_equal) const {
        std::int64_t count = 0;
        const int least_above = or_equal ? bound : bound + 1;  // bound < INT_MAX when not or_equal.
        for (std::size_t b = run.first_block; b < run.end_block; ++b) {
            if (largest_[b] < least_above) continue;
            const int* const from = values_.data() + blocks_[b].begin;
            for (int p = 0; p < blocks_[b].length; ++p) count += from[p] >= least_above;
        }
        return count;
    }

    std::span<const int> values_;
    long long max_length_;
    GroupKernel kernel_;
    TallyEntries entries_;
    std::vector<LanePlan> plans_;
    std::vector<Block> blocks_;
    std::vector<int> largest_;  // Per block, its largest value, once tallied.
    std::vector<std::int64_t> block_inversions_;  // Per block, its inversions.
};

}  // namespace

bool runs_lane_isa(LaneIsa isa) {
#if defined(__x86_64__) || defined(__i386__)
    // The sort's kernels ask the CPU for the same instruction sets.
    if (isa == LaneIsa::avx512) return kernel_supported(Kernel::avx512);
    if (isa == LaneIsa::avx2) return kernel_supported(Kernel::avx2);
#endif
    return isa == LaneIsa::plain;
}

LaneIsa best_lane_isa() {
    for (const LaneIsa isa : {LaneIsa::avx512, LaneIsa::avx2}) {
        if (runs_lane_isa(isa)) return isa;
    }
    return LaneIsa::plain;
}

SplitTreeTally tally_lanes(std::span<const int> values, long long max_length, LaneIsa isa) {
    return LaneTallier(values, max_length, isa).tally();
}

LaneTallies tally_lanes_with_blocks(std::span<const int> values, long long max_length, LaneIsa isa) {
    return LaneTallier(values, max_length, isa).tally_with_blocks();
}

LaneBlocks tally_lane_blocks(std::span<const int> values, long long block_length, LaneIsa isa) {
    return LaneTallier(values, block_length, isa).tally_blocks_only();
}

}  // namespace setsort::detail

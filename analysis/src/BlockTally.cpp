#include "BlockTally.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>

#include "CountingMerge.h"
#include "TallyParts.h"
#include "setsort/split_tree.h"

namespace setsort::detail {

namespace {

// The longest range tallied by the straight-line code of tally_tiny: its
// ranges, and the ranges of one and two values below them, are most of the
// tree's, and a call per range would cost more than their work.
constexpr int max_tiny = 4;

// How a block of one length under a parent of one length is tallied: its
// ranges by what tallies them, each with the entries it adds to. Offsets
// are from the block's start.
struct BlockPlan {
    long long length = 0;
    long long parent_length = 0;
    // A range of two to max_tiny values whose parent is longer (or the
    // block itself): sorted and tallied, with the ranges below it, by
    // tally_tiny. child is the entry of its ranges of two values.
    struct Tiny {
        int offset;
        int length;
        int entry;
        int child_entry;
        int merge_entry;
        int id;  // Where its inversions and records are kept for its parent.
        int record_slot;
    };
    // The tinies of one length and entry, tallied by one loop (a length
    // that changed from range to range would cost a mispredicted branch
    // per range): tinies[begin..end).
    struct TinyGroup {
        int length;
        int entry;
        int child_entry;
        int merge_entry;
        std::size_t begin;
        std::size_t end;
    };
    // A range of more than max_tiny values: its loop ends counted in its
    // first order, then its halves merged.
    struct Node {
        int offset;
        int left_length;
        int length;
        int entry;
        int merge_entry;
        int left_id;
        int right_id;
        int id;
        int depth;  // Below the block.
    };
    std::vector<Tiny> tinies;
    std::vector<TinyGroup> tiny_groups;
    std::vector<Node> nodes;  // Children before parents.
    int ids = 0;
    // Per range id: where its records (tally_tiny) start in the block's
    // list of them, which holds as many as the ranges' lengths.
    std::vector<int> record_slots;
    int record_space = 0;
    int two_merge_entry = -1;  // The merges of ranges of two values.
};

// Adds to plan the ranges of [offset, offset + length) under a parent of
// parent_length values, children first; returns the range's id.
int plan_range(BlockPlan& plan, TallyEntries& entries, int offset, int length, long long parent_length, int depth) {
    const int id = plan.ids++;
    plan.record_slots.push_back(plan.record_space);
    plan.record_space += length;
    if (length <= max_tiny) {
        if (length >= 2) {
            const int child = length == 2 ? -1 : entries.inversions(2, length);
            if (length == 3) entries.inversions(1, 3);  // No work, but its length is known.
            plan.tinies.push_back({offset, length, entries.inversions(length, parent_length), child,
                                   entries.merges(length), id, plan.record_slots.back()});
        } else {
            entries.inversions(1, parent_length);
        }
        return id;
    }
    const int left_length = split_tree::halves(length).left;
    const int left_id = plan_range(plan, entries, offset, left_length, length, depth + 1);
    const int right_id = plan_range(plan, entries, offset + left_length, length - left_length, length, depth + 1);
    plan.nodes.push_back({offset, left_length, length, entries.inversions(length, parent_length),
                          entries.merges(length), left_id, right_id, id, depth});
    return id;
}

BlockPlan make_plan(TallyEntries& entries, long long length, long long parent_length) {
    BlockPlan plan;
    plan.length = length;
    plan.parent_length = parent_length;
    plan.two_merge_entry = entries.merges(2);
    plan_range(plan, entries, 0, static_cast<int>(length), parent_length, 0);
    // The deepest nodes first (their halves are done before them), those
    // of one depth side by side.
    std::stable_sort(plan.nodes.begin(), plan.nodes.end(),
                     [](const BlockPlan::Node& x, const BlockPlan::Node& y) { return x.depth > y.depth; });
    std::stable_sort(plan.tinies.begin(), plan.tinies.end(), [](const BlockPlan::Tiny& x, const BlockPlan::Tiny& y) {
        return std::pair{x.length, x.entry} < std::pair{y.length, y.entry};
    });
    for (std::size_t at = 0; at < plan.tinies.size(); ++at) {
        const BlockPlan::Tiny& t = plan.tinies[at];
        if (plan.tiny_groups.empty() || plan.tiny_groups.back().length != t.length ||
            plan.tiny_groups.back().entry != t.entry) {
            plan.tiny_groups.push_back({t.length, t.entry, t.child_entry, t.merge_entry, at, at});
        }
        plan.tiny_groups.back().end = at + 1;
    }
    return plan;
}

// Sorts the pair and returns 1 when it was out of order.
inline int sort_two(int& x, int& y) {
    const int inverted = x > y;
    const int low = std::min(x, y);
    y = std::max(x, y);
    x = low;
    return inverted;
}

// What tally_tiny finds of a range of at most max_tiny values.
struct TinyCounts {
    int inversions;         // Of the range.
    int records;            // Of the range: see tally_tiny.
    int merge_comparisons;  // Of the range's own merge.
    int child_inversions;   // Of its ranges of two values.
    int child_loop_ends;
};

// Sorts a range of two to max_tiny values in place and counts its work and
// its ranges of two values' (a range of three splits into two and one, of
// four into two and two), as the merge sort over the split tree would: a
// merge of runs compares their values until one run is used up
// (split_tree::merge_comparisons), insertion sort's loop ends are the keys
// not below every key before them. Writes the range's records to records:
// its keys, in their first order, below every key before them (the first
// key too), which descend; its loop ends are its length less their count.
template <int length>
inline TinyCounts tally_tiny(int* a, int* records) {
    TinyCounts c{};
    // Each key is written where the next record goes, and kept when below
    // the least so far.
    records[0] = a[0];
    int least = a[0];
    c.records = 1;
    for (int at = 1; at < length; ++at) {
        records[c.records] = a[at];
        c.records += a[at] < least;
        least = std::min(least, a[at]);
    }
    if constexpr (length == 2) {
        c.inversions = sort_two(a[0], a[1]);
        c.merge_comparisons = 1;
        return c;
    }
    if constexpr (length == 3) {
        c.child_loop_ends = a[1] >= a[0];
        c.child_inversions = sort_two(a[0], a[1]);
        const int l0 = a[0], l1 = a[1], r = a[2];
        c.inversions = c.child_inversions + (l0 > r) + (l1 > r);
        // Left ends below: the right value is left over; else the left
        // values not below it are.
        c.merge_comparisons = l1 < r ? 2 : 2 - (l0 >= r);
        // Insert r into the sorted pair.
        a[2] = std::max(l1, r);
        a[1] = std::max(l0, std::min(l1, r));
        a[0] = std::min(l0, r);
        return c;
    }
    c.child_loop_ends = (a[1] >= a[0]) + (a[3] >= a[2]);
    c.child_inversions = sort_two(a[0], a[1]) + sort_two(a[2], a[3]);
    const int l0 = a[0], l1 = a[1], r0 = a[2], r1 = a[3];
    c.inversions = c.child_inversions + (l0 > r0) + (l0 > r1) + (l1 > r0) + (l1 > r1);
    c.merge_comparisons = l1 < r1 ? 3 - (r0 > l1) : 3 - (l0 >= r1);
    // Merge the sorted pairs: the least and the most are known; the middle
    // two are the other two in order.
    const int low = std::min(l0, r0);
    const int high = std::max(l1, r1);
    const int mid_a = std::max(l0, r0);
    const int mid_b = std::min(l1, r1);
    a[0] = low;
    a[1] = std::min(mid_a, mid_b);
    a[2] = std::max(mid_a, mid_b);
    a[3] = high;
    return c;
}

// The records of a range from its halves' (count each, descending): the
// left's, then the right's below the left's least (its last record), a
// suffix of them. Written to out; returns their count.
inline int join_records(const int* left, int left_count, const int* right, int right_count, int* out) {
    std::copy(left, left + left_count, out);
    const int least = left[left_count - 1];
    int from = 0;
    while (from < right_count && right[from] >= least) ++from;
    std::copy(right + from, right + right_count, out + left_count);
    return left_count + right_count - from;
}

class BlockTallier {
public:
    BlockTallier(std::span<int> values, long long max_length)
        : a_(values), max_length_(max_length),
          scratch_(2 * static_cast<std::size_t>(std::min<long long>(max_length, static_cast<long long>(a_.size())))),
          inversions_(2 * scratch_.size() + 1), record_counts_(inversions_.size()) {}

    SplitTreeTally tally() {
        SplitTreeTally out;
        out.n = static_cast<long long>(a_.size());
        const int last = static_cast<int>(a_.size()) - 1;
        for_each_block(0, last, max_length_, [this](int begin, int length, long long parent_length) {
            tally_block(a_.data() + begin, length, parent_length);
        });
        std::int64_t top = 0;
        top_merges(0, last, top);
        out.merges.push_back({out.n, top});
        // The ranges of one value under a parent hold no work: one entry,
        // so that their length is known.
        out.inversions.push_back({1, 2, 0, 0});
        entries_.put_into(out);
        return out;
    }

private:
    const BlockPlan& plan_for(long long length, long long parent_length) {
        for (const BlockPlan& plan : plans_) {
            if (plan.length == length && plan.parent_length == parent_length) return plan;
        }
        plans_.push_back(make_plan(entries_, length, parent_length));
        records_.resize(std::max(records_.size(), static_cast<std::size_t>(plans_.back().record_space)));
        return plans_.back();
    }

    // Sorts and tallies the block a[0..length) under a parent of
    // parent_length values.
    void tally_block(int* a, int length, long long parent_length) {
        const BlockPlan& plan = plan_for(length, parent_length);
        std::int64_t two_merges = 0;
        for (const BlockPlan::TinyGroup& group : plan.tiny_groups) {
            if (group.length == 2) {
                two_merges += tally_tinies<2>(a, plan, group);
            } else if (group.length == 3) {
                two_merges += tally_tinies<3>(a, plan, group);
            } else {
                two_merges += tally_tinies<4>(a, plan, group);
            }
        }
        entries_.add_merge(plan.two_merge_entry, two_merges);
        // Nodes of one depth stand together, the deepest first: each is
        // merged beside the next one.
        const std::size_t count = plan.nodes.size();
        for (std::size_t at = 0; at < count; ++at) {
            const BlockPlan::Node& node = plan.nodes[at];
            join_node_records(plan, node);
            if (at + 1 < count && plan.nodes[at + 1].depth == node.depth) {
                const BlockPlan::Node& next = plan.nodes[++at];
                join_node_records(plan, next);
                const auto [first, second] =
                    merge_two(Merge(a + node.offset, node.left_length, node.length, scratch_.data()),
                              Merge(a + next.offset, next.left_length, next.length, scratch_.data() + node.length));
                add_node(node, first);
                add_node(next, second);
            } else {
                add_node(node, Merge(a + node.offset, node.left_length, node.length, scratch_.data()).run());
            }
        }
    }

    // Tallies a block's group of tinies; returns the merges of ranges of two
    // values among them.
    template <int length>
    std::int64_t tally_tinies(int* a, const BlockPlan& plan, const BlockPlan::TinyGroup& group) {
        std::int64_t inversions = 0;
        std::int64_t records = 0;
        std::int64_t merge_comparisons = 0;
        std::int64_t child_inversions = 0;
        std::int64_t child_loop_ends = 0;
        for (std::size_t at = group.begin; at < group.end; ++at) {
            const BlockPlan::Tiny& tiny = plan.tinies[at];
            const TinyCounts c = tally_tiny<length>(a + tiny.offset, records_.data() + tiny.record_slot);
            inversions += c.inversions;
            records += c.records;
            merge_comparisons += c.merge_comparisons;
            child_inversions += c.child_inversions;
            child_loop_ends += c.child_loop_ends;
            inversions_[static_cast<std::size_t>(tiny.id)] = c.inversions;
            record_counts_[static_cast<std::size_t>(tiny.id)] = c.records;
        }
        const auto count = static_cast<std::int64_t>(group.end - group.begin);
        entries_.add_inversions(group.entry, inversions);
        entries_.add_loop_ends(group.entry, length * count - records);
        if constexpr (length == 2) {
            return count;
        } else {
            entries_.add_merge(group.merge_entry, merge_comparisons);
            entries_.add_inversions(group.child_entry, child_inversions);
            entries_.add_loop_ends(group.child_entry, child_loop_ends);
            return count * (length == 3 ? 1 : 2);
        }
    }

    // The records of a node from its halves', and its loop ends.
    void join_node_records(const BlockPlan& plan, const BlockPlan::Node& node) {
        const auto slot = [&plan, this](int id) {
            return records_.data() + plan.record_slots[static_cast<std::size_t>(id)];
        };
        const auto id = static_cast<std::size_t>(node.id);
        record_counts_[id] = join_records(slot(node.left_id), record_counts_[static_cast<std::size_t>(node.left_id)],
                                          slot(node.right_id), record_counts_[static_cast<std::size_t>(node.right_id)],
                                          slot(node.id));
        entries_.add_loop_ends(node.entry, node.length - record_counts_[id]);
    }

    // The counts of a node's merge, and its inversions with its halves'.
    void add_node(const BlockPlan::Node& node, const MergeCounts& merged) {
        entries_.add_merge(node.merge_entry, merged.comparisons);
        const auto id = static_cast<std::size_t>(node.id);
        inversions_[id] = inversions_[static_cast<std::size_t>(node.left_id)] +
                          inversions_[static_cast<std::size_t>(node.right_id)] + merged.inversions;
        entries_.add_inversions(node.entry, inversions_[id]);
    }

    // The merge comparisons of every range of more than max_length_ values
    // under a_[p..r], added to total, without merging: the blocks below
    // them are sorted (tally_block), and a merge of runs A and B compares
    // |A| + |B| values less those left in one run when the other runs out,
    // which their largest values and a binary search of each sorted block
    // find. Returns the largest value of a_[p..r].
    int top_merges(int p, int r, std::int64_t& total) const {
        if (r - p + 1 <= max_length_) return a_[static_cast<std::size_t>(r)];
        const int q = split_tree::split_at(p, r);
        const int left_last = top_merges(p, q, total);
        const int right_last = top_merges(q + 1, r, total);
        // As split_tree::merge_comparisons: when the left run ends below the
        // right one, the right values above its last are left; else the
        // left values not below the right's last.
        const std::int64_t left_over = left_last < right_last ? above(q + 1, r, left_last, false)
                                                              : above(p, q, right_last, true);
        total += r - p + 1 - left_over;
        return std::max(left_last, right_last);
    }

    // The values of a_[p..r] above bound (or equal to it too, with
    // or_equal), counted over its sorted blocks.
    std::int64_t above(int p, int r, int bound, bool or_equal) const {
        if (r - p + 1 <= max_length_) {
            const int least = a_[static_cast<std::size_t>(p)];
            const int most = a_[static_cast<std::size_t>(r)];
            if (or_equal ? most < bound : most <= bound) return 0;  // Most blocks, on most data: one look.
            if (or_equal ? least >= bound : least > bound) return r - p + 1;
            const auto first = a_.begin() + p;
            const auto last = a_.begin() + r + 1;
            return last - (or_equal ? std::lower_bound(first, last, bound) : std::upper_bound(first, last, bound));
        }
        const int q = split_tree::split_at(p, r);
        return above(p, q, bound, or_equal) + above(q + 1, r, bound, or_equal);
    }

    std::span<int> a_;
    long long max_length_;
    std::vector<int> scratch_;
    // Per range of a block's plan: its inversions, its records and their count.
    std::vector<std::int64_t> inversions_;
    std::vector<int> records_;
    std::vector<int> record_counts_;
    TallyEntries entries_;
    std::vector<BlockPlan> plans_;
};

}  // namespace

SplitTreeTally tally_blocks(std::span<int> values, long long max_length) {
    return BlockTallier(values, max_length).tally();
}

}  // namespace setsort::detail

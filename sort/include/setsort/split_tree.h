#pragma once

// The split tree of the hybrid merge sort: which ranges it splits, where,
// and which it leaves to insertion sort. Every recursion of the project (the
// kernels, the generic sort, the literal sort, the per-level counts and the
// expectations) takes its ranges from here, so the rule is written once.
//
// A range [p, r] (inclusive indexes) of more than k elements, and of at least
// two, is split at q = p + (r - p) / 2 into [p, q] and [q + 1, r]: for an odd
// length the left half takes the extra element (7 values split into 4 and
// 3). Any other range is a leaf, sorted by insertion; so k below 1 acts as 1.

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <iterator>

namespace setsort::split_tree {

// True when a range of length elements is a leaf at threshold k.
template <std::integral Index>
constexpr bool is_leaf(Index length, Index k) {
    return length <= k || length < 2;
}

// The last index of the left half of [p, r] (p < r): (p + r) / 2 rounded
// down, without overflow.
template <std::integral Index>
constexpr Index split_at(Index p, Index r) {
    return p + (r - p) / 2;
}

// The lengths of the two halves of a range of length elements (length >= 2).
template <std::integral Index>
struct Halves {
    Index left;
    Index right;
};
template <std::integral Index>
constexpr Halves<Index> halves(Index length) {
    const Index left = split_at(Index{0}, static_cast<Index>(length - 1)) + 1;
    return {left, static_cast<Index>(length - left)};
}

// Walks the split tree of [p, r] (p <= r) at threshold k in the order the
// sort finishes its ranges: leaf(p, r, depth) for each leaf, and
// merge(p, q, r, depth) once both halves of a split range are done (children
// before their parent, left before right). The whole range is at depth 0.
template <std::integral Index, class Leaf, class Merge>
void walk(Index p, Index r, Index k, Leaf&& leaf, Merge&& merge, int depth = 0) {
    if (is_leaf(static_cast<Index>(r - p + 1), k)) {
        leaf(p, r, depth);
        return;
    }
    const Index q = split_at(p, r);
    walk(p, q, k, leaf, merge, depth + 1);
    walk(static_cast<Index>(q + 1), r, k, leaf, merge, depth + 1);
    merge(p, q, r, depth);
}

// The end of the prefix of [first, last) whose elements satisfy in_prefix
// (they form a prefix): a binary search that picks its half with a select
// instead of a branch, since on a sort's values a branch would guess the
// half wrong half the time.
template <std::random_access_iterator It, class InPrefix>
It end_of_prefix(It first, It last, InPrefix in_prefix) {
    auto n = last - first;
    if (n == 0) return first;
    while (n > 1) {
        const auto half = n / 2;
        first = in_prefix(first[half - 1]) ? first + half : first;
        n -= half;
    }
    return in_prefix(*first) ? first + 1 : first;
}

// The comparisons of the sort's merge of the ascending runs [left, left_end)
// and [right, right_end) (neither empty) by comp: one for every element
// placed while both runs still hold elements, the right run's element
// placed first when comp(left, right) is false. Found from the runs' ends
// with one binary search: if the left run's last element goes before the
// right run's last, the left run is used up first and the right elements
// after it follow uncounted; otherwise the right run is used up first and
// the left elements not before its last follow.
template <std::random_access_iterator It, class Comp>
std::int64_t merge_comparisons(It left, It left_end, It right, It right_end, Comp comp) {
    const auto& left_last = *(left_end - 1);
    const auto& right_last = *(right_end - 1);
    std::int64_t uncounted = 0;
    if (comp(left_last, right_last)) {
        uncounted = right_end - end_of_prefix(right, right_end, [&](const auto& x) { return !comp(left_last, x); });
    } else {
        uncounted = left_end - end_of_prefix(left, left_end, [&](const auto& x) { return comp(x, right_last); });
    }
    return static_cast<std::int64_t>((left_end - left) + (right_end - right)) - uncounted;
}

}  // namespace setsort::split_tree

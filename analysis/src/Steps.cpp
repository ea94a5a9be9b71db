/*
 * Runs the hybrid sort on a copy of the values and records each split, comparison, shift and copy
 * as a step, so that a run can be replayed. Recursion splits ranges down to leaves, insertion sort
 * orders the leaves, and merges join them on the way back up. Changes to the array go through one
 * helper that also logs them in the current step, so applying the steps' writes in order to the
 * initial values gives the sorted ones. Each step also carries the running counts at its moment.
 */
#include "setsort/analysis/Steps.h"

#include <algorithm>

#include "setsort/split_tree.h"

namespace setsort {

namespace {

// The sort as the algorithm describes it, recording each step.
class Tracer {
public:
    Tracer(std::span<const int> values, int k, bool stable)
        : a_(values.begin(), values.end()), k_(std::max(k, 1)), stable_(stable) {}

    // Works once per Tracer: the starting values are copied before sorting changes a_, and the
    // steps are moved out at the end.
    SortSteps trace() {
        SortSteps out;
        out.values = a_;
        out.k = k_;
        if (!a_.empty()) sort(0, static_cast<int>(a_.size()) - 1, 0);
        out.steps = std::move(steps_);
        out.sorted = a_;
        return out;
    }

private:
    void sort(int p, int r, int depth) {
        if (split_tree::is_leaf(r - p + 1, k_)) {
            step(SortStep::Kind::leaf, p, r, r, depth);
            insertion(p, r, depth);
            return;
        }
        const int q = split_tree::split_at(p, r);
        step(SortStep::Kind::split, p, q, r, depth);
        sort(p, q, depth + 1);
        sort(q + 1, r, depth + 1);
        merge(p, q, r, depth);
    }

    // Shifts leave the key's old value overwritten until a stop or front step writes it back. For
    // 3 1 2: 3 shifts and 1 goes to the front, then 3 shifts and 2 stops at 1, making two shifts
    // and three comparisons. A front step adds no comparison, as no value is left to compare with.
    // Equal values do not shift, so they keep their order.
    void insertion(int p, int r, int depth) {
        for (int j = p + 1; j <= r; ++j) {
            const int key = a_[at(j)];
            int i = j - 1;
            while (i >= p && a_[at(i)] > key) {
                ++insertion_shifts_;
                ++insertion_comparisons_;
                SortStep& s = step(SortStep::Kind::shift, p, j, r, depth, key, a_[at(i)]);
                write(s, i + 1, a_[at(i)]);
                --i;
            }
            if (i >= p) {
                ++insertion_comparisons_;
                write(step(SortStep::Kind::stop, p, j, r, depth, key, a_[at(i)]), i + 1, key);
            } else {
                write(step(SortStep::Kind::front, p, j, r, depth, key), p, key);
            }
        }
    }

    // The runs are copied first because the output overwrites a_ from p on. For 1 4 and 2 3 there
    // are three compare steps, then one copy step that writes 4 without a comparison.
    void merge(int p, int q, int r, int depth) {
        step(SortStep::Kind::merge, p, q, r, depth);
        const std::vector<int> left(a_.begin() + p, a_.begin() + q + 1);
        const std::vector<int> right(a_.begin() + q + 1, a_.begin() + r + 1);
        std::size_t i = 0;
        std::size_t j = 0;
        int out = p;
        while (i < left.size() && j < right.size()) {
            ++merge_comparisons_;
            // On a tie the left value goes first when stable, the right one otherwise.
            const bool take_left = stable_ ? left[i] <= right[j] : left[i] < right[j];
            SortStep& s = step(SortStep::Kind::compare, p, q, r, depth, left[i], right[j]);
            s.left = take_left;
            write(s, out++, take_left ? left[i++] : right[j++]);
        }
        const bool left_rest = i < left.size();
        if (!left_rest && j == right.size()) return;
        SortStep& s = step(SortStep::Kind::copy, p, q, r, depth);
        s.left = left_rest;
        const std::vector<int>& rest = left_rest ? left : right;
        for (std::size_t from = left_rest ? i : j; from < rest.size(); ++from) write(s, out++, rest[from]);
    }

    // Callers raise the counters before calling this, so a step's counts include its own
    // comparison or shift. The returned reference points into steps_ and holds only until the next
    // call, which may move the vector's storage; finish a step's writes before starting another.
    SortStep& step(SortStep::Kind kind, int p, int q, int r, int depth, int key = 0, int other = 0) {
        SortStep s;
        s.kind = kind;
        s.p = p;
        s.q = q;
        s.r = r;
        s.depth = depth;
        s.key = key;
        s.other = other;
        s.merge_comparisons = merge_comparisons_;
        s.insertion_shifts = insertion_shifts_;
        s.insertion_comparisons = insertion_comparisons_;
        steps_.push_back(std::move(s));
        return steps_.back();
    }

    void write(SortStep& s, int index, int value) {
        a_[at(index)] = value;
        s.writes.emplace_back(index, value);
    }

    static std::size_t at(int index) { return static_cast<std::size_t>(index); }

    std::vector<int> a_;
    int k_;
    bool stable_;  // Ties from the left run.
    std::vector<SortStep> steps_;
    std::int64_t merge_comparisons_ = 0;
    std::int64_t insertion_shifts_ = 0;
    std::int64_t insertion_comparisons_ = 0;
};

}  // namespace

// stable changes only how merges break ties; it is stored with the result so a reader knows which
// rule was used.
SortSteps sort_steps(std::span<const int> values, int k, bool stable) {
    SortSteps traced = Tracer(values, k, stable).trace();
    traced.stable = stable;
    return traced;
}

const char* step_kind_name(SortStep::Kind kind) {
    switch (kind) {
        case SortStep::Kind::split: return "split";
        case SortStep::Kind::leaf: return "leaf";
        case SortStep::Kind::shift: return "shift";
        case SortStep::Kind::stop: return "stop";
        case SortStep::Kind::front: return "front";
        case SortStep::Kind::merge: return "merge";
        case SortStep::Kind::compare: return "compare";
        case SortStep::Kind::copy: return "copy";
    }
    // Reached only by a value outside the enumerators listed above.
    return "?";
}

}  // namespace setsort

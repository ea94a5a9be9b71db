#pragma once

// The merge that tallies of the split tree count with: it sorts two runs
// into one and counts its inversions and its comparisons as it goes.

#include <algorithm>
#include <cstdint>
#include <utility>

namespace setsort::detail {

// What a Merge tells of itself once done.
struct MergeCounts {
    std::int64_t inversions;   // Pairs of a left value above a right one.
    std::int64_t comparisons;  // As split_tree::merge_comparisons.
};

// A merge of the ascending a[0..n1) and a[n1..n) (n1 = n - n1 or one
// more) through scratch, counted as it goes. Equal values go left first,
// so that each right value passes exactly the left values above it. Both
// ends at once, as two chains that do not wait on each other, without a
// branch on the values (bench/README.md, "Exact counts, untimed"): the
// front places the first half, the back the last, and with runs this even
// neither end runs out of a run before its half is placed; a value left
// between them (an odd length) goes in the middle. Two merges stepped in
// turn (merge_two) keep four chains going.
//
// The comparisons are n less the values left in one run when the other
// runs out, which the back chain meets first: when the left run ends below
// the right one, the right values above its last; else the left values not
// below the right's last, counted as the back takes them (the right's last
// and values equal to it go before them).
class Merge {
public:
    Merge(int* a, int n1, int n, int* scratch)
        : left_(scratch), right_(scratch + n1), front_(a), back_(a + n - 1), n1_(n1), n_(n), i_back_(n1 - 1),
          j_back_(n - n1 - 1) {
        std::copy(a, a + n, scratch);
        left_last_ = left_[i_back_];
        right_last_ = right_[j_back_];
        left_ends_below_ = left_last_ < right_last_;
    }

    int steps() const { return n_ / 2; }

    // Every step, then finish.
    MergeCounts run() {
        for (int s = 0; s < steps(); ++s) step();
        return finish();
    }

    // Places one value at each end.
    void step() {
        const int x = left_[i_];
        const int y = right_[j_];
        const int take_right = y < x;
        *front_++ = take_right ? y : x;
        inversions_ += static_cast<std::int64_t>(n1_ - i_) & -static_cast<std::int64_t>(take_right);
        j_ += take_right;
        i_ += 1 - take_right;
        const int x_back = left_[i_back_];
        const int y_back = right_[j_back_];
        const int take_left = x_back > y_back;
        *back_-- = take_left ? x_back : y_back;
        inversions_ += static_cast<std::int64_t>(n1_ - 1 - i_back_) & -static_cast<std::int64_t>(1 - take_left);
        // Right values above the left's last, or left values not below the
        // right's last, as long as they come.
        streak_ &= left_ends_below_ ? y_back > left_last_ : x_back >= right_last_;
        left_over_ += streak_ & (left_ends_below_ ? 1 - take_left : take_left);
        i_back_ -= take_left;
        j_back_ -= 1 - take_left;
    }

    // After steps() steps: places the middle value and gives the counts.
    MergeCounts finish() {
        if (n_ % 2 == 1) {
            const bool from_left = i_ <= i_back_;
            *front_ = from_left ? left_[i_] : right_[j_];
            if (!from_left) inversions_ += n1_ - i_;
        }
        // The left values not below the right's last may outnumber the
        // back's steps: the rest lie below them in the left run.
        if (!left_ends_below_ && streak_) {
            for (int at = i_back_; at >= 0 && left_[at] >= right_last_; --at) ++left_over_;
        }
        return {inversions_, n_ - left_over_};
    }

private:
    const int* left_;
    const int* right_;
    int* front_;
    int* back_;
    int n1_;
    int n_;
    int i_ = 0;  // The front's next left and right values.
    int j_ = 0;
    int i_back_;  // The back's.
    int j_back_;
    int left_last_;
    int right_last_;
    bool left_ends_below_;
    std::int64_t inversions_ = 0;
    int left_over_ = 0;
    int streak_ = 1;  // Still in the values left over.
};

// Two merges, stepped in turn while both have steps left.
inline std::pair<MergeCounts, MergeCounts> merge_two(Merge first, Merge second) {
    const int both = std::min(first.steps(), second.steps());
    for (int s = 0; s < both; ++s) {
        first.step();
        second.step();
    }
    for (int s = both; s < first.steps(); ++s) first.step();
    for (int s = both; s < second.steps(); ++s) second.step();
    return {first.finish(), second.finish()};
}

}  // namespace setsort::detail

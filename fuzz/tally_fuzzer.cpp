// Any bytes as a set's values and a largest k; the null's tallies up to
// that k, the blocks side by side on each instruction set this CPU runs
// and a block at a time, must count as the tally of the whole split tree
// does at every k up to it. The first two bytes give the largest k (1 to
// 600, past the longest blocks side by side); the third, how the rest are
// read: as ints of four bytes, or of one (which repeat).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "BlockTally.h"
#include "LaneTally.h"
#include "setsort/analysis/Null.h"

using namespace setsort;

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

// The counts of tally at every k up to largest equal those of whole.
void check_counts(const SplitTreeTally& tally, const SplitTreeTally& whole, long long largest) {
    for (int k = 1; k <= largest; ++k) {
        const KeyCounts got = key_counts_at(tally, k);
        const KeyCounts want = key_counts_at(whole, k);
        check(got.merge_comparisons == want.merge_comparisons);
        check(got.insertion_shifts == want.insertion_shifts);
        check(got.insertion_comparisons == want.insertion_comparisons);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const long long largest = 1 + (data[0] | (data[1] << 8)) % 600;
    const bool wide = data[2] % 2 == 1;
    std::vector<int> values;
    for (std::size_t at = 3; at < size && values.size() < 4096;) {
        if (wide && at + 4 <= size) {
            std::int32_t v;
            std::memcpy(&v, data + at, sizeof v);
            values.push_back(v);
            at += 4;
        } else {
            values.push_back(static_cast<std::int8_t>(data[at]));
            at += 1;
        }
    }
    if (static_cast<long long>(values.size()) <= largest) return 0;
    const SplitTreeTally whole = tally_split_tree(values);
    check_counts(tally_split_tree_up_to(values, largest), whole, largest);
    if (largest <= detail::max_lane_block) {
        for (const detail::LaneIsa isa : {detail::LaneIsa::plain, detail::LaneIsa::avx2, detail::LaneIsa::avx512}) {
            if (detail::runs_lane_isa(isa)) check_counts(detail::tally_lanes(values, largest, isa), whole, largest);
        }
    }
    std::vector<int> blocks = values;
    check_counts(detail::tally_blocks(blocks, largest), whole, largest);
    return 0;
}

#include "Shuffle.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace setsort::detail {

namespace {

// Lemire's unbiased number below bound (Fast random integer generation in
// an interval, ACM TOMACS 29, 2019) from the 32 random bits draw: one
// multiplication, and fresh draws from rng for the rare ones it rejects.
std::uint32_t below(std::uint32_t bound, std::uint32_t draw, SplitMix64& rng) {
    std::uint64_t m = std::uint64_t{draw} * bound;
    if (static_cast<std::uint32_t>(m) < bound) {
        const std::uint32_t threshold = static_cast<std::uint32_t>(-bound) % bound;
        while (static_cast<std::uint32_t>(m) < threshold) {
            m = std::uint64_t{static_cast<std::uint32_t>(rng.next())} * bound;
        }
    }
    return static_cast<std::uint32_t>(m >> 32);
}

// Fisher and Yates over values[0..n): two positions from each draw of 64
// bits, its halves.
void fisher_yates(int* values, std::size_t n, SplitMix64& rng) {
    std::size_t i = n;
    for (; i > 2; i -= 2) {
        const std::uint64_t draw = rng.next();
        std::swap(values[i - 1], values[below(static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(draw), rng)]);
        std::swap(values[i - 2],
                  values[below(static_cast<std::uint32_t>(i - 1), static_cast<std::uint32_t>(draw >> 32), rng)]);
    }
    if (i == 2) std::swap(values[1], values[below(2, static_cast<std::uint32_t>(rng.next()), rng)]);
}

// Most buckets of a shuffle: the scatter writes to as many places at once,
// which a level-two cache holds, and a label fits 16 bits.
constexpr int max_bucket_bits = 12;
// About the values a bucket holds: its swaps stay in a level-two cache.
constexpr int bucket_values_bits = 15;

void rao_sandelius(std::vector<int>& values, SplitMix64& rng, int bits, ShuffleBuffers& buffers) {
    const std::size_t n = values.size();
    const std::size_t buckets = std::size_t{1} << bits;
    const std::uint64_t mask = buckets - 1;
    // Four labels of 16 bits a draw.
    std::vector<std::uint16_t>& label = buffers.labels;
    label.resize(n);
    for (std::size_t i = 0; i < n; i += 4) {
        const std::uint64_t draw = rng.next();
        for (std::size_t k = 0; k < 4 && i + k < n; ++k) label[i + k] = static_cast<std::uint16_t>((draw >> (16 * k)) & mask);
    }
    std::vector<std::size_t> start(buckets + 1, 0);
    for (const std::uint16_t l : label) ++start[l + 1];
    for (std::size_t b = 0; b < buckets; ++b) start[b + 1] += start[b];
    std::vector<std::size_t> next(start.begin(), start.end() - 1);
    std::vector<int>& scattered = buffers.scattered;
    scattered.resize(n);
    for (std::size_t i = 0; i < n; ++i) scattered[next[label[i]]++] = values[i];
    for (std::size_t b = 0; b < buckets; ++b) fisher_yates(scattered.data() + start[b], start[b + 1] - start[b], rng);
    values.swap(scattered);
}

}  // namespace

SplitMix64 shuffle_generator(std::uint32_t seed, std::uint32_t shuffle) {
    // Mixed once, so that the streams of neighbouring seeds and shuffles
    // start far apart on the Weyl sequence.
    SplitMix64 mix((std::uint64_t{seed} << 32) | shuffle);
    return SplitMix64(mix.next());
}

void shuffle_whole(std::vector<int>& values, SplitMix64& rng) { fisher_yates(values.data(), values.size(), rng); }

void shuffle_in_buckets(std::vector<int>& values, SplitMix64& rng, int bucket_bits, ShuffleBuffers& buffers) {
    rao_sandelius(values, rng, std::clamp(bucket_bits, 1, max_bucket_bits), buffers);
}

void shuffle_values(std::vector<int>& values, SplitMix64& rng, ShuffleBuffers& buffers) {
    if (values.size() < min_bucketed_shuffle) return shuffle_whole(values, rng);
    const int size_bits = std::bit_width(values.size()) - 1;
    shuffle_in_buckets(values, rng, size_bits - bucket_values_bits, buffers);
}

}  // namespace setsort::detail

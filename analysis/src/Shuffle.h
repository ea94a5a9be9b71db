#pragma once

// The shuffles of a null: uniform orders of a set's values, drawn from a
// seed and a shuffle's number alone, so that shuffles counted on any
// thread, in any order, and with any standard library are the same.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace setsort::detail {

// SplitMix64 (Steele, Lea and Flood, "Fast splittable pseudorandom number
// generators", OOPSLA 2014): a Weyl sequence through a 64-bit mixer, which
// passes BigCrush; a few operations a draw, against a Mersenne Twister's
// several times more (bench/README.md, "The null by shuffles").
class SplitMix64 {
public:
    explicit SplitMix64(std::uint64_t state) : state_(state) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }

private:
    std::uint64_t state_;
};

// The generator of shuffle number `shuffle` of a null drawn from seed.
SplitMix64 shuffle_generator(std::uint32_t seed, std::uint32_t shuffle);

// What a shuffle in buckets writes besides the values, kept from one
// shuffle to the next: each value's bucket, and the values scattered.
struct ShuffleBuffers {
    std::vector<std::uint16_t> labels;
    std::vector<int> scattered;
};

// Fewest values shuffled by scattering into buckets first (shuffle_values):
// below six to eight million, Fisher and Yates' swaps across the whole set
// mostly hit the caches and are faster (bench/README.md, "The null by
// shuffles").
constexpr std::size_t min_bucketed_shuffle = std::size_t{6} << 20;

// Shuffles values uniformly from rng: shuffle_whole below
// min_bucketed_shuffle values, else shuffle_in_buckets with buckets of
// about 2^15 values.
void shuffle_values(std::vector<int>& values, SplitMix64& rng, ShuffleBuffers& buffers);

// Fisher and Yates over the whole set, two positions from each draw.
void shuffle_whole(std::vector<int>& values, SplitMix64& rng);

// Rao and Sandelius (Rao, Sankhya A 23, 1961; Sandelius, JRSS B 24, 1962):
// each value goes to one of 2^bucket_bits buckets (1 to 12) drawn
// uniformly, each bucket is shuffled by Fisher and Yates, and the buckets
// follow each other: uniform over the orders whatever the buckets' sizes,
// with each bucket's swaps within the caches. values and
// buffers.scattered trade their storage.
void shuffle_in_buckets(std::vector<int>& values, SplitMix64& rng, int bucket_bits, ShuffleBuffers& buffers);

}  // namespace setsort::detail

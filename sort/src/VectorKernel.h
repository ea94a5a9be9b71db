#pragma once

// The vector kernel, written once over the traits V of a vector instruction
// set, and instantiated by each instruction set's file (Avx2Kernel.cpp,
// Avx512Kernel.cpp), which defines SETSORT_VECTOR_TARGET (the attribute
// that compiles a function for its instruction set) before it includes this
// header, once. Everything here lies in an unnamed namespace: each file's
// instance is its own, compiled for its own instruction set, and nothing of
// it is shared with code that runs on other CPUs.
//
// What V gives (all static, all SETSORT_VECTOR_TARGET):
//   reg, lanes                 a register of `lanes` ints
//   set1(x)                    every lane x
//   loadu(p), storeu(p, v)     lanes whole registers, unaligned
//   load_padded(p, n, pad)     lanes i < n from p[i], pad in the others;
//                              reads only those lanes (n may be <= 0 or
//                              >= lanes)
//   store_first(p, v, n)       stores lanes i < n (0 < n < lanes)
//   min(a, b), max(a, b), reverse(v)
//   greater_bits(a, b)         bit i set when a[i] > b[i]
//   shift_up(below, v)         lane 0 of below's last lane, lane i of v's
//                              lane i - 1
//   sort_bitonic<D>(v)         a bitonic register sorted, descending if D
//                              (needed when unit_registers is 1)
//   sort_bitonic_pair<D>(p, q, ps, qs)
//                              two bitonic registers sorted at once
//                              (needed when unit_registers is 2)
//   unit_registers             registers the merge places a step (1 or 2)
//   merge_chains               independent chains one long merge runs as
//                              (1, 2 or 4)
//   min_chain_values           the shortest piece of a merge given a chain
//   gallop_stretch             the stretch of one run that makes it gallop
//   leaf_registers             registers a leaf is insertion-sorted in
// Each instruction set's file says why its numbers are what they are
// (AVX-512's in Avx512Numbers, KernelParts.h, which its emulation shares).

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "KernelParts.h"
#include "VectorNumbers.h"

#ifndef SETSORT_VECTOR_TARGET
#error "define SETSORT_VECTOR_TARGET, the attribute of the instruction set, before including VectorKernel.h"
#endif

namespace setsort::sort_kernel::detail {
namespace {

// ---------------------------------------------------------------------------
// The register merge
// ---------------------------------------------------------------------------

// The values the merge places a step, in V::unit_registers registers.
// Ascending: register 0 holds the smallest, each register ascending.
// Descending (the values a chain keeps): register 0 holds the largest, each
// register descending, so that the next load and they make one bitonic
// sequence without a reversal.
template <class V>
struct Unit {
    static constexpr int registers = V::unit_registers;
    static constexpr int values = registers * V::lanes;
    typename V::reg r[registers];
};

// The same values the other way round: ascending from descending or back.
template <class V>
SETSORT_VECTOR_TARGET inline Unit<V> turned(const Unit<V>& u) {
    Unit<V> t;
    for (int i = 0; i < Unit<V>::registers; ++i) t.r[i] = V::reverse(u.r[Unit<V>::registers - 1 - i]);
    return t;
}

// One step of the register merge: the kept values (descending) and next
// (ascending) make a bitonic sequence; compare-exchanges at the distances
// of a unit and then of a register split it into the unit's smallest and
// largest values, each register of them bitonic, which the traits' network
// sorts. Gives the smallest ascending, to be stored, and keeps the largest
// descending, as the next step takes them.
template <class V>
SETSORT_VECTOR_TARGET inline Unit<V> merge_network(Unit<V>& kept, const Unit<V>& next) {
    Unit<V> smallest;
    if constexpr (Unit<V>::registers == 1) {
        smallest.r[0] = V::template sort_bitonic<false>(V::min(next.r[0], kept.r[0]));
        kept.r[0] = V::template sort_bitonic<true>(V::max(next.r[0], kept.r[0]));
    } else {
        static_assert(Unit<V>::registers == 2, "a unit is one register or two");
        const auto l0 = V::min(next.r[0], kept.r[0]);
        const auto l1 = V::min(next.r[1], kept.r[1]);
        const auto h0 = V::max(next.r[0], kept.r[0]);
        const auto h1 = V::max(next.r[1], kept.r[1]);
        V::template sort_bitonic_pair<false>(V::min(l0, l1), V::max(l0, l1), smallest.r[0], smallest.r[1]);
        V::template sort_bitonic_pair<true>(V::max(h0, h1), V::min(h0, h1), kept.r[0], kept.r[1]);
    }
    return smallest;
}

// A unit's values of a run of n from its start: the run's, and INT_MAX in
// the lanes past its end, which are not read.
template <class V>
SETSORT_VECTOR_TARGET inline Unit<V> load_unit(const int* run, int n) {
    Unit<V> u;
    for (int i = 0; i < Unit<V>::registers; ++i) {
        const int at = std::min(i * V::lanes, n);
        u.r[i] = V::load_padded(run + at, n - at, INT_MAX);
    }
    return u;
}

// A unit of a run that holds a whole unit more.
template <class V>
SETSORT_VECTOR_TARGET inline Unit<V> load_full_unit(const int* run) {
    Unit<V> u;
    for (int i = 0; i < Unit<V>::registers; ++i) u.r[i] = V::loadu(run + i * V::lanes);
    return u;
}

// Stores the first count values of u (nothing for count <= 0).
template <class V>
SETSORT_VECTOR_TARGET inline void store_unit(int* out, const Unit<V>& u, int count) {
    for (int i = 0; i < Unit<V>::registers; ++i) {
        const int here = count - i * V::lanes;
        if (here >= V::lanes) {
            V::storeu(out + i * V::lanes, u.r[i]);
        } else if (here > 0) {
            V::store_first(out + i * V::lanes, u.r[i], here);
        }
    }
}

// A register merge of Inoue and Taura, a unit a step, of the ascending runs
// [l, l_end) and [r, r_end) into [out, out_end): it keeps the unit of the
// largest values loaded so far; each step loads the next unit from the run
// whose next value is smaller, merges it with those kept and stores the
// unit of the smallest. Those are below every value still to come (each
// kept value came from a run before its next value, and the chosen run's
// next value is below the other's, so more than a unit of the two are not
// above the other run's next value). Past its end a run reads as INT_MAX,
// which only fills places after every real value: a short load empties its
// run, after which only the other run is loaded, and the stores stop at
// out_end.
//
// It stops when the chosen run's next V::gallop_stretch values all come
// before the other run's next value: then the values kept are dropped, and
// the caller finds where the runs stand from the count stored.
template <class V>
struct Chain {
    const int* l;
    const int* l_end;
    const int* r;
    const int* r_end;
    int* out;
    int* out_end;
    Unit<V> kept;  // Descending.
};

// How a chain's last step ended.
enum class Ended { no, done, stopped };

// Stores a step's smallest values, and the kept ones too once both runs are
// loaded: done when every value is stored.
template <class V>
SETSORT_VECTOR_TARGET inline Ended store_smallest(Chain<V>& c, const Unit<V>& smallest) {
    constexpr int unit = Unit<V>::values;
    const auto remaining = static_cast<int>(c.out_end - c.out);
    if (remaining <= unit) {
        store_unit(c.out, smallest, remaining);
        c.out = c.out_end;
        return Ended::done;
    }
    store_unit(c.out, smallest, unit);
    c.out += unit;
    if (c.l == c.l_end && c.r == c.r_end) {
        store_unit(c.out, turned(c.kept), remaining - unit);
        c.out = c.out_end;
        return Ended::done;
    }
    return Ended::no;
}

// Starts a chain on [l, l_end) and [r, r_end) into [out, out_end): loads
// the first unit of each run and stores the unit of the smallest. Inlined
// always: a merge starts a chain per piece, short merges start little else.
template <class V>
[[gnu::always_inline]] SETSORT_VECTOR_TARGET inline Ended start(Chain<V>& c, const int* l, const int* l_end,
                                                                 const int* r, const int* r_end, int* out,
                                                                 int* out_end) {
    constexpr int unit = Unit<V>::values;
    const auto n1 = static_cast<int>(l_end - l);
    const auto n2 = static_cast<int>(r_end - r);
    c = Chain<V>{l + std::min(unit, n1), l_end, r + std::min(unit, n2), r_end, out, out_end,
                 turned(load_unit<V>(l, n1))};
    return store_smallest(c, merge_network(c.kept, load_unit<V>(r, n2)));
}

// All bits set when condition holds, else none.
inline std::uintptr_t all_if(bool condition) { return -static_cast<std::uintptr_t>(condition); }

// first when mask is all set, second when it is clear: a select computed
// with bit operations, since a branch on which run comes next guesses
// wrong half the time and compilers make one of a conditional here
// (bench/README.md, "The vector kernel").
inline const int* pick(std::uintptr_t mask, const int* first, const int* second) {
    return reinterpret_cast<const int*>((reinterpret_cast<std::uintptr_t>(first) & mask) |
                                        (reinterpret_cast<std::uintptr_t>(second) & ~mask));
}

// True when both runs hold a unit more: the next step needs no padding and
// stores all it makes.
template <class V>
SETSORT_VECTOR_TARGET inline bool both_full(const Chain<V>& c) {
    return c.l_end - c.l >= Unit<V>::values && c.r_end - c.r >= Unit<V>::values;
}

// One step of a chain whose runs are both full, with no branch on the run
// it loads from; false, with nothing done, when the chosen run's next
// stretch is long enough to gallop.
template <class V>
SETSORT_VECTOR_TARGET inline bool full_step(Chain<V>& c) {
    constexpr int unit = Unit<V>::values;
    const int x = *c.l;
    const int y = *c.r;
    const std::uintptr_t from_left = all_if(x < y);
    const int* const run = pick(from_left, c.l, c.r);
    const std::ptrdiff_t run_left = pick(from_left, c.l_end, c.r_end) - run;
    if (run_left >= V::gallop_stretch && run[V::gallop_stretch - 1] <= std::max(x, y)) return false;
    const Unit<V> next = load_full_unit<V>(run);
    c.l += unit & from_left;
    c.r += unit & ~from_left;
    const Unit<V> smallest = merge_network(c.kept, next);
    for (int i = 0; i < Unit<V>::registers; ++i) V::storeu(c.out + i * V::lanes, smallest.r[i]);
    c.out += unit;
    return true;
}

// One step of a chain whose runs may be short or used up, with no branch
// on the run it loads from either.
template <class V>
SETSORT_VECTOR_TARGET inline Ended padded_step(Chain<V>& c) {
    const int x = c.l < c.l_end ? *c.l : INT_MAX;
    const int y = c.r < c.r_end ? *c.r : INT_MAX;
    const std::uintptr_t from_left = all_if(x < y);
    const int* const run = pick(from_left, c.l, c.r);
    const auto run_left = static_cast<int>(pick(from_left, c.l_end, c.r_end) - run);
    if (run_left >= V::gallop_stretch && run[V::gallop_stretch - 1] <= std::max(x, y)) return Ended::stopped;
    const Unit<V> next = load_unit<V>(run, run_left);
    const auto taken = static_cast<std::uintptr_t>(std::min(Unit<V>::values, run_left));
    c.l += taken & from_left;
    c.r += taken & ~from_left;
    return store_smallest(c, merge_network(c.kept, next));
}

// Runs a started chain until it is done or stops for a stretch.
template <class V>
SETSORT_VECTOR_TARGET Ended run_chain(Chain<V>& c) {
    for (;;) {
        while (both_full(c)) {
            if (!full_step(c)) return Ended::stopped;
        }
        const Ended ended = padded_step(c);
        if (ended != Ended::no) return ended;
    }
}

// Finishes the merge of left[0..n1) and right[0..n2) into out, of which the
// chain c, started on the whole runs, has done what ended says: runs it on,
// and whenever it stops for a stretch gallops and starts a chain anew. When
// a chain stops, the values stored so far are the smallest of both runs, so
// where each run stands follows from their count.
template <class V>
SETSORT_VECTOR_TARGET void finish_merge(const int* left, int n1, const int* right, int n2, int* out, Chain<V> c,
                                        Ended ended) {
    int* const out_end = out + n1 + n2;
    int a = 0;
    int b = 0;
    for (;;) {
        if (ended == Ended::no) ended = run_chain(c);
        if (ended == Ended::done) return;
        const auto stored = static_cast<int>(c.out - out);
        const int from_left = split_point(left + a, n1 - a, right + b, n2 - b, stored);
        a += from_left;
        b += stored - from_left;
        out = c.out;
        gallop(left, n1, a, right, n2, b, out, V::gallop_stretch);
        if (a == n1 || b == n2) {
            copy_ints(out, left + a, n1 - a);
            copy_ints(out + (n1 - a), right + b, n2 - b);
            return;
        }
        ended = start(c, left + a, left + n1, right + b, right + n2, out, out_end);
    }
}

// Runs C started chains with their steps taken in turn while all are full
// and none stops: a step waits on the one before it in its own chain, so
// chains side by side keep the vector units busy. Each is left for
// finish_merge.
template <class V, int C>
SETSORT_VECTOR_TARGET inline void run_side_by_side(Chain<V> (&chains)[C], Ended (&ended)[C]) {
    for (const Ended e : ended) {
        if (e != Ended::no) return;
    }
    for (;;) {
#pragma GCC unroll 4
        for (int i = 0; i < C; ++i) {
            if (!both_full(chains[i])) return;
        }
#pragma GCC unroll 4
        for (int i = 0; i < C; ++i) {
            if (!full_step(chains[i])) {
                ended[i] = Ended::stopped;
                return;
            }
        }
    }
}

// The merges of C pairs of runs, as one chain each, side by side.
template <class V, int C>
SETSORT_VECTOR_TARGET void merge_side_by_side(const MergeRuns (&merges)[C]) {
    Chain<V> chains[C];
    Ended ended[C];
    for (int i = 0; i < C; ++i) {
        const MergeRuns& m = merges[i];
        ended[i] = start(chains[i], m.left, m.left + m.n1, m.right, m.right + m.n2, m.out, m.out + m.n1 + m.n2);
    }
    run_side_by_side(chains, ended);
    for (int i = 0; i < C; ++i) {
        const MergeRuns& m = merges[i];
        finish_merge(m.left, m.n1, m.right, m.n2, m.out, chains[i], ended[i]);
    }
}

// The merge of left[0..n1) and right[0..n2) cut into C pieces of the
// output by merge path, merged side by side.
template <class V, int C>
SETSORT_VECTOR_TARGET void merge_in_pieces(const int* left, int n1, const int* right, int n2, int* out) {
    int bounds[C + 1];
    merge_path_bounds(left, n1, right, n2, C, bounds);
    MergeRuns pieces[C];
    for (int i = 0; i < C; ++i) {
        const int begin = piece_begin(n1 + n2, C, i);
        const int end = piece_begin(n1 + n2, C, i + 1);
        pieces[i] = {left + bounds[i], bounds[i + 1] - bounds[i], right + (begin - bounds[i]),
                     (end - bounds[i + 1]) - (begin - bounds[i]), out + begin};
    }
    merge_side_by_side<V, C>(pieces);
}

// The kernel's merge: as V::merge_chains pieces when each piece is long
// enough to pay for finding it, as fewer otherwise.
template <class V>
SETSORT_VECTOR_TARGET void vector_merge(const int* left, int n1, const int* right, int n2, int* out) {
    const int total = n1 + n2;
    if constexpr (V::merge_chains >= 4) {
        if (total >= 4 * V::min_chain_values) return merge_in_pieces<V, 4>(left, n1, right, n2, out);
    }
    if constexpr (V::merge_chains >= 2) {
        if (total >= 2 * V::min_chain_values) return merge_in_pieces<V, 2>(left, n1, right, n2, out);
    }
    merge_side_by_side<V, 1>({MergeRuns{left, n1, right, n2, out}});
}

// Two merges: short ones run as one chain each, side by side; a long one
// is cut into chains of its own.
template <class V>
SETSORT_VECTOR_TARGET void vector_merge_two(const MergeRuns& x, const MergeRuns& y) {
    if (x.n1 + x.n2 >= 2 * V::min_chain_values || y.n1 + y.n2 >= 2 * V::min_chain_values) {
        vector_merge<V>(x.left, x.n1, x.right, x.n2, x.out);
        vector_merge<V>(y.left, y.n1, y.right, y.n2, y.out);
        return;
    }
    merge_side_by_side<V, 2>({x, y});
}

// ---------------------------------------------------------------------------
// The leaves
// ---------------------------------------------------------------------------

// Inserts key_value, the j-th value, into the sorted prefix held in the
// first R registers of v (padded with INT_MAX): every value above the key
// moves one lane up at once, lane i becoming max(v[i - 1], min(v[i], key)),
// which is v[i] below the key's place, the key at it and v[i - 1] above it.
// Returns the shifts: the prefix's lanes above the key, which are all lanes
// above it but the padding's.
template <class V, int R>
SETSORT_VECTOR_TARGET inline int insert_into_registers(typename V::reg* v, int j, int key_value) {
    const auto key = V::set1(key_value);
    int above = 0;  // A count per register: a leaf may hold more lanes than a 64-bit mask.
    typename V::reg next[R];
    for (int r = 0; r < R; ++r) {
        above += std::popcount(static_cast<std::uint32_t>(V::greater_bits(v[r], key)));
        const auto shifted = V::shift_up(r == 0 ? V::set1(INT_MIN) : v[r - 1], v[r]);
        next[r] = V::max(shifted, V::min(v[r], key));
    }
    for (int r = 0; r < R; ++r) v[r] = next[r];
    const int padding_above = key_value == INT_MAX ? 0 : V::lanes * R - j;
    return above - padding_above;
}

// Inserts src[j..n) while the prefix fits Stage registers, then goes on
// with one register more, up to R.
template <class V, int R, int Stage = 1>
SETSORT_VECTOR_TARGET inline void insert_in_stages(typename V::reg* v, const int* src, int n, int& j,
                                                   std::int64_t& shifts) {
    for (; j < std::min(n, V::lanes * Stage); ++j) shifts += insert_into_registers<V, Stage>(v, j, src[j]);
    if constexpr (Stage < R) insert_in_stages<V, R, Stage + 1>(v, src, n, j, shifts);
}

// The same for two ranges, their keys inserted in turn: each insertion
// waits on the one before it in its own range, so two ranges at once keep
// the vector units busy while their prefixes are short. Stops at the
// shorter range's end.
template <class V, int R, int Stage = 1>
SETSORT_VECTOR_TARGET inline void insert_two_in_stages(typename V::reg* v1, const int* src1, int n1,
                                                       typename V::reg* v2, const int* src2, int n2, int& j,
                                                       std::int64_t& shifts) {
    for (; j < std::min({n1, n2, V::lanes * Stage}); ++j) {
        shifts += insert_into_registers<V, Stage>(v1, j, src1[j]);
        shifts += insert_into_registers<V, Stage>(v2, j, src2[j]);
    }
    if constexpr (Stage < R) insert_two_in_stages<V, R, Stage + 1>(v1, src1, n1, v2, src2, n2, j, shifts);
}

template <class V, int R>
SETSORT_VECTOR_TARGET inline void store_registers(int* dst, const typename V::reg* v, int n) {
    for (int r = 0; r < R; ++r) {
        const int here = n - V::lanes * r;
        if (here >= V::lanes) {
            V::storeu(dst + V::lanes * r, v[r]);
        } else if (here > 0) {
            V::store_first(dst + V::lanes * r, v[r], here);
        }
    }
}

// Insertion sort with the sorted prefix held in R registers
// (V::lanes * R >= n), and of two such ranges at once.
template <class V, int R>
SETSORT_VECTOR_TARGET std::int64_t register_leaf_sort(const LeafRange& x) {
    typename V::reg v[R];
    for (int r = 0; r < R; ++r) v[r] = V::set1(INT_MAX);
    std::int64_t shifts = 0;
    int j = 0;
    insert_in_stages<V, R>(v, x.src, x.n, j, shifts);
    store_registers<V, R>(x.dst, v, x.n);
    return shifts;
}

template <class V, int R>
SETSORT_VECTOR_TARGET std::int64_t register_leaf_sort_two(const LeafRange& x, const LeafRange& y) {
    typename V::reg v1[R];
    typename V::reg v2[R];
    for (int r = 0; r < R; ++r) v1[r] = v2[r] = V::set1(INT_MAX);
    std::int64_t shifts = 0;
    int j = 0;
    insert_two_in_stages<V, R>(v1, x.src, x.n, v2, y.src, y.n, j, shifts);
    // The longer range's last keys, alone.
    int j1 = j;
    insert_in_stages<V, R>(v1, x.src, x.n, j1, shifts);
    int j2 = j;
    insert_in_stages<V, R>(v2, y.src, y.n, j2, shifts);
    store_registers<V, R>(x.dst, v1, x.n);
    store_registers<V, R>(y.dst, v2, y.n);
    return shifts;
}

// The values above key in the ascending a[0..j): a suffix, counted a
// register at a time from the end.
template <class V>
SETSORT_VECTOR_TARGET inline int count_above(const int* a, int j, int key) {
    const auto k = V::set1(key);
    int count = 0;
    for (int i = j; i > 0;) {
        const int width = std::min(i, V::lanes);
        const auto chunk = V::load_padded(a + i - width, width, INT_MIN);
        const int above = std::popcount(V::greater_bits(chunk, k));
        count += above;
        if (above < width) break;
        i -= width;
    }
    return count;
}

// Insertion sort of a range too long for registers: the values above each
// key are counted with vector compares and moved up in one block.
template <class V>
SETSORT_VECTOR_TARGET std::int64_t scan_leaf_sort(const LeafRange& x) {
    int* const dst = x.dst;
    if (x.src != dst) copy_ints(dst, x.src, x.n);
    std::int64_t shifts = 0;
    for (int j = 1; j < x.n; ++j) {
        const int key = dst[j];
        const int above = count_above<V>(dst, j, key);
        if (above == 0) continue;
        std::memmove(dst + j - above + 1, dst + j - above, sizeof(int) * static_cast<std::size_t>(above));
        dst[j - above] = key;
        shifts += above;
    }
    return shifts;
}

// True when src[0..n) is ascending, checked a register of neighbours at a
// time.
template <class V>
SETSORT_VECTOR_TARGET inline bool is_ascending(const int* src, int n) {
    for (int at = 0; at + 1 < n; at += V::lanes) {
        const auto here = V::load_padded(src + at, n - 1 - at, INT_MIN);
        const auto next = V::load_padded(src + at + 1, n - 1 - at, INT_MIN);
        if (V::greater_bits(here, next) != 0) return false;
    }
    return true;
}

// The registers a leaf of n values is held in.
template <class V>
constexpr int registers_for(int n) {
    return (n + V::lanes - 1) / V::lanes;
}

// register_leaf_sort and register_leaf_sort_two by their register count,
// 1 to V::leaf_registers.
template <class V, int... R>
constexpr auto leaf_sorts(std::integer_sequence<int, R...>) {
    return std::array{&register_leaf_sort<V, R + 1>...};
}
template <class V, int... R>
constexpr auto leaf_sorts_two(std::integer_sequence<int, R...>) {
    return std::array{&register_leaf_sort_two<V, R + 1>...};
}
template <class V>
constexpr auto leaf_sort_by_registers = leaf_sorts<V>(std::make_integer_sequence<int, V::leaf_registers>());
template <class V>
constexpr auto leaf_sort_two_by_registers = leaf_sorts_two<V>(std::make_integer_sequence<int, V::leaf_registers>());

// The kernel's leaf sort: the register insertion for a range that fits the
// registers, the scan otherwise. (The sort leaves a range already ascending
// where it stands, found by is_ascending, before it calls a leaf sort.)
template <class V>
SETSORT_VECTOR_TARGET std::int64_t vector_leaf_sort(const int* src, int* dst, int n) {
    if (n <= 1) {
        if (n == 1) dst[0] = src[0];
        return 0;
    }
    const int registers = registers_for<V>(n);
    if (registers > V::leaf_registers) return scan_leaf_sort<V>({src, dst, n});
    return leaf_sort_by_registers<V>[static_cast<std::size_t>(registers - 1)]({src, dst, n});
}

// Two leaves that fit the registers are sorted side by side, in as many
// registers as the longer needs (sibling leaves differ by one value, and
// may need a register more or less); others one after the other.
template <class V>
SETSORT_VECTOR_TARGET std::int64_t vector_leaf_sort_two(const LeafRange& x, const LeafRange& y) {
    const int registers = registers_for<V>(std::max(x.n, y.n));
    if (registers > V::leaf_registers || x.n <= 1 || y.n <= 1) {
        return vector_leaf_sort<V>(x.src, x.dst, x.n) + vector_leaf_sort<V>(y.src, y.dst, y.n);
    }
    return leaf_sort_two_by_registers<V>[static_cast<std::size_t>(registers - 1)](x, y);
}

// The kernel's steps, for the registry.
template <class V>
constexpr KernelTable vector_table(Kernel kernel) {
    return KernelTable{kernel,          vector_leaf_sort<V>, vector_merge<V>, vector_merge_two<V>, vector_leaf_sort_two<V>,
                 is_ascending<V>};
}

}  // namespace
}  // namespace setsort::sort_kernel::detail

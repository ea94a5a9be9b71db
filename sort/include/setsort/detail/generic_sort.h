#pragma once

// The generic form of the hybrid sort, behind setsort/hybrid_sort.h: any
// random-access range, comparator and projection. Not for direct use; its
// names may change with any release.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <iterator>
#include <memory>
#include <new>
#include <thread>
#include <type_traits>
#include <utility>

#include "setsort/split_tree.h"

namespace setsort::detail {

// Uninitialised room for `size` values of T, where a merge moves its left
// run: the bytes a caller keeps (aligned for T and large enough), or else
// memory of its own. Not copyable: it may own the memory.
template <class T>
class RunRoom {
public:
    RunRoom(std::size_t size, std::byte* kept, std::size_t kept_bytes) {
        if (size == 0) return;
        const bool fits = kept != nullptr && kept_bytes / sizeof(T) >= size &&
                          reinterpret_cast<std::uintptr_t>(kept) % alignof(T) == 0;
        room_ = fits ? reinterpret_cast<T*>(kept) : std::allocator<T>().allocate(size);
        owned_ = fits ? 0 : size;
    }
    ~RunRoom() {
        if (owned_ != 0) std::allocator<T>().deallocate(room_, owned_);
    }
    RunRoom(const RunRoom&) = delete;
    RunRoom& operator=(const RunRoom&) = delete;

    T* get() const { return room_; }

private:
    T* room_ = nullptr;
    std::size_t owned_ = 0;  // Values allocated here, 0 when kept or empty.
};

// Destroys values [first, first + count) of a merge's room when it goes,
// however the merge ends.
template <class T>
struct DestroyOnExit {
    T* first;
    std::size_t count;
    ~DestroyOnExit() { std::destroy(first, first + count); }
};

// True when values of T are cheap to copy as bytes and small enough that a
// merge picks each from one run or the other by a select, not a branch.
template <class T>
inline constexpr bool merges_by_select = std::is_trivially_copyable_v<T> && sizeof(T) <= 32;

// The hybrid sort of first[0..n) by comp, adding to Counts (SortCounts) over proj's keys. Stable: ties go
// to the left run (the right run's otherwise). Holds the caller's
// comparator and projection; room holds the left run of every merge. A
// range [p, r] uses room from p on when the sort runs on threads (room for
// n values) and from 0 otherwise (room for n - n / 2). Each step restores
// the range to a permutation of its values when comp or proj throws.
template <class It, class Comp, class Proj, bool Stable>
class GenericSorter {
public:
    using Value = std::iter_value_t<It>;
    using Index = std::iter_difference_t<It>;

    GenericSorter(It first, Index k, Comp& comp, Proj& proj, Value* room, bool counted)
        : first_(first), k_(k < 1 ? 1 : k), comp_(comp), proj_(proj), room_(room), counted_(counted) {}

    // Sorts first[p..r] (p <= r) on this thread, adding to counts.
    template <class Counts>
    void sort(Index p, Index r, bool room_at_p, Counts& counts) {
        split_tree::walk(
            p, r, k_, [&](Index lp, Index lr, int) { insertion_sort(lp, lr, counts); },
            [&](Index mp, Index mq, Index mr, int) { merge(mp, mq, mr, room_at_p ? room_ + mp : room_, counts); });
    }

    // Sorts first[p..r] on up to `threads` threads: the halves of a range
    // of at least min_length values on threads of their own, its merge on
    // this thread. The counts are those of sort(). An exception from a
    // thread passes on once both halves are done.
    template <class Counts>
    void sort_parallel(Index p, Index r, int threads, Index min_length, Counts& counts) {
        if (threads <= 1 || r - p + 1 < min_length || split_tree::is_leaf(r - p + 1, k_)) {
            sort(p, r, true, counts);
            return;
        }
        const Index q = split_tree::split_at(p, r);
        Counts left;
        std::exception_ptr failed;
        {
            std::jthread other([&] {
                try {
                    sort_parallel(p, q, threads / 2, min_length, left);
                } catch (...) {
                    failed = std::current_exception();
                }
            });
            sort_parallel(q + 1, r, threads - threads / 2, min_length, counts);
        }
        if (failed) std::rethrow_exception(failed);
        counts += left;
        merge(p, q, r, room_ + p, counts);
    }

private:
    // True when a goes before b: comp over the projected keys.
    template <class A, class B>
    bool before(A&& a, B&& b) {
        return std::invoke(comp_, std::invoke(proj_, std::forward<A>(a)), std::invoke(proj_, std::forward<B>(b)));
    }

    // True when a merge places left, from the left run, before right.
    template <class A, class B>
    bool left_first(A&& left, B&& right) {
        if constexpr (Stable) {
            return !before(std::forward<B>(right), std::forward<A>(left));
        } else {
            return before(std::forward<A>(left), std::forward<B>(right));
        }
    }

    // Moves each element left past the larger ones before it, one shift per
    // place moved; an element not below its left neighbour stays untouched.
    template <class Counts>
    void insertion_sort(Index p, Index r, Counts& counts) {
        for (Index j = p + 1; j <= r; ++j) {
            if (!before(first_[j], first_[j - 1])) continue;
            Value key = std::ranges::iter_move(first_ + j);
            Index hole = j;
            try {
                do {
                    first_[hole] = std::ranges::iter_move(first_ + (hole - 1));
                    --hole;
                } while (hole > p && before(key, first_[hole - 1]));
            } catch (...) {
                first_[hole] = std::move(key);
                throw;
            }
            first_[hole] = std::move(key);
            if (counted_) counts.insertion_shifts += static_cast<std::int64_t>(j - hole);
        }
    }

    // Merges first[p..q] and first[q+1..r]: halves already in order stay
    // where they are; otherwise the left run moves to room, the right run
    // stays, and the output fills from p, never overtaking the right run's
    // next element. Counts one comparison per element placed while both
    // runs hold elements.
    template <class Counts>
    void merge(Index p, Index q, Index r, Value* room, Counts& counts) {
        const Index n1 = q - p + 1;
        if (left_first(first_[q], first_[q + 1])) {
            if (counted_) counts.merge_comparisons += static_cast<std::int64_t>(n1);
            return;
        }
        std::uninitialized_move(first_ + p, first_ + q + 1, room);
        const DestroyOnExit<Value> destroy{room, static_cast<std::size_t>(n1)};
        Value* a = room;
        Value* const a_end = room + n1;
        Index b = q + 1;
        Index out = p;
        try {
            while (a != a_end && b <= r) {
                if (left_first(*a, first_[b])) {
                    first_[out++] = std::move(*a++);
                } else {
                    first_[out++] = std::ranges::iter_move(first_ + b++);
                }
            }
        } catch (...) {
            // The left run's rest fills exactly the gap before b.
            std::move(a, a_end, first_ + out);
            throw;
        }
        if (counted_) counts.merge_comparisons += static_cast<std::int64_t>(out - p);
        std::move(a, a_end, first_ + out);
    }

    It first_;
    Index k_;
    Comp& comp_;
    Proj& proj_;
    Value* room_;
    bool counted_;
};

// The hybrid sort of values copied as bytes (merges_by_select), through
// room for all n values that mirrors the range's indexes. Each sorted range
// lies in the values or in the room: a merge reads its halves from one and
// writes the other, so no run is copied aside first, and a range whose
// halves turn out to be in order stays where they lie, so that ordered
// runs cost no copy at any level (halves that lie apart are gathered by a
// copy of one). Each merge runs from both ends at once, two independent
// chains of selects, and finds its comparisons from the runs' ends
// (split_tree::merge_comparisons). When comp or proj throws, the values of
// the range it was sorting are left a permutation of them: every step
// leaves each finished range's values a permutation of its own, or its
// sorted run.
template <class T, class Comp, class Proj, bool Stable>
class SelectSorter {
public:
    SelectSorter(T* values, std::ptrdiff_t k, Comp& comp, Proj& proj, T* room, bool counted)
        : values_(values), room_(room), k_(k < 1 ? 1 : k), comp_(comp), proj_(proj), counted_(counted) {}

    // Sorts values[p..r] (p <= r) into the values, on up to `threads`
    // threads (the halves of ranges of at least min_length on threads of
    // their own), adding to counts.
    template <class Counts>
    void sort(std::ptrdiff_t p, std::ptrdiff_t r, int threads, std::ptrdiff_t min_length, Counts& counts) {
        if (sort_range(p, r, false, threads, min_length, counts)) copy_across(room_ + p, values_ + p, r - p + 1);
    }

private:
    template <class A, class B>
    bool before(const A& a, const B& b) {
        return std::invoke(comp_, std::invoke(proj_, a), std::invoke(proj_, b));
    }

    // True when a merge places left, from the left run, before right.
    bool left_first(const T& left, const T& right) {
        if constexpr (Stable) {
            return !before(right, left);
        } else {
            return before(left, right);
        }
    }

    // The values (false) or the room (true).
    T* buffer(bool room) const { return room ? room_ : values_; }

    // Copies [from, from + count) of one buffer to the same places of the other.
    static void copy_across(const T* from, T* to, std::ptrdiff_t count) {
        std::memcpy(static_cast<void*>(to), static_cast<const void*>(from), sizeof(T) * static_cast<std::size_t>(count));
    }

    // Sorts [p, r], whose values lie in the values, preferably into the
    // room when want_room (where its parent will not merge it from).
    // Returns where it lies: true for the room.
    template <class Counts>
    bool sort_range(std::ptrdiff_t p, std::ptrdiff_t r, bool want_room, int threads, std::ptrdiff_t min_length,
                    Counts& counts) {
        if (split_tree::is_leaf(r - p + 1, k_)) {
            insertion_sort(p, r, counts);
            return false;
        }
        const std::ptrdiff_t q = split_tree::split_at(p, r);
        bool left_in_room = false;
        bool right_in_room = false;
        if (threads > 1 && r - p + 1 >= min_length) {
            Counts left;
            std::exception_ptr failed;
            {
                std::jthread other([&] {
                    try {
                        left_in_room = sort_range(p, q, !want_room, threads / 2, min_length, left);
                    } catch (...) {
                        failed = std::current_exception();
                    }
                });
                right_in_room = sort_range(q + 1, r, !want_room, threads - threads / 2, min_length, counts);
            }
            if (failed) std::rethrow_exception(failed);
            counts += left;
        } else {
            left_in_room = sort_range(p, q, !want_room, 1, min_length, counts);
            right_in_room = sort_range(q + 1, r, !want_room, 1, min_length, counts);
        }
        return merge_halves(p, q, r, left_in_room, right_in_room, want_room, counts);
    }

    // Finishes [p, r] from its sorted halves, lying where left_in_room and
    // right_in_room say: halves in order stay where they lie (both in one
    // buffer) or are gathered in want_room's; others are merged into the
    // buffer the halves are not read from. Returns where the range lies.
    template <class Counts>
    bool merge_halves(std::ptrdiff_t p, std::ptrdiff_t q, std::ptrdiff_t r, bool left_in_room, bool right_in_room,
                      bool want_room, Counts& counts) {
        const std::ptrdiff_t n1 = q - p + 1;
        if (left_first(buffer(left_in_room)[q], buffer(right_in_room)[q + 1])) {
            if (counted_) counts.merge_comparisons += static_cast<std::int64_t>(n1);
            if (left_in_room == right_in_room) return left_in_room;
            gather(p, q, r, left_in_room, want_room);
            return want_room;
        }
        // Halves that lie apart are read from the buffer that is not wanted.
        const bool from_room = left_in_room == right_in_room ? left_in_room : !want_room;
        if (left_in_room != right_in_room) gather(p, q, r, left_in_room, from_room);
        const T* src = buffer(from_room);
        if (counted_) {
            counts.merge_comparisons += split_tree::merge_comparisons(
                src + p, src + q + 1, src + q + 1, src + r + 1,
                [this](const T& left, const T& right) { return left_first(left, right); });
        }
        merge_from_both_ends(src, buffer(!from_room), p, q, r);
        return !from_room;
    }

    // Copies the half of [p, r] that does not lie in the buffer into_room
    // names across to it (the halves lie apart; the left one where
    // left_in_room says).
    [[gnu::noinline, gnu::cold]] void gather(std::ptrdiff_t p, std::ptrdiff_t q, std::ptrdiff_t r, bool left_in_room,
                                             bool into_room) {
        if (left_in_room != into_room) {
            copy_across(buffer(left_in_room) + p, buffer(into_room) + p, q - p + 1);
        } else {
            copy_across(buffer(!left_in_room) + q + 1, buffer(into_room) + q + 1, r - q);
        }
    }

    // As GenericSorter's insertion sort, in the values.
    template <class Counts>
    void insertion_sort(std::ptrdiff_t p, std::ptrdiff_t r, Counts& counts) {
        for (std::ptrdiff_t j = p + 1; j <= r; ++j) {
            if (!before(values_[j], values_[j - 1])) continue;
            const T key = values_[j];
            std::ptrdiff_t hole = j;
            try {
                do {
                    values_[hole] = values_[hole - 1];
                    --hole;
                } while (hole > p && before(key, values_[hole - 1]));
            } catch (...) {
                values_[hole] = key;
                throw;
            }
            values_[hole] = key;
            if (counted_) counts.insertion_shifts += static_cast<std::int64_t>(j - hole);
        }
    }

    // The merge's placements: the front takes the first value of the
    // merged order, the back the last, for n2 steps each (n2 = r - q, the
    // right run's length, which is n1 or n1 - 1, so that neither end reads
    // past a run); an odd length leaves one value between them.
    void merge_from_both_ends(const T* src, T* dst, std::ptrdiff_t p, std::ptrdiff_t q, std::ptrdiff_t r) {
        const T* lf = src + p;
        const T* rf = src + q + 1;
        const T* lb = src + q;
        const T* rb = src + r;
        T* df = dst + p;
        T* db = dst + r;
        const std::ptrdiff_t n2 = r - q;
        try {
            for (std::ptrdiff_t step = 0; step < n2; ++step) {
                const bool front_left = left_first(*lf, *rf);
                *df++ = *(front_left ? lf : rf);
                lf += front_left;
                rf += !front_left;
                const bool back_left = !left_first(*lb, *rb);
                *db-- = *(back_left ? lb : rb);
                lb -= back_left;
                rb -= !back_left;
            }
        } catch (...) {
            // What neither end placed goes between them: dst[p..r] holds
            // every value once. The values then hold them, as a range sorted
            // into the room leaves its values as they were.
            copy_across(lf, df, lb - lf + 1);
            copy_across(rf, df + (lb - lf + 1), rb - rf + 1);
            if (dst != values_) copy_across(dst + p, values_ + p, r - p + 1);
            throw;
        }
        if (df == db) *df = *(rf == rb ? rf : lf);
    }

    T* values_;
    T* room_;
    std::ptrdiff_t k_;
    Comp& comp_;
    Proj& proj_;
    bool counted_;
};

}  // namespace setsort::detail

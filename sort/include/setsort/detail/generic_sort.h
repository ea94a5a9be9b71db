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
// room for all n values that mirrors the range's indexes: each range is
// sorted into the values or into the room, its halves into the other, so
// a level moves every value once (a merge or, for halves in order, a copy)
// and no run is copied aside first. Each merge runs from both ends at once,
// two independent chains of selects, and finds its comparisons from the
// runs' ends (split_tree::merge_comparisons). When comp or proj throws,
// the values of the range it was sorting are left a permutation of them.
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
        sort_into(p, r, false, threads, min_length, counts);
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

    T* buffer(bool room) const { return room ? room_ : values_; }

    // Copies [from, from + count) of one buffer to the same places of the other.
    static void copy_across(const T* from, T* to, std::ptrdiff_t count) {
        std::memcpy(static_cast<void*>(to), static_cast<const void*>(from), sizeof(T) * static_cast<std::size_t>(count));
    }

    // Sorts [p, r], whose values lie in the values, into the room when
    // into_room, else into the values.
    template <class Counts>
    void sort_into(std::ptrdiff_t p, std::ptrdiff_t r, bool into_room, int threads, std::ptrdiff_t min_length,
                   Counts& counts) {
        if (split_tree::is_leaf(r - p + 1, k_)) {
            insertion_sort(p, r, counts);
            if (into_room) copy_across(values_ + p, room_ + p, r - p + 1);
            return;
        }
        const std::ptrdiff_t q = split_tree::split_at(p, r);
        if (threads > 1 && r - p + 1 >= min_length) {
            Counts left;
            std::exception_ptr failed;
            {
                std::jthread other([&] {
                    try {
                        sort_into(p, q, !into_room, threads / 2, min_length, left);
                    } catch (...) {
                        failed = std::current_exception();
                    }
                });
                sort_into(q + 1, r, !into_room, threads - threads / 2, min_length, counts);
            }
            if (failed) std::rethrow_exception(failed);
            counts += left;
        } else {
            sort_into(p, q, !into_room, 1, min_length, counts);
            sort_into(q + 1, r, !into_room, 1, min_length, counts);
        }
        merge(buffer(!into_room), buffer(into_room), p, q, r, counts);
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

    // Merges src[p..q] and src[q+1..r] into dst[p..r], the other buffer.
    template <class Counts>
    void merge(const T* src, T* dst, std::ptrdiff_t p, std::ptrdiff_t q, std::ptrdiff_t r, Counts& counts) {
        const std::ptrdiff_t n1 = q - p + 1;
        if (left_first(src[q], src[q + 1])) {
            if (counted_) counts.merge_comparisons += static_cast<std::int64_t>(n1);
            copy_across(src + p, dst + p, r - p + 1);
            return;
        }
        if (counted_) {
            counts.merge_comparisons += split_tree::merge_comparisons(
                src + p, src + q + 1, src + q + 1, src + r + 1,
                [this](const T& left, const T& right) { return left_first(left, right); });
        }
        merge_from_both_ends(src, dst, p, q, r);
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

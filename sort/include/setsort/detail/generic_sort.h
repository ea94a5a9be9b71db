#pragma once

// The generic form of the hybrid sort, behind setsort/hybrid_sort.h: any
// random-access range, comparator and projection. Not for direct use; its
// names may change with any release.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <iterator>
#include <memory>
#include <new>
#include <stdexcept>
#include <system_error>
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
// merge picks each from one run or the other by a select, not a branch: up
// to 64 bytes, where records of 40 and 64 bytes sorted a quarter faster by
// selects than by the merge from the front (bench/README.md, "The generic
// sort": 57 to 45 ms and 70 to 54 ms for 10^6 at g++ -O2; at 96 bytes 79 to
// 72 ms, within the noise of other runs).
template <class T>
inline constexpr bool merges_by_select = std::is_trivially_copyable_v<T> && sizeof(T) <= 64;

// The pointer cond picks, chosen by arithmetic rather than a branch: a
// compiler may turn a ?: of pointers into a branch, which guesses wrong
// half the time on values in random order (g++ -O3 did, for records of 40
// bytes: 79 ms against 48 ms with this, bench/README.md, "The generic sort").
template <class T>
[[gnu::always_inline]] inline T* pick(bool cond, T* if_true, T* if_false) {
    const auto a = reinterpret_cast<std::uintptr_t>(if_true);
    const auto b = reinterpret_cast<std::uintptr_t>(if_false);
    return reinterpret_cast<T*>(b ^ ((a ^ b) & (std::uintptr_t{0} - static_cast<std::uintptr_t>(cond))));
}

// What each of two parts run at once threw (null when it did not).
struct BothFailed {
    std::exception_ptr left;
    std::exception_ptr right;
};

// Thrown on a thread of a sort on threads when another thread's part threw
// first: it stops at its next leaf or merge, its range a permutation of its
// values, so that the first exception comes back within a step of each
// thread rather than a whole sort. Never leaves the sort.
struct StoppedByAnotherThread {};

// The shared flag of a sort on threads: set once a part has thrown.
class StopFlag {
public:
    void set() noexcept { set_.store(true, std::memory_order_relaxed); }
    // Throws StoppedByAnotherThread once the flag is set: between steps.
    void check() const {
        if (set_.load(std::memory_order_relaxed)) throw StoppedByAnotherThread{};
    }

private:
    std::atomic<bool> set_{false};
};

// Runs part, setting stop when it throws, and passing the exception on.
template <class Part>
void stopping_others(StopFlag& stop, Part&& part) {
    try {
        part();
    } catch (...) {
        stop.set();
        throw;
    }
}

// A stop that reached the top of a sort: never, since only a part that
// threw sets the flag, and its exception meets the stops at the range
// above both; said as a logic error rather than let the private type out.
[[noreturn]] inline void throw_stop_without_cause() {
    throw std::logic_error("setsort::hybrid_sort: a sort on threads stopped without a cause");
}

// What failed first of two parts: the exception that is not another
// thread's stop, else the one there is.
inline std::exception_ptr first_cause(const BothFailed& failed) {
    for (const std::exception_ptr& e : {failed.left, failed.right}) {
        if (!e) continue;
        try {
            std::rethrow_exception(e);
        } catch (const StoppedByAnotherThread&) {
            continue;
        } catch (...) {
            return e;
        }
    }
    return failed.left ? failed.left : failed.right;
}

// Runs left() on a thread of its own and right() on this one, each to its
// end, and says what each threw. A thread that cannot start runs its part
// here, first. (A std::thread joined here, not a std::jthread: GCC 12 warns
// falsely on the construction of a jthread's stop source.)
template <class Left, class Right>
BothFailed run_both(Left&& left, Right&& right) {
    BothFailed failed;
    const auto left_part = [&] {
        try {
            left();
        } catch (...) {
            failed.left = std::current_exception();
        }
    };
    std::thread other;
    try {
        other = std::thread(left_part);
    } catch (const std::system_error&) {
        left_part();
    }
    try {
        right();
    } catch (...) {
        failed.right = std::current_exception();
    }
    if (other.joinable()) other.join();
    return failed;
}

// Sorts first[p..r] by insertion with before (a strict weak order): each
// element moves left past the larger ones before it, and one not below its
// left neighbour stays untouched. Returns the places moved, the shifts.
// When before throws, the element being inserted goes into the hole it
// left, so that the range holds every value once.
template <class It, class Before>
std::int64_t insert_leaf(It first, std::iter_difference_t<It> p, std::iter_difference_t<It> r, Before&& before) {
    using Index = std::iter_difference_t<It>;
    std::int64_t shifts = 0;
    for (Index j = p + 1; j <= r; ++j) {
        if (!before(first[j], first[j - 1])) continue;
        std::iter_value_t<It> key = std::ranges::iter_move(first + j);
        Index hole = j;
        try {
            do {
                first[hole] = std::ranges::iter_move(first + (hole - 1));
                --hole;
            } while (hole > p && before(key, first[hole - 1]));
        } catch (...) {
            first[hole] = std::move(key);
            throw;
        }
        first[hole] = std::move(key);
        shifts += static_cast<std::int64_t>(j - hole);
    }
    return shifts;
}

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
            p, r, k_,
            [&](Index lp, Index lr, int) {
                stop_.check();
                insertion_sort(lp, lr, counts);
            },
            [&](Index mp, Index mq, Index mr, int) {
                stop_.check();
                merge(mp, mq, mr, room_at_p ? room_ + mp : room_, counts);
            });
    }

    // Sorts first[p..r] on up to `threads` threads: the halves of a range
    // of at least min_length values on threads of their own, its merge on
    // this thread. The counts are those of sort(). When a thread's part
    // throws, the others stop at their next leaf or merge, and the first
    // exception passes on once both halves are done.
    template <class Counts>
    void sort_parallel(Index p, Index r, int threads, Index min_length, Counts& counts) {
        try {
            sort_parallel_part(p, r, threads, min_length, counts);
        } catch (const StoppedByAnotherThread&) {
            throw_stop_without_cause();
        }
    }

private:
    template <class Counts>
    void sort_parallel_part(Index p, Index r, int threads, Index min_length, Counts& counts) {
        if (threads <= 1 || r - p + 1 < min_length || split_tree::is_leaf(r - p + 1, k_)) {
            sort(p, r, true, counts);
            return;
        }
        const Index q = split_tree::split_at(p, r);
        Counts left;
        const BothFailed failed = run_both(
            [&] { stopping_others(stop_, [&] { sort_parallel_part(p, q, threads / 2, min_length, left); }); },
            [&] { stopping_others(stop_, [&] { sort_parallel_part(q + 1, r, threads - threads / 2, min_length, counts); }); });
        if (failed.left || failed.right) std::rethrow_exception(first_cause(failed));
        counts += left;
        stop_.check();
        merge(p, q, r, room_ + p, counts);
    }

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

    // Sorts the leaf first[p..r] by insertion (insert_leaf).
    template <class Counts>
    void insertion_sort(Index p, Index r, Counts& counts) {
        const std::int64_t shifts = insert_leaf(first_, p, r, [this](auto&& a, auto&& b) {
            return before(std::forward<decltype(a)>(a), std::forward<decltype(b)>(b));
        });
        if (counted_) counts.insertion_shifts += shifts;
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
    StopFlag stop_;  // Of a sort on threads: set once a part threw.
};

// True when values of T may be sorted through a second buffer of them:
// copied as bytes, or default-constructible (the buffer's values) and
// moved without throwing (so that every step can be undone).
template <class T>
inline constexpr bool sorts_through_two_buffers =
    merges_by_select<T> || (std::is_nothrow_default_constructible_v<T> && std::is_nothrow_move_constructible_v<T> &&
                            std::is_nothrow_move_assignable_v<T>);

// The hybrid sort of values that sorts_through_two_buffers takes, through
// room for all n values that mirrors the range's indexes (constructed
// values, for a type not copied as bytes). Each sorted range lies in the
// values or in the room: a merge reads its halves from one and writes the
// other, so no run is moved aside first, and a range whose halves turn out
// to be in order stays where they lie, so that ordered runs cost no move at
// any level (halves that lie apart are gathered by a move of one). Each
// merge of values copied as bytes runs from both ends at once, two
// independent chains of selects, and finds its comparisons from the runs'
// ends (split_tree::merge_comparisons); others merge from the front. When
// comp or proj throws, every range
// on the way out moves back into the values what it holds in the room, so
// that the values are left a permutation of themselves.
template <class T, class Comp, class Proj, bool Stable>
class TwoBufferSorter {
public:
    TwoBufferSorter(T* values, std::ptrdiff_t k, Comp& comp, Proj& proj, T* room, bool counted)
        : values_(values), room_(room), k_(k < 1 ? 1 : k), comp_(comp), proj_(proj), counted_(counted) {}

    // Sorts values[p..r] (p <= r) into the values, on up to `threads`
    // threads (the halves of ranges of at least min_length on threads of
    // their own), adding to counts.
    template <class Counts>
    void sort(std::ptrdiff_t p, std::ptrdiff_t r, int threads, std::ptrdiff_t min_length, Counts& counts) {
        try {
            if (sort_range(p, r, false, threads, min_length, counts)) transfer(room_ + p, values_ + p, r - p + 1);
        } catch (const StoppedByAnotherThread&) {
            throw_stop_without_cause();
        }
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

    // Moves [from, from + count) of one buffer to another place.
    static void transfer(T* from, T* to, std::ptrdiff_t count) {
        if constexpr (merges_by_select<T>) {
            std::memcpy(static_cast<void*>(to), static_cast<const void*>(from), sizeof(T) * static_cast<std::size_t>(count));
        } else {
            std::move(from, from + count, to);
        }
    }

    // Moves [p, last] back into the values when it lies in the room.
    void back_to_values(std::ptrdiff_t p, std::ptrdiff_t last, bool in_room) {
        if (in_room) transfer(room_ + p, values_ + p, last - p + 1);
    }

    // Sorts [p, r], whose values lie in the values, preferably into the
    // room when want_room (where its parent will not merge it from).
    // Returns where it lies: true for the room. When it throws, the values
    // hold [p, r]'s values.
    template <class Counts>
    bool sort_range(std::ptrdiff_t p, std::ptrdiff_t r, bool want_room, int threads, std::ptrdiff_t min_length,
                    Counts& counts) {
        if (split_tree::is_leaf(r - p + 1, k_)) {
            stop_.check();
            insertion_sort(p, r, counts);
            return false;
        }
        const std::ptrdiff_t q = split_tree::split_at(p, r);
        bool left_in_room = false;
        bool right_in_room = false;
        if (threads > 1 && r - p + 1 >= min_length) {
            sort_halves_at_once(p, q, r, want_room, threads, min_length, left_in_room, right_in_room, counts);
        } else {
            left_in_room = sort_range(p, q, !want_room, 1, min_length, counts);
            try {
                right_in_room = sort_range(q + 1, r, !want_room, 1, min_length, counts);
            } catch (...) {
                back_to_values(p, q, left_in_room);
                throw;
            }
        }
        return merge_halves(p, q, r, left_in_room, right_in_room, want_room, counts);
    }

    // Sorts both halves of [p, r] at once, the left on a thread of its own,
    // and says where each lies. When either throws, both halves are back in
    // the values and the first exception passes on.
    template <class Counts>
    void sort_halves_at_once(std::ptrdiff_t p, std::ptrdiff_t q, std::ptrdiff_t r, bool want_room, int threads,
                             std::ptrdiff_t min_length, bool& left_in_room, bool& right_in_room, Counts& counts) {
        Counts left;
        const BothFailed failed = run_both(
            [&] {
                stopping_others(stop_, [&] { left_in_room = sort_range(p, q, !want_room, threads / 2, min_length, left); });
            },
            [&] {
                stopping_others(stop_, [&] {
                    right_in_room = sort_range(q + 1, r, !want_room, threads - threads / 2, min_length, counts);
                });
            });
        if (failed.left || failed.right) {
            if (!failed.left) back_to_values(p, q, left_in_room);
            if (!failed.right) back_to_values(q + 1, r, right_in_room);
            std::rethrow_exception(first_cause(failed));
        }
        counts += left;
    }

    // Finishes [p, r] from its sorted halves, lying where left_in_room and
    // right_in_room say: halves in order stay where they lie (both in one
    // buffer) or are gathered in want_room's; others are merged into the
    // buffer the halves are not read from. Returns where the range lies.
    // When it throws, the values hold [p, r]'s values.
    template <class Counts>
    bool merge_halves(std::ptrdiff_t p, std::ptrdiff_t q, std::ptrdiff_t r, bool left_in_room, bool right_in_room,
                      bool want_room, Counts& counts) {
        const std::ptrdiff_t n1 = q - p + 1;
        bool from_room = left_in_room;
        try {
            stop_.check();
            if (left_first(buffer(left_in_room)[q], buffer(right_in_room)[q + 1])) {
                if (counted_) counts.merge_comparisons += static_cast<std::int64_t>(n1);
                if (left_in_room == right_in_room) return left_in_room;
                gather(p, q, r, left_in_room, want_room);
                return want_room;
            }
            // Halves that lie apart are read from the buffer that is not wanted.
            from_room = left_in_room == right_in_room ? left_in_room : !want_room;
            if (left_in_room != right_in_room) gather(p, q, r, left_in_room, from_room);
            left_in_room = right_in_room = from_room;
            if (counted_ && merges_by_select<T>) {
                const T* src = buffer(from_room);
                counts.merge_comparisons += split_tree::merge_comparisons(
                    src + p, src + q + 1, src + q + 1, src + r + 1,
                    [this](const T& left, const T& right) { return left_first(left, right); });
            }
        } catch (...) {
            back_to_values(p, q, left_in_room);
            back_to_values(q + 1, r, right_in_room);
            throw;
        }
        if constexpr (merges_by_select<T>) {
            merge_from_both_ends(buffer(from_room), buffer(!from_room), p, q, r);
        } else {
            const std::ptrdiff_t compared = merge_from_front(buffer(from_room), buffer(!from_room), p, q, r);
            if (counted_) counts.merge_comparisons += static_cast<std::int64_t>(compared);
        }
        return !from_room;
    }

    // Merges src[p..q] and src[q+1..r] into dst[p..r] from the front, each
    // value picked by a select and moved; returns the values placed while
    // both runs held some (its comparisons). A value moved from is never
    // looked at again: the end of a merge from both ends may look at values
    // the other end took, which only values copied as bytes still hold.
    // When it throws, the runs' rest follows what was placed and the range
    // is moved back into the values.
    std::ptrdiff_t merge_from_front(T* src, T* dst, std::ptrdiff_t p, std::ptrdiff_t q, std::ptrdiff_t r) {
        T* a = src + p;
        T* const a_end = src + q + 1;
        T* b = src + q + 1;
        T* const b_end = src + r + 1;
        T* out = dst + p;
        const auto place_rest = [&] {
            transfer(a, out, a_end - a);
            transfer(b, out + (a_end - a), b_end - b);
        };
        try {
            while (a != a_end && b != b_end) {
                const bool from_left = left_first(*a, *b);
                *out++ = std::move(*(from_left ? a : b));
                a += from_left;
                b += !from_left;
            }
        } catch (...) {
            place_rest();
            if (dst != values_) transfer(dst + p, values_ + p, r - p + 1);
            throw;
        }
        const std::ptrdiff_t compared = out - (dst + p);
        place_rest();
        return compared;
    }

    // Moves the half of [p, r] that does not lie in the buffer into_room
    // names across to it (the halves lie apart; the left one where
    // left_in_room says).
    [[gnu::noinline, gnu::cold]] void gather(std::ptrdiff_t p, std::ptrdiff_t q, std::ptrdiff_t r, bool left_in_room,
                                             bool into_room) {
        if (left_in_room != into_room) {
            transfer(buffer(left_in_room) + p, buffer(into_room) + p, q - p + 1);
        } else {
            transfer(buffer(!left_in_room) + q + 1, buffer(into_room) + q + 1, r - q);
        }
    }

    // Sorts the leaf values[p..r] by insertion (insert_leaf).
    template <class Counts>
    void insertion_sort(std::ptrdiff_t p, std::ptrdiff_t r, Counts& counts) {
        const std::int64_t shifts =
            insert_leaf(values_, p, r, [this](const T& a, const T& b) { return before(a, b); });
        if (counted_) counts.insertion_shifts += shifts;
    }

    // The merge's placements, from both ends while both runs hold values:
    // the front takes the first value of the merged order, the back the
    // last, each picked by a select. An end that has taken gallop_after
    // values in a row from one run tries to take a block of them at once
    // (one comparison tells that the whole block comes first, or last), so
    // that runs already nearly in order move in blocks. When one run is
    // used up, the other's rest fills the gap between the ends. When it
    // throws, what neither end placed is moved between them and the range
    // moved back into the values.
    void merge_from_both_ends(T* src, T* dst, std::ptrdiff_t p, std::ptrdiff_t q, std::ptrdiff_t r) {
        T* lf = src + p;
        T* rf = src + q + 1;
        T* lb = src + q;
        T* rb = src + r;
        T* df = dst + p;
        T* db = dst + r;
        const auto fill_between = [&] {
            transfer(lf, df, lb - lf + 1);
            transfer(rf, df + (lb - lf + 1), rb - rf + 1);
        };
        try {
            while (lf <= lb && rf <= rb) {
                // Whole blocks that come first (or last) from one run.
                while (lb - lf >= block && rb - rf >= block) {
                    if (left_first(lf[block - 1], *rf)) {
                        transfer(lf, df, block);
                        lf += block;
                        df += block;
                    } else if (!left_first(*lf, rf[block - 1])) {
                        transfer(rf, df, block);
                        rf += block;
                        df += block;
                    } else if (!left_first(lb[1 - block], *rb)) {
                        transfer(lb - (block - 1), db - (block - 1), block);
                        lb -= block;
                        db -= block;
                    } else if (left_first(*lb, rb[1 - block])) {
                        transfer(rb - (block - 1), db - (block - 1), block);
                        rb -= block;
                        db -= block;
                    } else {
                        break;
                    }
                }
                // Steps at both ends in which neither reads a value the
                // other took: half the shorter run's rest, at most a chunk.
                const std::ptrdiff_t steps = std::min<std::ptrdiff_t>(chunk, std::min(lb - lf + 1, rb - rf + 1) / 2);
                if (steps == 0) {  // A run has one value left: a step at the front.
                    const bool front_left = left_first(*lf, *rf);
                    *df++ = *(front_left ? lf : rf);
                    lf += front_left;
                    rf += !front_left;
                    continue;
                }
                for (std::ptrdiff_t step = 0; step < steps; ++step) {
                    const bool front_left = left_first(*lf, *rf);
                    *df++ = *pick(front_left, lf, rf);
                    lf += front_left;
                    rf += !front_left;
                    const bool back_left = !left_first(*lb, *rb);
                    *db-- = *pick(back_left, lb, rb);
                    lb -= back_left;
                    rb -= !back_left;
                }
            }
        } catch (...) {
            fill_between();
            if (dst != values_) transfer(dst + p, values_ + p, r - p + 1);
            throw;
        }
        fill_between();
    }

    // A block's length, taken at once when one comparison shows that the
    // whole of it comes first (or last); and the steps from both ends
    // between two looks for blocks: the looks cost about 4 comparisons in
    // 2 * chunk on values in random order.
    static constexpr std::ptrdiff_t block = 8;
    static constexpr std::ptrdiff_t chunk = 32;

    T* values_;
    T* room_;
    std::ptrdiff_t k_;
    Comp& comp_;
    Proj& proj_;
    bool counted_;
    StopFlag stop_;  // Of a sort on threads: set once a part threw.
};

// The room of a TwoBufferSorter: for values not copied as bytes, size
// default-constructed values in room's memory, destroyed when it goes; for
// values copied as bytes, nothing (they need no default constructor).
template <class T>
class ConstructedRoom {
public:
    ConstructedRoom(T* room, std::size_t size) : room_(room), size_(merges_by_select<T> ? 0 : size) {
        if constexpr (!merges_by_select<T>) {
            if (size_ != 0) std::uninitialized_value_construct_n(room_, size_);
        }
    }
    ~ConstructedRoom() {
        if constexpr (!merges_by_select<T>) std::destroy_n(room_, size_);
    }
    ConstructedRoom(const ConstructedRoom&) = delete;
    ConstructedRoom& operator=(const ConstructedRoom&) = delete;

private:
    T* room_;
    std::size_t size_;
};

}  // namespace setsort::detail

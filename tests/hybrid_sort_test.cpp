// The public header: the int sort on the tuned kernels and the generic sort
// of any type, against the worked table, a literal rendition over the same
// comparisons, and a comparator that counts its own calls.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <latch>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <setsort/hybrid_sort.h>
#include <setsort/values.h>

#include "setsort/analysis/Shapes.h"
#include "setsort/testing/ReferenceSort.h"
#include "setsort/testing/WorkedTable.h"

namespace {

using test_support::ReferenceResult;
using test_support::reference_sort;

// The sort of values with comp, written out as literally as the int
// reference: swaps in the insertion sort, fresh L and R per merge. Returns
// the counts; sorts values in place. stable takes ties from the left run.
template <class T, class Comp>
setsort::SortCounts literal_sort(std::vector<T>& v, std::ptrdiff_t p, std::ptrdiff_t r, std::ptrdiff_t k,
                                 Comp comp, bool stable = false) {
    setsort::SortCounts counts;
    if (r - p + 1 <= std::max<std::ptrdiff_t>(k, 1)) {
        for (std::ptrdiff_t j = p + 1; j <= r; ++j) {
            for (std::ptrdiff_t i = j - 1; i >= p && comp(v[i + 1], v[i]); --i) {
                std::swap(v[i], v[i + 1]);
                ++counts.insertion_shifts;
            }
        }
        return counts;
    }
    const std::ptrdiff_t q = (p + r) / 2;
    const auto left = literal_sort(v, p, q, k, comp, stable);
    const auto right = literal_sort(v, q + 1, r, k, comp, stable);
    counts.merge_comparisons = left.merge_comparisons + right.merge_comparisons;
    counts.insertion_shifts = left.insertion_shifts + right.insertion_shifts;
    std::vector<T> L(v.begin() + p, v.begin() + q + 1);
    std::vector<T> R(v.begin() + q + 1, v.begin() + r + 1);
    std::size_t a = 0;
    std::size_t b = 0;
    for (std::ptrdiff_t t = p; t <= r; ++t) {
        if (a == L.size()) {
            v[t] = R[b++];
        } else if (b == R.size()) {
            v[t] = L[a++];
        } else {
            ++counts.merge_comparisons;
            const bool take_left = stable ? !comp(R[b], L[a]) : comp(L[a], R[b]);
            v[t] = take_left ? L[a++] : R[b++];
        }
    }
    return counts;
}

template <class T, class Comp>
setsort::SortCounts literal_counts(std::vector<T> v, std::ptrdiff_t k, Comp comp, bool stable = false) {
    if (v.empty()) return {};
    return literal_sort(v, 0, static_cast<std::ptrdiff_t>(v.size()) - 1, k, comp, stable);
}

void expect_counts(const setsort::SortCounts& got, const setsort::SortCounts& want, const std::string& what) {
    EXPECT_EQ(got.merge_comparisons, want.merge_comparisons) << what;
    EXPECT_EQ(got.insertion_shifts, want.insertion_shifts) << what;
}

// A less-than that the header cannot recognise, so that int goes through the
// generic sort.
constexpr auto int_less = [](int a, int b) { return a < b; };

TEST(HybridSort, WorkedTableOnTheKernelsAndGenerically) {
    for (const test_support::WorkedRow& row : test_support::worked_table()) {
        std::vector<int> sorted = row.input;
        std::sort(sorted.begin(), sorted.end());
        std::vector<int> on_span = row.input;
        expect_counts(setsort::hybrid_sort(std::span<int>(on_span), row.k), {row.m_cmp, row.i_cmp}, "span");
        EXPECT_EQ(on_span, sorted);
        std::vector<int> generic = row.input;
        expect_counts(setsort::hybrid_sort(generic, row.k, int_less), {row.m_cmp, row.i_cmp}, "generic");
        EXPECT_EQ(generic, sorted);
    }
}

// Every shape at sizes across the leaf and merge boundaries and at every
// kind of k: the generic sort of int, the kernels and the literal reference
// agree in values and both counts.
TEST(HybridSort, GenericIntEqualsTheKernelsOnEveryShape) {
    for (setsort::Shape shape : setsort::all_shapes) {
        for (long long n : {0LL, 1LL, 2LL, 3LL, 7LL, 64LL, 65LL, 100LL, 1000LL, 4099LL}) {
            const std::vector<int> values = setsort::make_values(shape, n, 7);
            for (int k : {-3, 0, 1, 2, 3, 5, 16, 33, 64, 200}) {
                const std::string what = std::string(setsort::shape_name(shape)) + " n " + std::to_string(n) +
                                         " k " + std::to_string(k);
                const ReferenceResult reference = reference_sort(values, k);
                std::vector<int> fast = values;
                std::vector<int> generic = values;
                const setsort::SortCounts want{reference.m_cmp, reference.i_cmp};
                expect_counts(setsort::hybrid_sort(fast, k), want, what + " kernels");
                expect_counts(setsort::hybrid_sort(generic.begin(), generic.end(), k, int_less), want,
                              what + " generic");
                ASSERT_EQ(fast, reference.sorted) << what;
                ASSERT_EQ(generic, reference.sorted) << what;
            }
        }
    }
}

TEST(HybridSort, SortsDoublesLikeStdSortWithTheLiteralCounts) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> dist(-1e6, 1e6);
    std::vector<double> values(3000);
    for (double& x : values) x = dist(rng);
    for (int k : {1, 4, 40}) {
        std::vector<double> sorted = values;
        const auto counts = setsort::hybrid_sort(sorted, k);
        std::vector<double> expected = values;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(sorted, expected);
        expect_counts(counts, literal_counts(values, k, std::less<>{}), "k " + std::to_string(k));
    }
}

TEST(HybridSort, SortsStringsLikeStdSortWithTheLiteralCounts) {
    std::mt19937 rng(4);
    std::vector<std::string> values;
    for (int i = 0; i < 1500; ++i) values.push_back(std::to_string(rng() % 500) + "x");  // Repeats too.
    for (int k : {1, 3, 17}) {
        std::vector<std::string> sorted = values;
        const auto counts = setsort::hybrid_sort(sorted, k);
        std::vector<std::string> expected = values;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(sorted, expected);
        expect_counts(counts, literal_counts(values, k, std::less<>{}), "k " + std::to_string(k));
    }
}

struct Record {
    int key;
    std::string name;
    bool operator==(const Record&) const = default;
};

TEST(HybridSort, SortsRecordsByAProjectedKeyWithTheLiteralCounts) {
    std::mt19937 rng(5);
    std::vector<Record> values;
    for (int i = 0; i < 2000; ++i) values.push_back({static_cast<int>(rng() % 300), std::to_string(i)});
    for (int k : {1, 2, 9, 64}) {
        std::vector<Record> sorted = values;
        const auto counts = setsort::hybrid_sort(sorted, k, std::ranges::greater{}, &Record::key);
        EXPECT_TRUE(std::ranges::is_sorted(sorted, std::ranges::greater{}, &Record::key));
        EXPECT_TRUE(std::ranges::is_permutation(sorted, values));
        const auto by_key_desc = [](const Record& a, const Record& b) { return a.key > b.key; };
        expect_counts(counts, literal_counts(values, k, by_key_desc), "k " + std::to_string(k));
        // The same comparisons on the same keys: equal records end where the literal sort puts them.
        std::vector<Record> literal = values;
        literal_sort(literal, 0, static_cast<std::ptrdiff_t>(literal.size()) - 1, k, by_key_desc);
        EXPECT_EQ(sorted, literal);
    }
}

// A comparator that counts its calls and the calls that say "before".
struct CountingLess {
    std::int64_t* calls;
    std::int64_t* trues;
    bool operator()(int a, int b) const {
        ++*calls;
        *trues += a < b;
        return a < b;
    }
};

TEST(HybridSort, ComparatorCallsAreTheCounts) {
    const std::vector<int> values = setsort::make_values(setsort::Shape::random, 500, 9);
    std::int64_t calls = 0;
    std::int64_t trues = 0;
    // k = 1: every call is a merge's: at most those it counts, one more
    // per merge (of 499) asking whether its halves are in order, and a
    // binary search of at most 2 lg 500 calls that finds the count of a
    // merge run from both ends.
    std::vector<int> merged = values;
    const auto merge_only = setsort::hybrid_sort(merged, 1, CountingLess{&calls, &trues});
    EXPECT_EQ(merge_only.insertion_shifts, 0);
    EXPECT_EQ(merge_only.merge_comparisons, test_support::reference_sort(values, 1).m_cmp);
    EXPECT_LE(calls, merge_only.merge_comparisons + 499 * (1 + 2 * 9));
    // Ascending, each of the 499 merges finds its halves in order with one
    // call, and counts the left half's elements, as the merge would.
    calls = trues = 0;
    std::vector<int> ascending(500);
    for (int i = 0; i < 500; ++i) ascending[static_cast<std::size_t>(i)] = i;
    const auto in_order = setsort::hybrid_sort(ascending, 1, CountingLess{&calls, &trues});
    EXPECT_EQ(calls, 499);
    EXPECT_EQ(in_order.merge_comparisons, test_support::reference_sort(ascending, 1).m_cmp);
    // k = n: every call is an insertion's, and each that finds a larger
    // element before the key is one shift.
    calls = trues = 0;
    std::vector<int> inserted = values;
    const auto insertion_only = setsort::hybrid_sort(inserted, 500, CountingLess{&calls, &trues});
    EXPECT_EQ(insertion_only.merge_comparisons, 0);
    EXPECT_EQ(trues, insertion_only.insertion_shifts);
    EXPECT_GT(calls, trues);  // The comparisons that stop a key are not shifts.
}

TEST(HybridSort, EmptyRangesSingleElementsAndSmallK) {
    std::vector<std::string> none;
    expect_counts(setsort::hybrid_sort(none, 3), {0, 0}, "empty");
    std::vector<std::string> one{"x"};
    expect_counts(setsort::hybrid_sort(one, 1), {0, 0}, "one");
    EXPECT_EQ(one, std::vector<std::string>{"x"});
    std::vector<int> empty_ints;
    expect_counts(setsort::hybrid_sort(std::span<int>(empty_ints), 3), {0, 0}, "empty span");
    for (int k : {INT_MIN, -1, 0}) {
        std::vector<double> v{3, 1, 2, 0};
        std::vector<double> as_one{3, 1, 2, 0};
        const auto got = setsort::hybrid_sort(v, k);
        expect_counts(got, setsort::hybrid_sort(as_one, 1), "k " + std::to_string(k));
        EXPECT_EQ(v, as_one);
    }
}

TEST(HybridSort, TiesAcrossAMergeTakeTheRightRunFirst) {
    std::vector<std::pair<int, char>> pairs{{1, 'a'}, {1, 'b'}};
    const auto counts = setsort::hybrid_sort(pairs, 1, std::ranges::less{}, &std::pair<int, char>::first);
    EXPECT_EQ(counts.merge_comparisons, 1);
    EXPECT_EQ(pairs, (std::vector<std::pair<int, char>>{{1, 'b'}, {1, 'a'}}));
    std::vector<std::pair<int, char>> leaf{{1, 'a'}, {1, 'b'}};
    setsort::hybrid_sort(leaf, 2, std::ranges::less{}, &std::pair<int, char>::first);
    EXPECT_EQ(leaf, (std::vector<std::pair<int, char>>{{1, 'a'}, {1, 'b'}}));
}

TEST(HybridSort, ThreadsGiveTheSameResultAndCounts) {
    const std::vector<int> values = setsort::make_values(setsort::Shape::random, 300000, 2);
    std::vector<int> one = values;
    std::vector<int> four = values;
    const auto a = setsort::hybrid_sort(std::span<int>(one), 20, setsort::Threads{1});
    const auto b = setsort::hybrid_sort(std::span<int>(four), 20, setsort::Threads{4});
    expect_counts(b, a, "threads");
    EXPECT_EQ(one, four);
}

// A span of more than INT_MAX ints over address space that is reserved but
// never backed: the int sort refuses it before reading a value.
TEST(HybridSort, MoreThanIntMaxIntsIsALengthErrorNotAPrefix) {
    const std::size_t n = static_cast<std::size_t>(INT_MAX) + 2;
    void* reserved = ::mmap(nullptr, n * sizeof(int), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(reserved, MAP_FAILED);
    std::span<int> huge(static_cast<int*>(reserved), n);
    EXPECT_THROW(setsort::hybrid_sort(huge, 8), std::length_error);
    EXPECT_THROW(setsort::hybrid_sort(huge.begin(), huge.end(), 8), std::length_error);
    ::munmap(reserved, n * sizeof(int));
}

// Values that lie in the scratch memory the sort is given, wholly or in
// part, are refused before a value is touched: the sort would write its
// runs over them. Values beside the scratch sort as usual.
TEST(HybridSort, ValuesInsideTheScratchAreRefused) {
    setsort::SortScratch scratch;
    const std::span<int> held = scratch.ints(1000);
    for (std::size_t i = 0; i < 1000; ++i) held[i] = static_cast<int>(1000 - i);
    const std::vector<int> before(held.begin(), held.end());
    setsort::SortOptions options;
    options.scratch = &scratch;
    for (const std::span<int> values : {held.first(1000), held.subspan(500, 10), held.last(1)}) {
        try {
            setsort::hybrid_sort(values, 8, options);
            ADD_FAILURE() << "sorted values inside the scratch";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(),
                         "setsort::hybrid_sort: the values lie in the scratch memory the sort would use beside them");
        }
    }
    EXPECT_EQ(std::vector<int>(held.begin(), held.end()), before);
    std::vector<int> beside(before);
    EXPECT_EQ(setsort::hybrid_sort(beside, 8, options).merge_comparisons,
              test_support::reference_sort(before, 8).m_cmp);
    EXPECT_TRUE(std::is_sorted(beside.begin(), beside.end()));
    // The generic sort refuses the same, whatever the values' type and the
    // room it would ask for (more than the scratch holds: it would free them).
    for (const std::size_t n : {std::size_t{10}, std::size_t{600}, std::size_t{5000}}) {
        for (const bool stable : {false, true}) {
            setsort::SortScratch kept;
            const std::span<std::byte> bytes = kept.bytes(n * sizeof(double));
            const std::span<double> doubles(reinterpret_cast<double*>(bytes.data()), n);
            for (std::size_t i = 0; i < n; ++i) doubles[i] = static_cast<double>((i * 7919) % n);
            const std::vector<double> were(doubles.begin(), doubles.end());
            setsort::SortOptions o;
            o.scratch = &kept;
            o.stable = stable;
            EXPECT_THROW(setsort::hybrid_sort(doubles.begin(), doubles.end(), 4, o), std::invalid_argument) << n;
            EXPECT_EQ(std::vector<double>(doubles.begin(), doubles.end()), were) << n;
        }
    }
}

// A kernel value outside the enumeration is named as no kernel, not as a
// kernel this CPU lacks.
TEST(HybridSort, AnUnknownKernelIsNamedAsUnknown) {
    std::vector<int> values{5, 2, 9, 1};
    setsort::SortOptions options;
    options.kernel = static_cast<setsort::Kernel>(42);
    try {
        setsort::hybrid_sort(values, 3, options);
        ADD_FAILURE() << "sorted with kernel 42";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "setsort::hybrid_sort: 42 names no kernel (avx512, avx2, plain or literal)");
    }
    EXPECT_EQ(values, (std::vector<int>{5, 2, 9, 1}));
    EXPECT_STREQ(setsort::kernel_name(static_cast<setsort::Kernel>(42)), "unknown");
}

// The threads of the int sort are named (a bare third int is refused by a
// static_assert that says why: tests/misuse/); the one calling convention,
// the comparator before the options or the threads, and the old order of
// the options first, both take.
template <class... Args>
concept sorts_with = requires(Args... args) { setsort::hybrid_sort(args...); };
static_assert(sorts_with<std::span<int>, int, setsort::Threads>);
static_assert(sorts_with<std::vector<std::string>&, int, std::ranges::greater>);
static_assert(sorts_with<std::vector<std::string>&, int, std::ranges::greater, setsort::SortOptions>);
static_assert(sorts_with<std::vector<std::string>&, int, setsort::SortOptions, std::ranges::greater>);
static_assert(sorts_with<std::vector<std::string>&, int, std::ranges::greater, setsort::Threads>);
static_assert(sorts_with<std::vector<std::string>&, int, setsort::Threads, std::ranges::greater>);
static_assert(sorts_with<std::vector<std::string>&>);

// The comparator before the options (the one convention) sorts as the
// options before it; Threads there, and no k at all (the type's default),
// too.
TEST(HybridSort, EveryOrderOfTheConventionSortsAlike) {
    std::vector<std::pair<int, int>> records;
    std::mt19937 rng(8);
    for (int i = 0; i < 5000; ++i) records.emplace_back(static_cast<int>(rng() % 100), i);
    setsort::SortOptions stable;
    stable.stable = true;
    auto old_order = records;
    auto new_order = records;
    const auto key = &std::pair<int, int>::first;
    expect_counts(setsort::hybrid_sort(new_order, 16, std::ranges::greater{}, stable, key),
                  setsort::hybrid_sort(old_order, 16, stable, std::ranges::greater{}, key), "new order");
    EXPECT_EQ(new_order, old_order);
    auto on_threads = records;
    (void)setsort::hybrid_sort(on_threads, 16, std::ranges::greater{}, setsort::Threads{2}, key);
    EXPECT_TRUE(std::is_sorted(on_threads.begin(), on_threads.end(),
                               [](const auto& a, const auto& b) { return a.first > b.first; }));
    std::vector<int> ints(records.size());
    for (std::size_t i = 0; i < ints.size(); ++i) ints[i] = records[i].first;
    auto defaulted = ints;
    auto at_64 = ints;
    expect_counts(setsort::hybrid_sort(defaulted), setsort::hybrid_sort(at_64, setsort::default_k<int>), "default k");
    EXPECT_EQ(setsort::default_k<int>, 64);
}

setsort::SortOptions stable_options(bool stable) {
    setsort::SortOptions options;
    options.stable = stable;
    return options;
}

// The worked ties, by either rule, on every kernel and generically.
TEST(HybridSort, TheWorkedTiesCountByEitherRule) {
    struct Row {
        std::vector<int> input;
        int k;
        std::int64_t by_default;
        std::int64_t stable;
    };
    for (const Row& row : {Row{{1, 1, 2, 1}, 2, 3, 2}, Row{{2, 1, 1}, 1, 2, 3}}) {
        for (const bool stable : {false, true}) {
            const std::int64_t want = stable ? row.stable : row.by_default;
            for (const setsort::Kernel kernel : setsort::supported_kernels()) {
                std::vector<int> values = row.input;
                setsort::SortOptions options = stable_options(stable);
                options.kernel = kernel;
                EXPECT_EQ(setsort::hybrid_sort(values, row.k, options).merge_comparisons, want)
                    << setsort::kernel_name(kernel) << (stable ? " stable" : "");
                EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
            }
            std::vector<int> generic = row.input;
            EXPECT_EQ(setsort::hybrid_sort(generic, row.k, stable_options(stable), int_less).merge_comparisons, want);
        }
    }
}

// Many ties on every shape and kernel: both rules count as the literal
// sort of that rule, the kernels and the generic sort alike.
TEST(HybridSort, EitherTieRuleCountsAsItsLiteralSortOnEveryShape) {
    for (setsort::Shape shape : setsort::all_shapes) {
        for (long long n : {2LL, 7LL, 65LL, 1000LL, 4099LL}) {
            std::vector<int> values = setsort::make_values(shape, n, 11);
            for (int& x : values) x %= 7;  // Ties everywhere.
            for (int k : {1, 2, 5, 33}) {
                for (const bool stable : {false, true}) {
                    const setsort::SortCounts want = literal_counts(values, k, std::less<>{}, stable);
                    const std::string what = std::string(setsort::shape_name(shape)) + " n " + std::to_string(n) +
                                             " k " + std::to_string(k) + (stable ? " stable" : "");
                    for (const setsort::Kernel kernel : setsort::supported_kernels()) {
                        std::vector<int> sorted = values;
                        setsort::SortOptions options = stable_options(stable);
                        options.kernel = kernel;
                        expect_counts(setsort::hybrid_sort(sorted, k, options), want,
                                      what + " " + setsort::kernel_name(kernel));
                        ASSERT_TRUE(std::is_sorted(sorted.begin(), sorted.end())) << what;
                    }
                    std::vector<int> generic = values;
                    expect_counts(setsort::hybrid_sort(generic, k, stable_options(stable), int_less), want,
                                  what + " generic");
                }
            }
        }
    }
}

// Records with few keys, sorted stably at several k, on one thread and
// on several: equal keys keep their input order, as std::stable_sort
// keeps them, with the counts of the stable literal sort.
TEST(HybridSort, AStableSortOfRecordsKeepsEqualKeysInInputOrder) {
    struct Entry {
        std::int64_t key;
        std::uint32_t seq;
        bool operator==(const Entry&) const = default;
    };
    std::mt19937 rng(8);
    for (const std::size_t n : {std::size_t{1000}, std::size_t{200000}}) {
        std::vector<Entry> values(n);
        for (std::size_t i = 0; i < n; ++i) values[i] = {static_cast<std::int64_t>(rng() % 10), static_cast<std::uint32_t>(i)};
        std::vector<Entry> expected = values;
        std::stable_sort(expected.begin(), expected.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
        for (const int k : {1, 7, 32}) {
            const setsort::SortCounts want =
                literal_counts(values, k, [](const Entry& a, const Entry& b) { return a.key < b.key; }, true);
            for (const int threads : {1, 4}) {
                std::vector<Entry> sorted = values;
                setsort::SortOptions options = stable_options(true);
                options.threads = threads;
                expect_counts(setsort::hybrid_sort(sorted, k, options, std::ranges::less{}, &Entry::key), want,
                              "n " + std::to_string(n) + " k " + std::to_string(k) + " threads " + std::to_string(threads));
                ASSERT_EQ(sorted, expected) << "k " << k << " threads " << threads;
            }
        }
    }
}

// Uncounted, every sort gives the same order and no counts.
TEST(HybridSort, AnUncountedSortGivesTheSameOrderAndNoCounts) {
    const std::vector<int> values = setsort::make_values(setsort::Shape::random, 5000, 3);
    std::vector<int> expected = values;
    std::sort(expected.begin(), expected.end());
    setsort::SortOptions options;
    options.counted = false;
    for (const setsort::Kernel kernel : setsort::supported_kernels()) {
        std::vector<int> sorted = values;
        options.kernel = kernel;
        expect_counts(setsort::hybrid_sort(sorted, 16, options), {0, 0}, setsort::kernel_name(kernel));
        EXPECT_EQ(sorted, expected);
    }
    options.kernel.reset();
    std::vector<double> doubles(values.begin(), values.end());
    expect_counts(setsort::hybrid_sort(doubles, 16, options), {0, 0}, "generic");
    EXPECT_TRUE(std::is_sorted(doubles.begin(), doubles.end()));
}

// A comparator that throws at its nth call leaves every value in the range
// once, whichever step it throws in: an insertion, a merge, a merge by
// select.
TEST(HybridSort, AThrowingComparatorLeavesAPermutation) {
    struct Thrown {};
    std::mt19937 rng(12);
    std::vector<std::string> words;
    for (int i = 0; i < 300; ++i) words.push_back(std::to_string(rng() % 100) + "w");
    std::vector<double> numbers(300);
    for (double& x : numbers) x = static_cast<double>(rng() % 100);
    const auto check = [&](auto values) {
        auto sorted_original = values;
        std::sort(sorted_original.begin(), sorted_original.end());
        for (const int k : {1, 4, 16}) {
            for (const bool stable : {false, true}) {
                // Throws at calls spread over the whole sort's, from the first to the last.
                std::int64_t all_calls = 0;
                auto counted = values;
                setsort::hybrid_sort(counted, k, stable_options(stable), [&](const auto& a, const auto& b) {
                    ++all_calls;
                    return a < b;
                });
                for (const std::int64_t throw_at : {std::int64_t{1}, all_calls / 10, all_calls / 3, all_calls / 2,
                                                    2 * all_calls / 3, 9 * all_calls / 10, all_calls}) {
                    auto sorted = values;
                    std::int64_t calls = 0;
                    const auto less = [&](const auto& a, const auto& b) {
                        if (++calls == throw_at) throw Thrown{};
                        return a < b;
                    };
                    EXPECT_THROW(setsort::hybrid_sort(sorted, k, stable_options(stable), less), Thrown)
                        << "k " << k << " at " << throw_at;
                    std::sort(sorted.begin(), sorted.end());
                    ASSERT_EQ(sorted, sorted_original) << "k " << k << " at " << throw_at;
                }
            }
        }
    };
    check(words);
    check(numbers);
    // Nearly in order, so that merges take whole blocks too.
    std::vector<double> nearly(300);
    for (std::size_t i = 0; i < nearly.size(); ++i) nearly[i] = static_cast<double>(i);
    std::swap(nearly[3], nearly[250]);
    std::swap(nearly[100], nearly[180]);
    check(nearly);
}

// One kept scratch serves generic sorts of any type, one after another,
// with the same results as memory of their own; a kernel is refused for
// values other than int.
TEST(HybridSort, AKeptScratchServesTheGenericSortOfAnyType) {
    setsort::SortScratch scratch;
    setsort::SortOptions options;
    options.scratch = &scratch;
    std::mt19937 rng(6);
    for (const std::size_t n : {std::size_t{10}, std::size_t{5000}, std::size_t{100}}) {
        std::vector<double> doubles(n);
        for (double& x : doubles) x = static_cast<double>(rng() % 1000) / 7;
        std::vector<std::string> words;
        for (std::size_t i = 0; i < n; ++i) words.push_back(std::to_string(rng() % 1000));
        auto own_doubles = doubles;
        auto own_words = words;
        expect_counts(setsort::hybrid_sort(doubles, 8, options), setsort::hybrid_sort(own_doubles, 8), "doubles");
        expect_counts(setsort::hybrid_sort(words, 8, options), setsort::hybrid_sort(own_words, 8), "words");
        EXPECT_EQ(doubles, own_doubles);
        EXPECT_EQ(words, own_words);
    }
    EXPECT_GE(scratch.capacity() * sizeof(int), 2500 * sizeof(std::string));
    options.kernel = setsort::Kernel::plain;
    std::vector<double> refused{2, 1};
    EXPECT_THROW(setsort::hybrid_sort(refused, 8, options), std::invalid_argument);
    EXPECT_EQ(refused, (std::vector<double>{2, 1}));
}

// The pages of [data, data + bytes) that are resident, by mincore.
std::size_t resident_pages(const void* data, std::size_t bytes) {
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto from = reinterpret_cast<std::uintptr_t>(data) & ~(page - 1);
    const std::size_t pages = (reinterpret_cast<std::uintptr_t>(data) + bytes - from + page - 1) / page;
    std::vector<unsigned char> in(pages);
    if (mincore(reinterpret_cast<void*>(from), pages * page, in.data()) != 0) return 0;
    return static_cast<std::size_t>(std::count_if(in.begin(), in.end(), [](unsigned char c) { return c & 1; }));
}

// A kept scratch's memory is backed before a sort writes it: every page
// of a fresh scratch is resident as soon as it is handed out, so that its
// first sort pays no page fault; reserve pays for it up front, for any
// sort of that many values, which then takes no new memory.
TEST(HybridSort, AKeptScratchIsBackedBeforeItsFirstSort) {
    struct Record {
        std::int64_t key;
        char payload[32];
    };
    setsort::SortScratch scratch;
    scratch.reserve(200000, sizeof(Record));
    const std::span<const int> held = scratch.held();
    ASSERT_GE(held.size_bytes(), 200000 * sizeof(Record));
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    EXPECT_EQ(resident_pages(held.data(), held.size_bytes()), (held.size_bytes() + page - 1) / page);
    std::vector<Record> records(200000);
    std::mt19937 rng(3);
    for (Record& r : records) r.key = static_cast<std::int64_t>(rng());
    setsort::SortOptions options;
    options.scratch = &scratch;
    options.threads = 2;  // Room for every value: the most a sort takes.
    (void)setsort::hybrid_sort(records, 32, options, std::ranges::less{}, &Record::key);
    EXPECT_TRUE(std::is_sorted(records.begin(), records.end(), [](const Record& a, const Record& b) { return a.key < b.key; }));
    EXPECT_EQ(scratch.held().data(), held.data());  // No new memory.
    // A fresh scratch, grown by a sort: its new memory is backed whole.
    setsort::SortScratch grown;
    const std::span<int> ints = grown.ints(3u << 20);
    EXPECT_EQ(resident_pages(ints.data(), ints.size_bytes()), (ints.size_bytes() + page - 1) / page);
}

// The generic sort on threads gives the values and counts of one thread,
// for any number asked (0: every core).
TEST(HybridSort, TheGenericSortOnThreadsEqualsOneThread) {
    const std::vector<int> ints = setsort::make_values(setsort::Shape::random, 150000, 4);
    const std::vector<double> values(ints.begin(), ints.end());
    std::vector<double> one = values;
    const setsort::SortCounts want = setsort::hybrid_sort(one, 24);
    std::vector<std::string> words;
    for (const int v : ints) words.push_back(std::to_string(v % 50000));  // Moved, not copied as bytes.
    std::vector<std::string> one_words = words;
    const setsort::SortCounts want_words = setsort::hybrid_sort(one_words, 24);
    for (const int threads : {2, 3, 0}) {
        setsort::SortOptions options;
        options.threads = threads;
        std::vector<double> many = values;
        expect_counts(setsort::hybrid_sort(many, 24, options), want, "threads " + std::to_string(threads));
        EXPECT_EQ(many, one);
        std::vector<std::string> many_words = words;
        expect_counts(setsort::hybrid_sort(many_words, 24, options), want_words, "words on threads");
        EXPECT_EQ(many_words, one_words);
    }
}

// The contract for embedders: sorts of ranges that share nothing run at
// once on any threads, each with a scratch of its own, with the results of
// one at a time. Every thread waits at a latch until all have started, so
// that they overlap; ThreadSanitizer (the tsan preset runs this) names any
// memory two of them share unguarded.
TEST(HybridSort, ThreadsSortDistinctRangesAtOnceEachWithItsOwnScratch) {
    const std::vector<int> ints = setsort::make_values(setsort::Shape::random, 20000, 5);
    std::vector<std::string> words;
    for (const int v : ints) words.push_back(std::to_string(v));
    const std::vector<double> doubles(ints.begin(), ints.end());
    const auto sort_all = [&](setsort::SortScratch& scratch, int k) {
        setsort::SortOptions options;
        options.scratch = &scratch;
        std::vector<int> a = ints;
        std::vector<std::string> b = words;
        std::vector<double> c = doubles;
        setsort::SortCounts counts = setsort::hybrid_sort(a, k, options);
        counts += setsort::hybrid_sort(b, k, options);
        counts += setsort::hybrid_sort(c, k, options);
        return std::pair{counts, std::is_sorted(a.begin(), a.end()) && std::is_sorted(b.begin(), b.end()) &&
                                     std::is_sorted(c.begin(), c.end())};
    };
    constexpr int threads = 4;
    std::vector<std::pair<setsort::SortCounts, bool>> alone;
    for (int t = 0; t < threads; ++t) {
        setsort::SortScratch scratch;
        alone.push_back(sort_all(scratch, 8 + t));
    }
    std::vector<std::pair<setsort::SortCounts, bool>> together(threads);
    std::latch all_started(threads);
    {
        std::vector<std::jthread> running;
        for (int t = 0; t < threads; ++t) {
            running.emplace_back([&, t] {
                setsort::SortScratch scratch;
                all_started.arrive_and_wait();
                together[static_cast<std::size_t>(t)] = sort_all(scratch, 8 + t);
            });
        }
    }
    for (int t = 0; t < threads; ++t) {
        expect_counts(together[static_cast<std::size_t>(t)].first, alone[static_cast<std::size_t>(t)].first,
                      "thread " + std::to_string(t));
        EXPECT_TRUE(together[static_cast<std::size_t>(t)].second);
    }
}

// Values with no default constructor (or moves that may throw) sort by
// moving each merge's left run aside: the same values and counts as the
// literal sort, and a throwing comparator leaves a permutation there too.
TEST(HybridSort, ValuesWithoutADefaultConstructorSortThroughTheLeftRun) {
    struct Boxed {
        explicit Boxed(int v) : value(v), name(std::to_string(v)) {}
        int value;
        std::string name;
        bool operator==(const Boxed&) const = default;
    };
    static_assert(!setsort::detail::sorts_through_two_buffers<Boxed>);
    std::mt19937 rng(21);
    std::vector<Boxed> values;
    for (int i = 0; i < 2000; ++i) values.emplace_back(static_cast<int>(rng() % 300));
    const auto by_value = [](const Boxed& a, const Boxed& b) { return a.value < b.value; };
    for (const int k : {1, 5, 40}) {
        std::vector<Boxed> sorted = values;
        expect_counts(setsort::hybrid_sort(sorted, k, by_value), literal_counts(values, k, by_value), "k " + std::to_string(k));
        std::vector<Boxed> literal = values;
        literal_sort(literal, 0, static_cast<std::ptrdiff_t>(literal.size()) - 1, k, by_value);
        EXPECT_EQ(sorted, literal);
    }
    struct Thrown {};
    std::vector<Boxed> thrown = values;
    std::int64_t calls = 0;
    EXPECT_THROW(setsort::hybrid_sort(thrown, 4, [&](const Boxed& a, const Boxed& b) {
                     if (++calls == 5000) throw Thrown{};
                     return a.value < b.value;
                 }),
                 Thrown);
    const auto key = [](const Boxed& b) { return std::pair{b.value, b.name}; };
    std::vector<std::pair<int, std::string>> left, right;
    for (const Boxed& b : thrown) left.push_back(key(b));
    for (const Boxed& b : values) right.push_back(key(b));
    std::sort(left.begin(), left.end());
    std::sort(right.begin(), right.end());
    EXPECT_EQ(left, right);
}

// A value copied as bytes needs no default constructor: it sorts through
// the two buffers, with the int sort's counts.
TEST(HybridSort, BytesCopiedValuesNeedNoDefaultConstructor) {
    struct Key {
        explicit Key(int v) : value(v) {}
        int value;
    };
    static_assert(!std::is_default_constructible_v<Key> && setsort::detail::sorts_through_two_buffers<Key>);
    std::mt19937 rng(5);
    std::vector<int> ints;
    for (int i = 0; i < 3000; ++i) ints.push_back(static_cast<int>(rng() % 1000));
    for (const int k : {1, 4, 16}) {
        std::vector<Key> keys;
        for (const int v : ints) keys.emplace_back(v);
        std::vector<int> sorted = ints;
        const setsort::SortCounts want = setsort::hybrid_sort(sorted, k);
        expect_counts(setsort::hybrid_sort(keys, k, [](const Key& a, const Key& b) { return a.value < b.value; }),
                      want, "k " + std::to_string(k));
        for (std::size_t i = 0; i < keys.size(); ++i) ASSERT_EQ(keys[i].value, sorted[i]) << i;
    }
}

// 64-bit integers and doubles (NaN and infinities among them) on every
// shape and kind of k: the sort's counts are the literal sort's by the
// same order, and its values are in that order (NaN last).
TEST(HybridSort, Int64AndDoublesCountAsTheLiteralSortOnEveryShape) {
    const setsort::NumberLess less;
    for (setsort::Shape shape : setsort::all_shapes) {
        for (long long n : {2LL, 7LL, 100LL, 1000LL, 4099LL}) {
            const std::vector<int> ints = setsort::make_values(shape, n, 13);
            std::vector<std::int64_t> wide;
            std::vector<double> reals;
            for (std::size_t i = 0; i < ints.size(); ++i) {
                wide.push_back(std::int64_t{ints[i]} * 4'000'000'000LL);
                const double special[] = {std::nan(""), INFINITY, -INFINITY, -0.0};
                reals.push_back(i % 50 == 7 ? special[(i / 50) % 4] : ints[i] / 3.0);
            }
            for (int k : {1, 3, 16, 64}) {
                const std::string what = std::string(setsort::shape_name(shape)) + " n " + std::to_string(n) + " k " +
                                         std::to_string(k);
                std::vector<std::int64_t> sorted_wide = wide;
                expect_counts(setsort::hybrid_sort(sorted_wide, k, less), literal_counts(wide, k, less), what + " int64");
                ASSERT_TRUE(std::is_sorted(sorted_wide.begin(), sorted_wide.end())) << what;
                std::vector<double> sorted_reals = reals;
                expect_counts(setsort::hybrid_sort(sorted_reals, k, less), literal_counts(reals, k, less), what + " double");
                ASSERT_TRUE(std::is_sorted(sorted_reals.begin(), sorted_reals.end(), less)) << what;
            }
        }
    }
}

}  // namespace

// The library's version is the headers', and the project's: one build.
TEST(HybridSort, TheLibraryNamesItsVersion) {
    const setsort::Version v = setsort::version();
    EXPECT_EQ(v.major, SETSORT_VERSION_MAJOR);
    EXPECT_EQ(v.minor, SETSORT_VERSION_MINOR);
    EXPECT_EQ(v.patch, SETSORT_VERSION_PATCH);
    EXPECT_EQ(std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch),
              SETSORT_VERSION_STRING);
}

// A comparator that throws at its thousandth call, counting every call on
// every thread.
struct ThrowsAtCall {
    std::atomic<long long>* calls;
    long long at;
    template <class T>
    bool operator()(const T& a, const T& b) const {
        if (calls->fetch_add(1, std::memory_order_relaxed) + 1 == at) throw std::runtime_error("the thousandth call");
        return a < b;
    }
};

// A throw on one thread of a sort on four stops the other three at their
// next leaf or merge: the exception comes back after at most a few of
// their steps' comparisons (a part's largest merge), not a whole sort
// (about 21 million for these 10^6 doubles), and the range holds its
// values, each once. Doubles (sorted through two buffers) and strings
// (through a run's room).
TEST(HybridSort, AThrowOnOneThreadStopsTheOthers) {
    std::mt19937 rng(12);
    std::vector<double> doubles(1'000'000);
    for (double& d : doubles) d = static_cast<double>(rng());
    std::vector<std::string> words(400'000);
    for (std::string& w : words) w = std::to_string(rng() % 10'000'000);
    setsort::SortOptions options;
    options.threads = 4;
    options.counted = false;
    const auto check = [&](auto values, long long most_after, const char* what) {
        auto sorted = values;
        std::sort(sorted.begin(), sorted.end());
        std::atomic<long long> calls{0};
        EXPECT_THROW((void)setsort::hybrid_sort(values, 32, options, ThrowsAtCall{&calls, 1000}), std::runtime_error)
            << what;
        EXPECT_LE(calls.load(), 1000 + most_after) << what;
        std::sort(values.begin(), values.end());
        EXPECT_EQ(values, sorted) << what;
    };
    check(doubles, 2'000'000, "doubles");
    check(words, 1'000'000, "strings");
}

// Records copied as bytes up to 64 bytes merge by selects from both ends:
// records of 40 and 64 bytes (and of 72, past it, merged from the front)
// count as the int sort of their keys, by either tie rule, and the stable
// rule keeps equal keys in their input order.
template <std::size_t Bytes>
struct PaddedRecord {
    int key;
    int position;
    char pad[Bytes - 2 * sizeof(int)];
};

template <std::size_t Bytes>
void expect_records_count_as_their_keys() {
    static_assert(sizeof(PaddedRecord<Bytes>) == Bytes);
    const std::vector<int> keys = setsort::make_values(setsort::Shape::random, 20000, 5);
    std::vector<PaddedRecord<Bytes>> records(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) records[i] = {keys[i] % 700, static_cast<int>(i), {}};
    for (const bool stable : {false, true}) {
        for (const int k : {1, 7, 32}) {
            auto sorted = records;
            std::vector<int> just_keys(keys.size());
            for (std::size_t i = 0; i < keys.size(); ++i) just_keys[i] = records[i].key;
            setsort::SortOptions options;
            options.stable = stable;
            const auto what = std::to_string(Bytes) + " bytes, k " + std::to_string(k) + (stable ? ", stable" : "");
            expect_counts(setsort::hybrid_sort(sorted, k, std::ranges::less{}, options, &PaddedRecord<Bytes>::key),
                          setsort::hybrid_sort(just_keys, k, options), what);
            for (std::size_t i = 0; i < sorted.size(); ++i) ASSERT_EQ(sorted[i].key, just_keys[i]) << what;
            if (stable) {
                EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
                    return a.key != b.key ? a.key < b.key : a.position < b.position;
                })) << what;
            }
        }
    }
}

TEST(HybridSort, RecordsUpTo64BytesMergeBySelectsAndCountAsTheirKeys) {
    static_assert(setsort::detail::merges_by_select<PaddedRecord<64>>);
    static_assert(!setsort::detail::merges_by_select<PaddedRecord<72>>);
    expect_records_count_as_their_keys<40>();
    expect_records_count_as_their_keys<64>();
    expect_records_count_as_their_keys<72>();
}

// Any bytes through the set file reader; every set it yields is sorted with
// its own k (any int) and checked: sorted, a permutation of the input, the
// counters within their bounds and equal to the literal reference's. The
// reader must yield the same sets through a small buffer as through a large
// one (its fast path over buffered bytes agrees with the byte-at-a-time one).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <streambuf>
#include <string_view>
#include <utility>
#include <vector>

#include "SmallBuffer.h"
#include "setsort/formats/SetReader.h"
#include "setsort/sort/Func.h"
#include "setsort/testing/ReferenceSort.h"

using namespace setsort;

namespace {

// Discards whatever is written to it.
class NullBuffer : public std::streambuf {
protected:
    int overflow(int c) override { return c; }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

void check(bool ok) {
    if (!ok) std::abort();
}

// ceil(log2 n) for n >= 1.
std::int64_t ceil_log2(std::int64_t n) {
    std::int64_t bits = 0;
    while ((std::int64_t{1} << bits) < n) ++bits;
    return bits;
}

void check_set(int k, const Dll& list) {
    // Walked by hand, not by values(): the walk checks the links and the count.
    std::vector<int> values;
    for (const Node* n = list.head; n != nullptr; n = n->next) values.push_back(n->data);
    check(static_cast<int>(values.size()) == list.num_nodes);
    const std::int64_t n = list.num_nodes;
    std::vector<int> sorted = values;
    std::int64_t m_cmp = 0;
    std::int64_t i_cmp = 0;
    insertion_sort(sorted.data(), 0, static_cast<int>(n) - 1, k, m_cmp, i_cmp);
    std::vector<int> expected = values;
    std::sort(expected.begin(), expected.end());
    check(sorted == expected);
    check(m_cmp >= 0 && m_cmp <= n * ceil_log2(n));
    check(i_cmp >= 0 && i_cmp <= n * (n - 1) / 2);
    const test_support::ReferenceResult ref = test_support::reference_sort(values, k);
    check(ref.m_cmp == m_cmp && ref.i_cmp == i_cmp);
}


// Every set the reader yields through a buffer of buffer_bytes, as k and
// values, and how the reading ended; each set is checked on the way.
struct Read {
    std::vector<std::pair<int, std::vector<int>>> sets;
    SetReader::Result last;
    bool operator==(const Read&) const = default;
};

Read read_sets(std::string_view bytes, std::size_t buffer_bytes, bool check_sorts) {
    NullBuffer null_buffer;
    std::ostream diagnostics(&null_buffer);
    MemorySource source(bytes);
    SetReader reader(source, "fuzz", diagnostics, {.buffer_bytes = buffer_bytes});
    Read read;
    int k = 0;
    std::unique_ptr<Dll> list;
    while ((read.last = reader.next(k, list)) == SetReader::Result::set) {
        check(list != nullptr && list->num_nodes >= 1);
        if (check_sorts) check_set(k, *list);
        read.sets.emplace_back(k, list->values());
    }
    return read;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // A small buffer that varies with the input puts refills everywhere. It
    // stays below the input's size wherever the cursor allows (a buffer at
    // least as large as a known input is cut to it, and none is below
    // Cursor::min_buffer_bytes), so that inputs of any length cross a refill.
    const Read small = read_sets(bytes, small_buffer_bytes(size), true);
    check(small == read_sets(bytes, Cursor::default_buffer_bytes, false));
    return 0;
}

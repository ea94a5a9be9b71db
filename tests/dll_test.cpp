#include <gtest/gtest.h>

#include <type_traits>
#include <unordered_set>
#include <vector>

#include "setsort/io/Prefaulter.h"
#include "setsort/base/BigBuffer.h"
#include "setsort/sort/Dll.h"

using namespace setsort;

namespace {

std::vector<int> forward(const Dll& list) {
    std::vector<int> out;
    for (const Node* n = list.head; n != nullptr; n = n->next) out.push_back(n->data);
    return out;
}

std::vector<int> backward(const Dll& list) {
    std::vector<int> out;
    for (const Node* n = list.tail; n != nullptr; n = n->prev) out.push_back(n->data);
    return out;
}

TEST(Dll, OneValueListIsHeadAndTail) {
    const Dll list(7);
    EXPECT_EQ(list.num_nodes, 1);
    ASSERT_EQ(list.head, list.tail);
    EXPECT_EQ(list.head->data, 7);
    EXPECT_EQ(list.head->next, nullptr);
    EXPECT_EQ(list.head->prev, nullptr);
}

TEST(Dll, WalksBothWaysInInsertionOrder) {
    Dll list(5);
    for (int v : {2, 9, 1}) list.Insert_End(v);
    EXPECT_EQ(list.num_nodes, 4);
    EXPECT_EQ(forward(list), (std::vector<int>{5, 2, 9, 1}));
    EXPECT_EQ(backward(list), (std::vector<int>{1, 9, 2, 5}));
    EXPECT_EQ(list.head->prev, nullptr);
    EXPECT_EQ(list.tail->next, nullptr);
}

TEST(Dll, KeepsDuplicatesAndNegativesInOwnNodes) {
    Dll list(-3);
    for (int v : {-3, 0, -3}) list.Insert_End(v);
    EXPECT_EQ(forward(list), (std::vector<int>{-3, -3, 0, -3}));
    EXPECT_NE(list.head, list.head->next);
}

TEST(Dll, LongListSpanningManyBlocksStaysLinked) {
    // Enough values to fill several node blocks; ASan checks the release.
    constexpr int count = 300000;
    Dll list(0);
    for (int v = 1; v < count; ++v) list.Insert_End(v);
    ASSERT_EQ(list.num_nodes, count);
    const std::vector<int> values = forward(list);
    ASSERT_EQ(values.size(), static_cast<std::size_t>(count));
    for (int v = 0; v < count; ++v) ASSERT_EQ(values[static_cast<std::size_t>(v)], v);
    EXPECT_EQ(backward(list).front(), count - 1);
    // Both copies give the values in order, whichever end they start from.
    EXPECT_EQ(list.values(), values);
    std::vector<int> from_tail(values.size(), -1);
    list.copy_values_from_tail(from_tail.data());
    EXPECT_EQ(from_tail, values);
}

// A list of a prefaulting pool fills its blocks in chunks; its values and
// links are as any list's.
TEST(Dll, AListOfAPrefaultingPoolHoldsTheSameValues) {
    PrefaultingPool pool(true);
    constexpr int count = 2'000'000;  // Several mapped blocks, many chunks.
    {
        Dll list(-1, &pool);
        for (int v = 1; v < count; ++v) list.Insert_End(v * 7);
        ASSERT_EQ(list.num_nodes, count);
        const std::vector<int> values = forward(list);
        for (int v = 1; v < count; ++v) ASSERT_EQ(values[static_cast<std::size_t>(v)], v * 7);
        EXPECT_EQ(backward(list).front(), (count - 1) * 7);
    }
    // Every block filled to its end before the next opens: the blocks,
    // doubling, hold at most twice the nodes.
    EXPECT_GT(pool.kept_bytes(), 0u);
    EXPECT_LE(pool.kept_bytes(), 2 * count * sizeof(Node));
}

// A pool that asks to be told of the chunks its lists begin: told of each
// chunk of each mapped block once, in order from chunk 0, before the list
// writes it.
class ChunkCountingPool final : public BlockPool {
public:
    std::size_t fill_chunk_bytes() const override { return RawBuffer::huge_page_bytes; }
    void filling(const RawBuffer& buffer, std::size_t chunk) override {
        if (chunk == 0) {
            blocks.push_back(buffer.data());
            next_chunk = 0;
        }
        in_order = in_order && buffer.data() == blocks.back() && chunk == next_chunk;
        ++next_chunk;
        ++notices;
    }
    std::vector<const void*> blocks;
    std::size_t next_chunk = 0;
    std::size_t notices = 0;
    bool in_order = true;
};

TEST(Dll, TellsItsPoolOfEveryChunkInOrder) {
    ChunkCountingPool pool;
    constexpr int count = 2'000'000;
    Dll list(0, &pool);
    for (int v = 1; v < count; ++v) list.Insert_End(v);
    EXPECT_TRUE(pool.in_order);
    EXPECT_GE(pool.blocks.size(), 2u);
    // Every node lies in a chunk the pool was told of: at most the chunks of
    // the nodes, and one open chunk per block.
    const std::size_t node_chunks = count * sizeof(Node) / RawBuffer::huge_page_bytes;
    EXPECT_GE(pool.notices + 2, node_chunks);  // The first blocks, under a huge page, are not mapped.
    EXPECT_LE(pool.notices, node_chunks + 2 * pool.blocks.size());
    EXPECT_EQ(forward(list).back(), count - 1);
}

// The classes that own raw memory cannot be copied.
static_assert(!std::is_copy_constructible_v<Dll> && !std::is_copy_assignable_v<Dll>);
static_assert(!std::is_copy_constructible_v<RawBuffer> && !std::is_copy_assignable_v<RawBuffer>);
static_assert(!std::is_copy_constructible_v<BlockPool> && !std::is_copy_assignable_v<BlockPool>);
static_assert(!std::is_copy_constructible_v<BigArray<int>>);

// A second list of a pool lives in the memory of the first one's large
// blocks, which it takes back from the pool.
TEST(Dll, ListsOfOnePoolReuseItsBlocks) {
    BlockPool pool;
    constexpr int count = 1'000'000;  // Large enough for mapped blocks.
    std::unordered_set<const Node*> first_nodes;
    {
        Dll list(0, &pool);
        for (int v = 1; v < count; ++v) list.Insert_End(v);
        EXPECT_EQ(forward(list).back(), count - 1);
        EXPECT_EQ(pool.kept_bytes(), 0u);
        for (const Node* n = list.head; n != nullptr; n = n->next) first_nodes.insert(n);
    }
    const std::size_t kept = pool.kept_bytes();
    EXPECT_GE(kept, std::size_t{count / 2} * sizeof(Node));  // The large blocks came back.
    {
        Dll again(7, &pool);
        for (int v = 1; v < count; ++v) again.Insert_End(-v);
        EXPECT_EQ(forward(again).front(), 7);
        EXPECT_EQ(backward(again).front(), -(count - 1));
        EXPECT_EQ(pool.kept_bytes(), 0u);  // Every kept block was taken again.
        int in_old_memory = 0;
        for (const Node* n = again.head; n != nullptr; n = n->next) in_old_memory += first_nodes.count(n) != 0 ? 1 : 0;
        EXPECT_GE(in_old_memory, count / 2) << in_old_memory;
    }
    EXPECT_EQ(pool.kept_bytes(), kept);
}

TEST(Node, ConstructorsSetData) {
    EXPECT_EQ(Node().data, 0);
    EXPECT_EQ(Node(-4).data, -4);
}

}  // namespace

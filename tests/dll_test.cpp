#include <gtest/gtest.h>

#include <type_traits>
#include <vector>

#include "Dll.h"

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
}

TEST(Dll, IsNotCopyable) {
    EXPECT_FALSE(std::is_copy_constructible_v<Dll>);
    EXPECT_FALSE(std::is_copy_assignable_v<Dll>);
}

TEST(Node, ConstructorsSetData) {
    EXPECT_EQ(Node().data, 0);
    EXPECT_EQ(Node(-4).data, -4);
}

}  // namespace

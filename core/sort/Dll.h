#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <vector>

#include "BigBuffer.h"
#include "Node.h"

namespace setsort {

// The values of one set in the order they were read: a doubly linked list
// that is never empty. Its nodes live in blocks that the list owns, so a long
// set costs one allocation per block rather than one per value. A list made
// with a BlockPool takes its large blocks from the pool and gives them back
// when it goes, so that the memory is touched only once per run.
class Dll {
public:
    Node* head;
    Node* tail;
    int num_nodes;

    // A list holding the one value num; its blocks come from pool when given.
    explicit Dll(int num, BlockPool* pool = nullptr);
    // Releases every node (all blocks) of the list, giving the large blocks
    // back to the pool.
    ~Dll();
    Dll(const Dll&) = delete;
    Dll& operator=(const Dll&) = delete;

    // Appends num after the tail in constant time. Assumes num_nodes < INT_MAX.
    void Insert_End(int num) {
        Node* node = new_node();
        tail->next = node;
        node->data = num;
        node->prev = tail;
        node->next = nullptr;
        tail = node;
        ++num_nodes;
    }

    // Copies the values, head to tail, to out, which has room for
    // num_nodes of them; returns the end of what it wrote.
    int* copy_values(int* out) const {
        for (const Node* node = head; node != nullptr; node = node->next) *out++ = node->data;
        return out;
    }
    // The values, head to tail.
    std::vector<int> values() const {
        std::vector<int> out(static_cast<std::size_t>(num_nodes));
        copy_values(out.data());
        return out;
    }

private:
    // A fresh node from the current block, opening a new block when it is full.
    Node* new_node() {
        if (next_free_ == block_end_) open_block();
        return new (next_free_++) Node();
    }
    // Makes a new block the current one.
    void open_block();

    BlockPool* pool_;
    std::vector<RawBuffer> blocks_;
    Node* next_free_ = nullptr;
    Node* block_end_ = nullptr;
    std::size_t next_block_size_;
};

}  // namespace setsort

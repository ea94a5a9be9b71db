#pragma once

// The value list of one set (Dll), its nodes in blocks, and the pool of
// blocks that later sets reuse.
#include <cstddef>
#include <memory>
#include <new>
#include <vector>

#include "setsort/base/BigBuffer.h"
#include "setsort/sort/Node.h"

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

    // Moves the nodes of other, in order, after the tail in constant time:
    // its blocks become this list's (given to this list's pool when it
    // goes). other is left empty, to be destroyed. Assumes the counts sum
    // to at most INT_MAX.
    void splice_back(Dll& other);

    // Copies the values, head to tail, to out, which has room for
    // num_nodes of them; returns the end of what it wrote.
    int* copy_values(int* out) const {
        for (const Node* node = head; node != nullptr; node = node->next) *out++ = node->data;
        return out;
    }
    // As copy_values, walking from the tail: out's end is written first.
    void copy_values_from_tail(int* out) const {
        int* at = out + num_nodes;
        for (const Node* node = tail; node != nullptr; node = node->prev) *--at = node->data;
    }
    // The values, head to tail.
    std::vector<int> values() const {
        std::vector<int> out(static_cast<std::size_t>(num_nodes));
        copy_values(out.data());
        return out;
    }

private:
    // A fresh node from the current block, opening a new block when it is
    // full (and, where the pool asks for it, telling the pool at every chunk
    // of the block begun).
    Node* new_node() {
        if (next_free_ == fill_end_) refill();
        return new (next_free_++) Node();
    }
    // Called when next_free_ reaches fill_end_: opens a new block at the
    // block's end, or else begins the block's next chunk.
    void refill();
    // Makes a new block the current one.
    void open_block();
    // Sets fill_end_ to the first node at or past byte offset `bytes` of the
    // current block (at most its end).
    void fill_to(std::size_t bytes);

    BlockPool* pool_;
    std::vector<RawBuffer> blocks_;
    Node* next_free_ = nullptr;
    Node* fill_end_ = nullptr;   // Where new_node next leaves its fast path.
    Node* block_end_ = nullptr;
    std::size_t filled_chunk_ = 0;  // The chunk of the current block being filled, when the pool is told.
    std::size_t next_block_size_;
};

}  // namespace setsort

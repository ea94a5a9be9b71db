#include "setsort/sort/Dll.h"

#include <algorithm>
#include <iterator>
#include <new>

namespace setsort {

namespace {
// Nodes in a list's first block: a typical short set fits in it.
constexpr std::size_t first_block_nodes = 16;
// Largest block, in nodes (64 MiB): blocks double up to it, so long sets need
// few allocations, and one block of a long list can hold the sort's scratch
// buffer once the values are copied out, while the unused (never touched)
// tail of the last block stays a bounded amount of address space.
constexpr std::size_t max_block_nodes = (std::size_t{64} << 20) / sizeof(Node);
}  // namespace

Dll::Dll(int num, BlockPool* pool) : pool_(pool), next_block_size_(first_block_nodes) {
    Node* node = new_node();
    node->next = nullptr;
    node->prev = nullptr;
    node->data = num;
    head = node;
    tail = node;
    num_nodes = 1;
}

Dll::~Dll() {
    if (pool_ == nullptr) return;
    for (RawBuffer& block : blocks_) pool_->give(std::move(block));
}

void Dll::splice_back(Dll& other) {
    tail->next = other.head;
    other.head->prev = tail;
    tail = other.tail;
    num_nodes += other.num_nodes;
    // Before this list's last block, which new nodes still come from.
    blocks_.insert(blocks_.end() - 1, std::make_move_iterator(other.blocks_.begin()),
                   std::make_move_iterator(other.blocks_.end()));
    other.blocks_.clear();
    other.head = nullptr;
    other.tail = nullptr;
    other.num_nodes = 0;
}

void Dll::refill() {
    if (fill_end_ == block_end_) {
        open_block();
        return;
    }
    ++filled_chunk_;
    pool_->filling(blocks_.back(), filled_chunk_);
    fill_to((filled_chunk_ + 1) * pool_->fill_chunk_bytes());
}

void Dll::open_block() {
    const std::size_t bytes = next_block_size_ * sizeof(Node);
    blocks_.push_back(pool_ != nullptr ? pool_->take(bytes) : RawBuffer(bytes));
    const RawBuffer& block = blocks_.back();
    next_free_ = static_cast<Node*>(block.data());
    block_end_ = next_free_ + block.size() / sizeof(Node);
    fill_end_ = block_end_;
    next_block_size_ = std::min(next_block_size_ * 2, max_block_nodes);
    if (pool_ != nullptr && pool_->fill_chunk_bytes() != 0 && block.mapped()) {
        filled_chunk_ = 0;
        pool_->filling(block, 0);
        fill_to(pool_->fill_chunk_bytes());
    }
}

void Dll::fill_to(std::size_t bytes) {
    Node* const first = static_cast<Node*>(blocks_.back().data());
    const std::size_t nodes = (bytes + sizeof(Node) - 1) / sizeof(Node);
    fill_end_ = nodes < static_cast<std::size_t>(block_end_ - first) ? first + nodes : block_end_;
}

}  // namespace setsort

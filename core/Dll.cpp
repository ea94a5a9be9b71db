#include "Dll.h"

#include <algorithm>
#include <new>

namespace {
// Nodes in a list's first block: a typical short set fits in it.
constexpr std::size_t first_block_nodes = 16;
// Largest block, in nodes (about 4 MiB, two huge pages): blocks double up to
// it, so long sets need few allocations and few page faults, while the unused
// tail of the last block stays small.
constexpr std::size_t max_block_nodes = (std::size_t{4} << 20) / sizeof(Node);
}  // namespace

Dll::Dll(int num) : next_block_size_(first_block_nodes) {
    Node* node = new_node();
    node->next = nullptr;
    node->prev = nullptr;
    node->data = num;
    head = node;
    tail = node;
    num_nodes = 1;
}

Dll::~Dll() = default;

void Dll::Insert_End(int num) {
    Node* node = new_node();
    tail->next = node;
    node->data = num;
    node->prev = tail;
    node->next = nullptr;
    tail = node;
    ++num_nodes;
}

Node* Dll::new_node() {
    if (next_free_ == block_end_) {
        blocks_.emplace_back(next_block_size_ * sizeof(Node));
        next_free_ = static_cast<Node*>(blocks_.back().data());
        block_end_ = next_free_ + next_block_size_;
        next_block_size_ = std::min(next_block_size_ * 2, max_block_nodes);
    }
    return new (next_free_++) Node();
}

#pragma once

// One node of the value list.

namespace setsort {

// One value of a set inside a Dll. The list that owns the node links it:
// neither constructor sets next or prev.
class Node {
public:
    int data;
    Node* next;
    Node* prev;

    // A node holding 0.
    Node() : data(0) {}
    // A node holding x.
    explicit Node(int x) : data(x) {}
};

}  // namespace setsort

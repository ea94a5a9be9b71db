#pragma once

// The memory of the arrays being sorted right now, so that a second sort
// of one of them (from another thread, while the first has let the GIL go)
// is refused instead of both corrupting it: the same addresses, a view
// that overlaps them, or another memory map of the same bytes of a file
// (read from the process's mappings, /proc/self/maps).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace setsort::python {

// What memory is (its mappings) is looked up only when two sorts meet,
// which is rare. Touched with the GIL held only.
class SortingRegistry {
public:
    // Marks [data, data + bytes) as being sorted; ValueError when it
    // overlaps memory that is.
    void enter(const void* data, std::size_t bytes);
    // Marks the memory at data as no longer being sorted.
    void leave(const void* data);

private:
    struct Entry {
        std::uintptr_t from;
        std::uintptr_t to;
    };
    std::vector<Entry> sorting_;
};

// The module's registry, like its other Python state.
SortingRegistry& sorting();

}  // namespace setsort::python

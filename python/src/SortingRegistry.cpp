#include "SortingRegistry.h"

#include <pybind11/pybind11.h>

#include <sys/sysmacros.h>
#include <sys/types.h>

#include <algorithm>
#include <cstdio>

namespace setsort::python {

namespace py = pybind11;

namespace {

// A stretch of memory as what it is: the addresses of this process, or,
// for a shared mapping of a file, the file's bytes (two memory maps of one
// file, at different addresses, are the same memory).
struct MemoryPiece {
    bool file = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::uint64_t from = 0;  // Addresses, or offsets in the file.
    std::uint64_t to = 0;
    bool overlaps(const MemoryPiece& o) const {
        return file == o.file && device == o.device && inode == o.inode && from < o.to && o.from < to;
    }
};

// What the memory [begin, end) is, from the process's mappings
// (/proc/self/maps): a piece per shared file mapping it lies in, and its
// addresses as one piece beside them.
std::vector<MemoryPiece> what_memory_is(std::uintptr_t begin, std::uintptr_t end) {
    std::vector<MemoryPiece> pieces{{.from = begin, .to = end}};
    std::FILE* maps = std::fopen("/proc/self/maps", "re");
    if (maps == nullptr) return pieces;
    char line[4096];
    while (std::fgets(line, sizeof line, maps) != nullptr) {
        unsigned long long start = 0, stop = 0, offset = 0, inode = 0;
        unsigned major = 0, minor = 0;
        char perms[8] = {};
        if (std::sscanf(line, "%llx-%llx %7s %llx %x:%x %llu", &start, &stop, perms, &offset, &major, &minor,
                        &inode) != 7) {
            continue;
        }
        if (stop <= begin || start >= end || perms[3] != 's' || inode == 0) continue;
        const std::uint64_t from = std::max<std::uint64_t>(start, begin);
        const std::uint64_t to = std::min<std::uint64_t>(stop, end);
        pieces.push_back({.file = true, .device = makedev(major, minor), .inode = static_cast<ino_t>(inode),
                          .from = offset + (from - start), .to = offset + (to - start)});
    }
    std::fclose(maps);
    return pieces;
}

}  // namespace

void SortingRegistry::enter(const void* data, std::size_t bytes) {
    const auto from = reinterpret_cast<std::uintptr_t>(data);
    if (!sorting_.empty()) {
        const std::vector<MemoryPiece> mine = what_memory_is(from, from + bytes);
        for (const Entry& other : sorting_) {
            for (const MemoryPiece& theirs : what_memory_is(other.from, other.to)) {
                for (const MemoryPiece& piece : mine) {
                    if (piece.overlaps(theirs)) {
                        throw py::value_error("this array is being sorted by another thread; wait for that sort to end");
                    }
                }
            }
        }
    }
    sorting_.push_back({from, from + bytes});
}

void SortingRegistry::leave(const void* data) {
    const auto from = reinterpret_cast<std::uintptr_t>(data);
    for (auto it = sorting_.begin(); it != sorting_.end(); ++it) {
        if (it->from == from) {
            sorting_.erase(it);
            return;
        }
    }
}

SortingRegistry& sorting() {
    static SortingRegistry registry;  // The module's own, like its other Python state.
    return registry;
}

}  // namespace setsort::python

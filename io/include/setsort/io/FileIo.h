#pragma once

// Files as the system knows them (FileId), the result of opening one, and
// writing bytes whole to a descriptor.
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <memory>

namespace setsort {

// A file as the system knows it, whatever names it has.
struct FileId {
    dev_t device = 0;
    ino_t inode = 0;
    // The file that info (a stat's) describes.
    static FileId of(const struct stat& info) { return {info.st_dev, info.st_ino}; }
    bool operator==(const FileId&) const = default;
};

// What opening a file gave: the file, or (file null) the errno that says
// why it could not be opened.
template <class File>
struct [[nodiscard]] Opened {
    std::unique_ptr<File> file;
    int error = 0;
};

// Writes the size bytes at data whole to fd, retrying after EINTR, in calls
// of at most max_per_call bytes (at least 1). Adds what each call wrote to
// written and then calls after_write, when set, with the new total. Returns
// 0, or the errno of the call that failed (written then says how far it got).
[[nodiscard]] int write_all(int fd, const char* data, std::size_t size, std::size_t max_per_call, std::size_t& written,
              const std::function<void(std::size_t)>& after_write = {});

}  // namespace setsort

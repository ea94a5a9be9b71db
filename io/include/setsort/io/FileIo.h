#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace setsort {

// What opening a file gave: the file, or (file null) the errno that says
// why it could not be opened.
template <class File>
struct Opened {
    std::unique_ptr<File> file;
    int error = 0;
};

// Writes the size bytes at data whole to fd, retrying after EINTR, in calls
// of at most max_per_call bytes (at least 1). Adds what each call wrote to
// written and then calls after_write, when set, with the new total. Returns
// 0, or the errno of the call that failed (written then says how far it got).
int write_all(int fd, const char* data, std::size_t size, std::size_t max_per_call, std::size_t& written,
              const std::function<void(std::size_t)>& after_write = {});

}  // namespace setsort

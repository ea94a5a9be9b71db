/*
 * Writes a buffer in capped pieces, resuming after short writes, until all is out or an errno is
 * returned.
 */
#include "setsort/io/FileIo.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace setsort {

int write_all(int fd, const char* data, std::size_t size, std::size_t max_per_call, std::size_t& written,
              const std::function<void(std::size_t)>& after_write) {
    // A cap of 0 would write nothing and loop forever.
    max_per_call = std::max<std::size_t>(max_per_call, 1);
    while (size > 0) {
        const ssize_t n = ::write(fd, data, std::min(size, max_per_call));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
        // Adds to the caller's count, which still holds after a failure.
        written += static_cast<std::size_t>(n);
        if (after_write) after_write(written);
    }
    return 0;
}

}  // namespace setsort

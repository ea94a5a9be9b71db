#include "OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <random>

namespace setsort {

namespace {

// Tries at naming the temporary file before giving up.
constexpr int naming_attempts = 16;
// Symlinks followed before the path is taken as a loop, as the kernel does.
constexpr int max_symlinks = 40;

std::string folder_of(const std::string& path) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    return folder.empty() ? "." : folder;
}

std::string hidden_name(const std::string& path, unsigned suffix) {
    const std::filesystem::path p(path);
    char tail[16];
    std::snprintf(tail, sizeof tail, ".%08x", suffix);
    std::string name = ".";
    name += p.filename().string();
    name += tail;
    return (p.parent_path() / name).string();
}

bool write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The permissions a new file gets: 0666 less the umask.
mode_t new_file_mode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// path with every symlink of its last component followed, relative ones
// from the link's folder; the result may not exist (a dangling link). Empty,
// with errno set, for a loop.
std::string resolve_symlinks(std::string path) {
    for (int hops = 0; hops < max_symlinks; ++hops) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
        char link[PATH_MAX];
        const ssize_t n = ::readlink(path.c_str(), link, sizeof link - 1);
        if (n < 0) return path;
        const std::filesystem::path target(std::string(link, static_cast<std::size_t>(n)));
        path = target.is_absolute() ? target.string() : (std::filesystem::path(path).parent_path() / target).string();
    }
    errno = ELOOP;
    return "";
}

// 0 when a new file can be made in folder, else the errno that says why. Makes
// no file that outlives the check.
int check_folder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return 0;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
    return ::access(folder.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
}

}  // namespace

std::unique_ptr<OutputFile> OutputFile::open(const std::string& path, Temporary temporary) {
    std::unique_ptr<OutputFile> out(new OutputFile());
    out->temporary_ = temporary;
    struct stat info {};
    const bool exists = ::stat(path.c_str(), &info) == 0;
    if (exists && S_ISDIR(info.st_mode)) {
        errno = EISDIR;
        return nullptr;
    }
    if (exists && !S_ISREG(info.st_mode)) {
        out->direct_fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        return out->direct_fd_ >= 0 ? std::move(out) : nullptr;
    }
    out->target_ = resolve_symlinks(path);
    if (out->target_.empty()) return nullptr;
    out->folder_ = folder_of(out->target_);
    out->existed_ = exists;
    out->mode_ = exists ? info.st_mode & 07777 : new_file_mode();
    out->owner_ = info.st_uid;
    out->group_ = info.st_gid;
    if (exists && ::access(out->target_.c_str(), W_OK) != 0) return nullptr;
    if (const int error = check_folder(out->folder_); error != 0) {
        errno = error;
        return nullptr;
    }
    return out;
}

OutputFile::~OutputFile() {
    if (direct_fd_ >= 0) ::close(direct_fd_);
}

bool OutputFile::commit(std::string_view contents) {
    if (direct_fd_ < 0) return replace(contents);
    const bool written = write_all(direct_fd_, contents);
    const int error = errno;
    const int closed = ::close(direct_fd_);
    direct_fd_ = -1;
    if (!written) errno = error;
    return written && closed == 0;
}

bool OutputFile::replace(std::string_view contents) {
    std::string name;  // The temporary's name once it has one.
    int fd = -1;
    if (temporary_ == Temporary::unnamed_if_possible) {
        fd = ::open(folder_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    }
    if (fd < 0) {
        std::string pattern = hidden_name(target_, std::random_device{}()) + "XXXXXX";
        fd = ::mkstemp(pattern.data());
        if (fd < 0) return false;
        name = pattern;
    }
    auto fail = [&] {
        const int error = errno;
        ::close(fd);
        if (!name.empty()) ::unlink(name.c_str());
        errno = error;
        return false;
    };
    if (!write_all(fd, contents) || ::fchmod(fd, mode_) != 0) return fail();
    if (existed_ && ::fchown(fd, owner_, group_) != 0) {
        // Only root may give a file away; a file of one's own keeps one's owner.
    }
    if (::fsync(fd) != 0) return fail();
    if (name.empty()) {
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        std::mt19937 rng(std::random_device{}());
        for (int attempt = 0; attempt < naming_attempts && name.empty(); ++attempt) {
            const std::string candidate = hidden_name(target_, static_cast<unsigned>(rng()));
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                name = candidate;
            } else if (errno != EEXIST) {
                return fail();
            }
        }
        if (name.empty()) return fail();
    }
    if (::close(fd) != 0 || std::rename(name.c_str(), target_.c_str()) != 0) {
        const int error = errno;
        ::unlink(name.c_str());
        errno = error;
        return false;
    }
    return true;
}

}  // namespace setsort

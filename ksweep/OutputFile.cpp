#include "OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>

namespace setsort {

namespace {

// Tries at naming the temporary file before giving up.
constexpr int naming_attempts = 16;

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

}  // namespace

std::unique_ptr<OutputFile> OutputFile::open(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        errno = EISDIR;
        return nullptr;
    }
    const std::string folder = folder_of(path);
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0) return std::unique_ptr<OutputFile>(new OutputFile(path, folder, fd, ""));
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return nullptr;
    // No unnamed files here: a hidden temporary beside the target instead.
    std::string name = hidden_name(path, std::random_device{}());
    std::string pattern = name + "XXXXXX";
    const int named = ::mkstemp(pattern.data());
    if (named < 0) return nullptr;
    ::fchmod(named, new_file_mode());
    return std::unique_ptr<OutputFile>(new OutputFile(path, folder, named, pattern));
}

OutputFile::~OutputFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

bool OutputFile::name_unnamed_file() {
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    std::mt19937 rng(std::random_device{}());
    for (int attempt = 0; attempt < naming_attempts; ++attempt) {
        const std::string name = hidden_name(path_, static_cast<unsigned>(rng()));
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            temporary_ = name;
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

bool OutputFile::commit(std::string_view contents) {
    if (!write_all(fd_, contents) || ::fsync(fd_) != 0) return false;
    if (temporary_.empty() && !name_unnamed_file()) return false;
    const int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0) return false;
    if (std::rename(temporary_.c_str(), path_.c_str()) != 0) return false;
    temporary_.clear();
    return true;
}

}  // namespace setsort

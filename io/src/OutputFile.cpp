#include "setsort/io/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <random>

#include "setsort/io/FileIo.h"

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

// Bytes of a file name the file systems here take at most.
constexpr std::size_t max_name_bytes = NAME_MAX;
// Bytes a hidden name adds to the target's: the dot before it, the dot and
// eight hex digits after it, and mkstemp's six.
constexpr std::size_t hidden_name_extra = 1 + 9 + 6;

// The hidden name of a temporary beside path: ".NAME.XXXXXXXX", with NAME
// cut short when the whole would be longer than a file name may be (a
// target's name of 250 bytes is legal, its temporary's of 266 would not be).
std::string hidden_name(const std::string& path, unsigned suffix) {
    const std::filesystem::path p(path);
    char tail[16];
    std::snprintf(tail, sizeof tail, ".%08x", suffix);
    std::string name = ".";
    name += p.filename().string().substr(0, max_name_bytes - hidden_name_extra);
    name += tail;
    return (p.parent_path() / name).string();
}

// The permissions a new file gets: 0666 less the umask.
mode_t new_file_mode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// path with every symlink of its last component followed, relative ones
// from the link's folder; the result may not exist (a dangling link). Empty
// for a loop.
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

Opened<OutputFile> OutputFile::open(const std::string& path, Temporary temporary) {
    std::unique_ptr<OutputFile> out(new OutputFile());
    out->temporary_ = temporary;
    struct stat info {};
    const bool exists = ::stat(path.c_str(), &info) == 0;
    if (exists && S_ISDIR(info.st_mode)) return {nullptr, EISDIR};
    if (exists && !S_ISREG(info.st_mode)) {
        out->direct_fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (out->direct_fd_ < 0) return {nullptr, errno};
        return {std::move(out), 0};
    }
    out->target_ = resolve_symlinks(path);
    if (out->target_.empty()) return {nullptr, ELOOP};
    out->folder_ = folder_of(out->target_);
    out->existed_ = exists;
    out->mode_ = exists ? info.st_mode & 07777 : new_file_mode();
    out->owner_ = info.st_uid;
    out->group_ = info.st_gid;
    if (exists && ::access(out->target_.c_str(), W_OK) != 0) return {nullptr, errno};
    if (const int error = check_folder(out->folder_); error != 0) return {nullptr, error};
    return {std::move(out), 0};
}

OutputFile::~OutputFile() {
    if (direct_fd_ >= 0) ::close(direct_fd_);
}

int OutputFile::commit(std::string_view contents) {
    if (direct_fd_ < 0) return replace(contents);
    std::size_t written = 0;
    const int error = write_all(direct_fd_, contents.data(), contents.size(), contents.size(), written);
    const int closed = ::close(direct_fd_) == 0 ? 0 : errno;
    direct_fd_ = -1;
    return error != 0 ? error : closed;
}

int OutputFile::replace(std::string_view contents) {
    std::string name;  // The temporary's name once it has one.
    int fd = -1;
    if (temporary_ == Temporary::unnamed_if_possible) {
        fd = ::open(folder_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    }
    if (fd < 0) {
        std::string pattern = hidden_name(target_, std::random_device{}()) + "XXXXXX";
        fd = ::mkstemp(pattern.data());
        if (fd < 0) return errno;
        name = std::move(pattern);  // A move takes no memory: nothing can leave the file unnamed here.
    }
    auto fail = [&](int error) {
        ::close(fd);
        if (!name.empty()) ::unlink(name.c_str());
        return error;
    };
    std::size_t written = 0;
    if (const int error = write_all(fd, contents.data(), contents.size(), contents.size(), written); error != 0) {
        return fail(error);
    }
    if (::fchmod(fd, mode_) != 0) return fail(errno);
    // The owner is kept where the system allows it; only root may give a
    // file away, so a user's own copy of another's file is left the user's,
    // as a copy by hand would be. That failure is no failure of the chart.
    if (existed_ && ::fchown(fd, owner_, group_) != 0) {
    }
    if (::fsync(fd) != 0) return fail(errno);
    if (name.empty()) {
        char self[32];
        std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
        std::mt19937 rng(std::random_device{}());
        for (int attempt = 0; attempt < naming_attempts && name.empty(); ++attempt) {
            std::string candidate = hidden_name(target_, static_cast<unsigned>(rng()));
            if (::linkat(AT_FDCWD, self, AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                name = std::move(candidate);  // Takes no memory once the name exists.
            } else if (errno != EEXIST) {
                return fail(errno);
            }
        }
        if (name.empty()) return fail(EEXIST);
    }
    if (::close(fd) != 0 || std::rename(name.c_str(), target_.c_str()) != 0) {
        const int error = errno;
        ::unlink(name.c_str());
        return error;
    }
    return 0;
}

}  // namespace setsort

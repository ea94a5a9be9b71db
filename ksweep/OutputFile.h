#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace setsort {

// A file that is written whole or not at all. It is opened before the work
// that fills it, so that a path that cannot be written is an error before
// anything runs; its bytes go to an unnamed file in the target's folder
// (or, where the file system has none, a hidden temporary one beside the
// target), which is renamed into place only once it is whole. A run that
// fails or is interrupted leaves the target as it was. Not copyable: it
// owns a descriptor.
class OutputFile {
public:
    // Opens the output for path; null, with errno set, when it cannot be
    // written (a missing folder, a directory in its place, no permission).
    static std::unique_ptr<OutputFile> open(const std::string& path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Writes contents and puts the file in place of the target; false, with
    // errno set, when that fails (the target is then as it was).
    bool commit(std::string_view contents);

private:
    OutputFile(std::string path, std::string folder, int fd, std::string temporary)
        : path_(std::move(path)), folder_(std::move(folder)), fd_(fd), temporary_(std::move(temporary)) {}
    // Gives the unnamed file a hidden name beside the target; false on failure.
    bool name_unnamed_file();

    std::string path_;
    std::string folder_;
    int fd_;
    std::string temporary_;  // The temporary's name once it has one; empty while unnamed.
};

}  // namespace setsort

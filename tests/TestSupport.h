#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace test_support {

// A fresh directory under the system's temporary folder, removed with all it
// holds when the object goes.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "setsort-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// What a finished program left behind.
struct RunResult {
    int status = -1;  // Exit status 0..255, or -1 when it did not exit normally.
    std::string out;
    std::string err;
};

// Runs a shell command line in dir with standard output and error captured.
// redirect_out, when given, replaces the capture of standard output (for
// example ">/dev/full" or ">&-").
inline RunResult run_in(const std::filesystem::path& dir, const std::string& command,
                        const std::string& redirect_out = "") {
    const std::string out_file = (dir / ".stdout").string();
    const std::string err_file = (dir / ".stderr").string();
    const std::string out_redirect = redirect_out.empty() ? ">'" + out_file + "'" : redirect_out;
    const std::string line = "cd '" + dir.string() + "' && { " + command + "; } " + out_redirect +
                             " 2>'" + err_file + "' </dev/null";
    const int raw = std::system(line.c_str());
    RunResult result;
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.out = read_file(out_file);
    result.err = read_file(err_file);
    std::filesystem::remove(out_file);
    std::filesystem::remove(err_file);
    return result;
}

}  // namespace test_support

#pragma once

// What the tests share: temporary folders, files read and written whole,
// the built programs run (with limits of their own), and failing sources.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "setsort/io/AppendFile.h"
#include "setsort/io/ByteSource.h"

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

// The records of a report, each "Set [" up to the next one.
inline std::vector<std::string> split_records(const std::string& report) {
    std::vector<std::string> records;
    std::size_t start = 0;
    while (start < report.size()) {
        std::size_t next = report.find("\n\nSet [", start);
        next = next == std::string::npos ? report.size() : next + 2;
        records.push_back(report.substr(start, next - start));
        start = next;
    }
    return records;
}

// A record source that produces a fixed text.
class TextRecord final : public setsort::RecordSource {
public:
    explicit TextRecord(std::string text) : text_(std::move(text)) {}
    std::size_t next(char* buf, std::size_t cap) override {
        const std::size_t n = std::min(cap, text_.size() - at_);
        text_.copy(buf, n, at_);
        at_ += n;
        return n;
    }
    std::size_t max_bytes() const override { return text_.size(); }

private:
    std::string text_;
    std::size_t at_ = 0;
};

// A source that gives its text at most step bytes a read, as a pipe that a
// slow writer feeds does, and calls before_read (when set) with the bytes
// given so far before each read. Cannot seek.
class PacedSource final : public setsort::ByteSource {
public:
    PacedSource(std::string_view text, std::size_t step, std::function<void(std::size_t)> before_read = {})
        : text_(text), step_(step), before_read_(std::move(before_read)) {}

    setsort::ReadResult read(char* buf, std::size_t cap) override {
        if (before_read_) before_read_(pos_);
        const std::size_t n = std::min({cap, step_, text_.size() - pos_});
        std::memcpy(buf, text_.data() + pos_, n);
        pos_ += n;
        return {n, 0};
    }
    int seek(std::int64_t) override { return ESPIPE; }
    std::optional<std::int64_t> size() override { return std::nullopt; }

private:
    std::string_view text_;
    std::size_t step_;
    std::function<void(std::size_t)> before_read_;
    std::size_t pos_ = 0;
};

// A source that delivers the first fail_after bytes of its text and then
// fails every read with the given errno (EIO by default), as a disk does that
// cannot read a sector; the end of the text is never reached. When
// fail_seek_after is set, seeks after that many fail with ESPIPE.
class FailingSource final : public setsort::ByteSource {
public:
    FailingSource(std::string_view text, std::size_t fail_after, int error = EIO)
        : text_(text), fail_after_(fail_after), error_(error) {}

    setsort::ReadResult read(char* buf, std::size_t cap) override {
        // Past the failure point, and at the end of a text shorter than it,
        // every read fails.
        const std::size_t n = pos_ >= fail_after_ ? 0 : std::min({cap, fail_after_ - pos_, text_.size() - pos_});
        if (n == 0) return {0, error_};
        std::memcpy(buf, text_.data() + pos_, n);
        pos_ += n;
        return {n, 0};
    }
    int seek(std::int64_t pos) override {
        const int this_seek = seeks_++;
        if (fail_seek_after_ && this_seek >= *fail_seek_after_) return ESPIPE;
        pos_ = static_cast<std::size_t>(pos);
        return 0;
    }
    std::optional<std::int64_t> size() override { return static_cast<std::int64_t>(text_.size()); }
    void fail_seeks_after(int seeks) { fail_seek_after_ = seeks; }
    int seeks() const { return seeks_; }  // Seeks asked for (counted once failures are set).

private:
    std::string_view text_;
    std::size_t fail_after_;
    int error_;
    std::size_t pos_ = 0;
    std::optional<int> fail_seek_after_;
    int seeks_ = 0;
};

// Limits that run_program sets in the child before it starts the program,
// and what it adds to the program's environment.
struct ChildLimits {
    std::optional<rlim_t> file_size_bytes;     // RLIMIT_FSIZE (the program itself ignores SIGXFSZ).
    std::optional<rlim_t> address_space_bytes; // RLIMIT_AS.
    std::vector<std::string> environment;      // NAME=VALUE entries, beside the test's own environment.
};

// What a program started by run_program left behind.
struct ProgramResult {
    int status = -1;  // Exit status, or -1 when a signal ended it.
    int signal = 0;   // The signal that ended it, if one did.
    std::string out;
    std::string err;
    long peak_rss_kib = 0;  // Its largest resident set size.
};

// Runs the program at path with args in dir, with standard output and error
// captured to files there (or standard output to /dev/null when out_to_null),
// standard input from /dev/null and the limits applied, and waits for it.
inline ProgramResult run_program(const std::filesystem::path& dir, const std::string& path,
                                 const std::vector<std::string>& args, const ChildLimits& limits = {},
                                 bool out_to_null = false) {
    const std::string out_file = (dir / ".stdout").string();
    const std::string err_file = (dir / ".stderr").string();
    std::vector<std::string> argv_text{path};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_text = limits.environment;
    std::vector<char*> env;
    for (std::string& e : env_text) env.push_back(e.data());
    for (char** e = environ; *e != nullptr; ++e) env.push_back(*e);
    env.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(out_to_null ? "/dev/null" : out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0) ::_exit(126);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        if (limits.file_size_bytes) {
            ::signal(SIGXFSZ, SIG_DFL);  // As a shell leaves it: the program must ignore it itself.
            const rlimit l{*limits.file_size_bytes, *limits.file_size_bytes};
            if (::setrlimit(RLIMIT_FSIZE, &l) != 0) ::_exit(126);
        }
        if (limits.address_space_bytes) {
            const rlimit l{*limits.address_space_bytes, *limits.address_space_bytes};
            if (::setrlimit(RLIMIT_AS, &l) != 0) ::_exit(126);
        }
        ::execve(path.c_str(), argv.data(), env.data());
        ::_exit(127);
    }
    ProgramResult result;
    int raw = 0;
    rusage usage{};
    if (pid > 0 && ::wait4(pid, &raw, 0, &usage) == pid) {
        result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        result.signal = WIFSIGNALED(raw) ? WTERMSIG(raw) : 0;
        result.peak_rss_kib = usage.ru_maxrss;
    }
    if (!out_to_null) result.out = read_file(out_file);
    result.err = read_file(err_file);
    std::filesystem::remove(out_file);
    std::filesystem::remove(err_file);
    return result;
}

// True when this build runs under AddressSanitizer, which reserves far more
// address space than any limit a test could set.
constexpr bool built_with_asan() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

}  // namespace test_support

#include "Outputs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <utility>
#include <vector>

#include "Inputs.h"
#include "Tables.h"

namespace setsort::ksweep_outputs {

namespace {

// A file the run reads or writes, as the checks of its outputs see it.
struct Place {
    std::string what;         // "--json F", "standard output".
    std::string path;         // Empty for standard output.
    std::optional<FileId> id; // The file it names now (through its symlinks), when it exists.
    bool device = false;      // A character device (a terminal, /dev/null): writing it twice loses nothing.
};

// The place path names now.
Place place_of(std::string what, const std::string& path) {
    Place p{std::move(what), path, std::nullopt, false};
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        p.id = FileId::of(info);
        p.device = S_ISCHR(info.st_mode);
    }
    return p;
}

// True when a and b are one file: the same file now, or the same path
// where neither exists yet. Devices are never one file here.
bool one_file(const Place& a, const Place& b) {
    if (a.device || b.device) return false;
    if (a.id || b.id) return a.id && b.id && *a.id == *b.id;
    std::error_code ignored;  // A path that cannot be made canonical is compared as it is.
    const auto canonical = [&](const std::string& path) {
        return std::filesystem::weakly_canonical(std::filesystem::absolute(path, ignored), ignored);
    };
    return !a.path.empty() && canonical(a.path) == canonical(b.path);
}

}  // namespace

std::unique_ptr<OutputFile> open_output(const std::string& path, std::ostream& err) {
    Opened<OutputFile> opened = OutputFile::open(path);
    if (!opened.file) err << "ksweep: cannot write " << path << ": " << std::strerror(opened.error) << '\n';
    return std::move(opened.file);
}

std::optional<Refusal> refuse_clashing_outputs(const FdSource* input, const CommandOptions& options,
                                               const std::ostream& out) {
    std::vector<Place> reads;
    struct stat in {};
    if (input != nullptr && ::fstat(input->fd(), &in) == 0) {
        reads.push_back({ksweep_text::file_text(ksweep_inputs::input_path(options)), "", FileId::of(in), S_ISCHR(in.st_mode)});
    }
    if (!options.compare_file.empty()) reads.push_back(place_of(options.compare_file, options.compare_file));
    std::vector<Place> writes;
    for (const auto& [option, path] : {std::pair{"--json", &options.json_file}, std::pair{"--svg", &options.svg_file},
                                       std::pair{"--tree", &options.tree_file}, std::pair{"--html", &options.html_file}}) {
        if (!path->empty() && *path != "-") writes.push_back(place_of(std::string(option) + " " + *path, *path));
    }
    const bool data_read = input != nullptr && !reads.empty() && reads.front().path.empty();
    // What landing on the r-th file read would do.
    const auto onto = [&](std::size_t r, const std::string& what) {
        return data_read && r == 0 ? ", the file being read: the " + what + " would replace the data"
                                   : ", the saved run compared with: the " + what + " would replace it";
    };
    for (const Place& w : writes) {
        const std::string what = w.what.starts_with("--json") ? "saved run" : "chart";
        for (std::size_t r = 0; r < reads.size(); ++r) {
            if (one_file(w, reads[r])) return Refusal(w.what + " names " + reads[r].what + onto(r, what));
        }
    }
    for (std::size_t i = 0; i < writes.size(); ++i) {
        for (std::size_t j = i + 1; j < writes.size(); ++j) {
            if (one_file(writes[i], writes[j])) {
                return Refusal(writes[i].what + " and " + writes[j].what + " name one file: one would replace the other");
            }
        }
    }
    struct stat standard_output {};
    if (out.rdbuf() != std::cout.rdbuf() || ::fstat(STDOUT_FILENO, &standard_output) != 0 ||
        !S_ISREG(standard_output.st_mode)) {
        return std::nullopt;
    }
    const Place stdout_place{"standard output", "", FileId::of(standard_output), false};
    for (std::size_t r = 0; r < reads.size(); ++r) {
        if (!one_file(stdout_place, reads[r])) continue;
        return Refusal("standard output is " + reads[r].what +
                       (data_read && r == 0 ? ", the file being read: the output would be read as data"
                                            : ", the saved run compared with: the output would replace it"));
    }
    for (const Place& w : writes) {
        if (one_file(stdout_place, w)) return Refusal("standard output is the file of " + w.what + ": one would replace the other");
    }
    return std::nullopt;
}

bool commit_output(OutputFile& file, const std::string& path, const std::string& text, std::ostream& err) {
    if (const int error = file.commit(text); error != 0) {
        err << "ksweep: cannot write " << path << ": " << std::strerror(error) << '\n';
        return false;
    }
    return true;
}


bool open_unless_standard(const std::string& path, std::unique_ptr<OutputFile>& file, std::ostream& err) {
    if (path.empty() || path == "-") return true;
    file = open_output(path, err);
    return file != nullptr;
}

}  // namespace setsort::ksweep_outputs

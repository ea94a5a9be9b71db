#pragma once

// A file written whole or not at all (OutputFile), opened before the work
// and committed after it.
#include <sys/types.h>

#include <memory>
#include <string>
#include <string_view>

#include "setsort/io/FileIo.h"

namespace setsort {

// A file that is written whole or not at all. It is opened before the work
// that fills it, so that a path that cannot be written is an error before
// anything runs, but nothing is created until the contents are complete:
// then they go to an unnamed file in the target's folder (or, where the file
// system has none, a hidden temporary one, ".NAME.XXXXXXXXxxxxxx"), which is
// renamed into place. A run that fails or is killed before that leaves the
// target as it was and no file of its own; a kill in the moment between
// naming the temporary and renaming it leaves the hidden ".NAME.XXXXXXXX".
//
// What the path names decides how it is written:
// - a regular file, or a symlink to one, is replaced by the new file, which
//   takes its mode (and owner, where allowed). The symlink stays and its
//   target gets the contents. A hard-linked file is replaced, not written
//   through: its other names keep the old contents.
// - a path that does not exist is created (through a dangling symlink, at
//   its target), with mode 0666 less the umask;
// - anything else that exists (a FIFO, a device, /dev/stdout) is opened
//   for writing at once, as a shell redirection would (a FIFO waits for its
//   reader), and written directly.
// Not copyable: it may own a descriptor.
class OutputFile {
public:
    // Whether the temporary may be unnamed (O_TMPFILE); tests turn it off to
    // exercise the fallback of file systems without it.
    enum class Temporary { unnamed_if_possible, always_named };

    // Checks that path can be written: the file, or the errno of why it
    // cannot be (a missing folder, a directory in its place, no permission).
    static Opened<OutputFile> open(const std::string& path, Temporary temporary = Temporary::unnamed_if_possible);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Writes contents in place of the target: 0, or the errno of the step
    // that failed (a replaced target is then as it was).
    [[nodiscard]] int commit(std::string_view contents);

private:
    OutputFile() = default;
    // Writes contents to a new temporary in the target's folder and renames
    // it over the target.
    [[nodiscard]] int replace(std::string_view contents);

    std::string target_;  // The file written: the path with its symlinks resolved.
    std::string folder_;  // Its folder, where the temporary goes.
    int direct_fd_ = -1;  // For a target that is not a regular file: open from the start.
    bool existed_ = false;
    mode_t mode_ = 0;     // The mode the new file gets.
    uid_t owner_ = 0;
    gid_t group_ = 0;
    Temporary temporary_ = Temporary::unnamed_if_possible;
};

}  // namespace setsort

// io: the output file that is written whole or not at all.
#include <gtest/gtest.h>

#include <signal.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "setsort/io/AppendFile.h"
#include "setsort/io/OutputFile.h"
#include "setsort/testing/TestSupport.h"

using namespace setsort;

namespace {

using test_support::read_file;
using test_support::TempDir;
using test_support::TextRecord;
using test_support::write_file;

// The names in dir, sorted.
std::vector<std::string> names_in(const TempDir& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// A symlink stays a symlink and its target gets the chart; a dangling one
// creates its target.
TEST(OutputFile, WritesThroughSymlinks) {
    TempDir dir;
    write_file(dir / "real.svg", "old");
    std::filesystem::create_symlink("real.svg", dir / "link.svg");
    std::filesystem::create_symlink("later.svg", dir / "dangling.svg");
    for (const char* name : {"link.svg", "dangling.svg"}) {
        const auto out = OutputFile::open((dir / name).string()).file;
        ASSERT_TRUE(out) << name;
        ASSERT_EQ(out->commit(std::string("new ") + name), 0);
        EXPECT_TRUE(std::filesystem::is_symlink(dir / name)) << name;
    }
    EXPECT_EQ(read_file(dir / "real.svg"), "new link.svg");
    EXPECT_EQ(read_file(dir / "later.svg"), "new dangling.svg");
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"dangling.svg", "later.svg", "link.svg", "real.svg"}));
}

// A replaced chart keeps its mode; a hard-linked one is replaced, so its
// other name keeps the old chart, as the README says.
TEST(OutputFile, KeepsTheModeAndReplacesAHardLinkedFile) {
    TempDir dir;
    write_file(dir / "chart.svg", "old");
    std::filesystem::permissions(dir / "chart.svg", std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    std::filesystem::create_hard_link(dir / "chart.svg", dir / "other.svg");
    const auto out = OutputFile::open((dir / "chart.svg").string()).file;
    ASSERT_TRUE(out);
    ASSERT_EQ(out->commit("new"), 0);
    struct stat info {};
    ASSERT_EQ(::stat((dir / "chart.svg").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(read_file(dir / "chart.svg"), "new");
    EXPECT_EQ(read_file(dir / "other.svg"), "old");
}

// A FIFO and a device are written directly and stay what they are.
TEST(OutputFile, WritesAFifoAndADeviceDirectly) {
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "ff").c_str(), 0600), 0);
    std::string read_back;
    std::thread reader([&] { read_back = read_file(dir / "ff"); });
    {
        const auto out = OutputFile::open((dir / "ff").string()).file;
        ASSERT_TRUE(out);
        ASSERT_EQ(out->commit("through the pipe"), 0);
    }
    reader.join();
    EXPECT_EQ(read_back, "through the pipe");
    struct stat info {};
    ASSERT_EQ(::stat((dir / "ff").c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    // A copy of /dev/null made with mknod, which only root may make.
    if (::mknod((dir / "null").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0) GTEST_SKIP() << "cannot mknod here";
    const auto device = OutputFile::open((dir / "null").string()).file;
    ASSERT_TRUE(device);
    ASSERT_EQ(device->commit("gone"), 0);
    ASSERT_EQ(::stat((dir / "null").c_str(), &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
}

// Where there are no unnamed files, nothing exists beside the target until
// the chart is complete, so a run killed during its sweep leaves nothing of
// its own. The child says through a pipe once it has opened the output, and
// is killed only then.
TEST(OutputFile, AKillAfterOpeningLeavesNoTemporary) {
    TempDir dir;
    write_file(dir / "chart.svg", "old");
    int opened[2];
    ASSERT_EQ(::pipe(opened), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(opened[0]);
        const auto out = OutputFile::open((dir / "chart.svg").string(), OutputFile::Temporary::always_named).file;
        if (!out) ::_exit(1);
        const char byte = 'o';
        if (::write(opened[1], &byte, 1) != 1) ::_exit(1);
        ::pause();  // The sweep.
        ::_exit(0);
    }
    ::close(opened[1]);
    char byte = 0;
    const ssize_t got = ::read(opened[0], &byte, 1);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(opened[0]);
    ASSERT_EQ(got, 1) << "the child never opened the output";
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"chart.svg"});
    EXPECT_EQ(read_file(dir / "chart.svg"), "old");
    const auto out = OutputFile::open((dir / "chart.svg").string(), OutputFile::Temporary::always_named).file;
    ASSERT_TRUE(out);
    ASSERT_EQ(out->commit("new"), 0);
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"chart.svg"});
    EXPECT_EQ(read_file(dir / "chart.svg"), "new");
}

// An append whose write buffer cannot be had (here one of 16 TiB, which no
// allocator gives) throws std::bad_alloc holding no lock: another open of
// the file takes the lock at once, and the file is as it was.
TEST(AppendFile, RunningOutOfMemoryLeavesTheFileUnlocked) {
    if (test_support::built_with_asan()) GTEST_SKIP() << "AddressSanitizer aborts on an allocation of 16 TiB";
    TempDir dir;
    const std::string path = (dir / "report.txt").string();
    write_file(path, "kept\n");
    AppendFile file(path, AppendOptions{.piece_bytes = std::size_t{1} << 44});
    TextRecord record("record\n");
    EXPECT_THROW(static_cast<void>(file.append(record)), std::bad_alloc);
    const int other = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0) << "the lock is still held";
    ::close(other);
    EXPECT_EQ(read_file(path), "kept\n");
}

// A record appends whole, after what the file held, and the file stays
// open for the next.
TEST(AppendFile, AppendsWholeRecordsInOrder) {
    TempDir dir;
    const std::string path = (dir / "report.txt").string();
    write_file(path, "kept\n");
    AppendFile file(path, AppendOptions{.max_write_bytes = 3, .piece_bytes = 256});
    for (const char* text : {"one\n", "two\n"}) {
        TextRecord record(text);
        const AppendResult result = file.append(record);
        EXPECT_TRUE(result.written) << text;
    }
    EXPECT_EQ(file.close(), 0);
    EXPECT_EQ(read_file(path), "kept\none\ntwo\n");
}

// The lock for one append says when the file's tail is not known to it:
// before its first append to a file with something in it, not after its own
// append, and again after another writer appended. A cut through the lock
// moves where the record goes, and the lock is released when it goes.
TEST(AppendFile, ALockSaysWhenTheTailIsUnknown) {
    TempDir dir;
    const std::string path = (dir / "report.txt").string();
    write_file(path, "kept\n");
    AppendFile file(path);
    AppendResult result;
    {
        std::optional<AppendFile::Locked> first = file.lock(result);
        ASSERT_TRUE(first);
        EXPECT_TRUE(first->tail_unknown());
        EXPECT_EQ(first->size(), 5);
        EXPECT_EQ(first->truncate(2), 0);
        TextRecord one("one\n");
        EXPECT_TRUE(first->write(one).written);
    }
    EXPECT_EQ(read_file(path), "keone\n");
    {
        std::optional<AppendFile::Locked> second = file.lock(result);
        ASSERT_TRUE(second);
        EXPECT_FALSE(second->tail_unknown());
    }
    AppendFile other(path);
    TextRecord two("two\n");
    EXPECT_TRUE(other.append(two).written);
    std::optional<AppendFile::Locked> third = file.lock(result);
    ASSERT_TRUE(third);
    EXPECT_TRUE(third->tail_unknown());
    third.reset();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0) << "the lock outlived its object";
    ::close(fd);
}

}  // namespace

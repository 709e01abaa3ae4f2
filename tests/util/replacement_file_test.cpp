/*
 * Checks ReplacementFile, which writes new contents under another name and puts them in place of
 * the target only on commit. A test opens it on the target path, writes through fd() and commits.
 * Destroying it uncommitted removes the temporary file and leaves the target as it was. entries_in
 * counts what a folder holds, so each test can show that no temporary file is left over. The cases
 * cover the mode of new and existing files, targets that are not regular files, symbolic links,
 * names of the longest length, a failed rename, and the owner and group of a replaced file.
 */
#include "util/replacement_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include "kit/devices.h"
#include "kit/files.h"

namespace aud {
namespace {

namespace fs = std::filesystem;

// Counts every entry, hidden names included, since directory_iterator skips only . and ..
std::size_t entries_in(const fs::path& folder)
{
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(ReplacementFile, ANewFileAppearsWholeOnCommitAndIsPrivate)
{
    test::TempDir dir;
    const std::string target = (dir / "out.csv").string();
    ReplacementFile file;
    ASSERT_TRUE(file.open(target).ok());
    ASSERT_EQ(write(file.fd(), "abc", 3), 3);
    // Until the commit the contents exist only under the temporary name.
    EXPECT_FALSE(fs::exists(target)) << "nothing under the name before the commit";
    // The umask in force at the commit decides a new file's mode. 077 leaves owner read and write
    // only.
    const mode_t saved = umask(077);
    const Status committed = file.commit();
    umask(saved);
    ASSERT_TRUE(committed.ok()) << committed.message();
    EXPECT_EQ(test::read_file(target), "abc");
    EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    // Only the target is left: the temporary name is gone after the rename.
    EXPECT_EQ(entries_in(dir.path()), 1u);
}

TEST(ReplacementFile, AnExistingFileKeepsItsModeAndIsUntouchedUntilTheCommit)
{
    test::TempDir dir;
    const std::string target = (dir / "out.csv").string();
    test::write_file(target, "old");
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    {
        // Goes out of scope uncommitted, which must remove its temporary file and leave "old" in
        // place.
        ReplacementFile discarded;
        ASSERT_TRUE(discarded.open(target).ok());
        ASSERT_EQ(write(discarded.fd(), "new", 3), 3);
    }
    EXPECT_EQ(test::read_file(target), "old");
    EXPECT_EQ(entries_in(dir.path()), 1u) << "a replacement never committed is removed";

    ReplacementFile file;
    ASSERT_TRUE(file.open(target).ok());
    ASSERT_EQ(write(file.fd(), "new", 3), 3);
    ASSERT_TRUE(file.commit().ok());
    EXPECT_EQ(test::read_file(target), "new");
    // group_read is still there because the mode comes from the file replaced, not from the umask.
    EXPECT_EQ(fs::status(target).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST(ReplacementFile, AFolderThatCannotBeWrittenIsReported)
{
    test::TempDir dir;
    ReplacementFile file;
    const Status opened = file.open((dir / "missing" / "out.csv").string());
    // open fails at once with the error for the missing folder, before anything is written.
    EXPECT_EQ(opened.message(), "No such file or directory");
}

// A device, a pipe or a folder cannot be replaced whole, and must not lose
// its name to a file: refused before anything is made.
TEST(ReplacementFile, OnlyARegularFileIsReplaced)
{
    test::TempDir dir;
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
    fs::create_directory(dir / "folder");
    struct Case {
        std::string target;
        std::string reason;
    };
    std::vector<Case> cases = {
        {(dir / "pipe").string(), "not a regular file"},
        {(dir / "folder").string(), "Is a directory"},
    };
    // own_null_device gives nothing where no device can be made, and the device case is then left
    // out.
    const std::optional<fs::path> device = test::own_null_device(dir, "device");
    if (device) {
        cases.push_back({device->string(), "not a regular file"});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        ReplacementFile file;
        EXPECT_EQ(file.open(c.target).message(), c.reason);
        EXPECT_EQ(file.fd(), -1);
    }
    // Only the pipe, the folder and, where made, the device are present: no refusal left a
    // temporary file.
    EXPECT_EQ(entries_in(dir.path()), device ? 3u : 2u);
    EXPECT_TRUE(fs::is_fifo(dir / "pipe"));
    if (!device) {
        GTEST_SKIP() << "no device could be made here (mknod needs root): only a pipe and a folder were tried";
    }
    EXPECT_TRUE(fs::is_character_file(*device));
}

TEST(ReplacementFile, ANewFileHasTheModeTheUmaskLeaves)
{
    test::TempDir dir;
    const std::string target = (dir / "out.csv").string();
    ReplacementFile file;
    ASSERT_TRUE(file.open(target).ok());
    // 0277 masks everything but owner read, so the new file can only be read by its owner.
    const mode_t saved = umask(0277);
    const Status committed = file.commit();
    umask(saved);
    ASSERT_TRUE(committed.ok()) << committed.message();
    EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read);
}

TEST(ReplacementFile, AFailedRenameIsReportedAndLeavesNoTemporaryFileBehind)
{
    test::TempDir dir;
    const std::string target = (dir / "out.csv").string();
    ReplacementFile file;
    ASSERT_TRUE(file.open(target).ok());
    ASSERT_EQ(write(file.fd(), "abc", 3), 3);
    // The name is taken by a folder meanwhile: a file cannot be renamed over it.
    fs::create_directory(target);
    EXPECT_EQ(file.commit().message(), "Is a directory");
    EXPECT_TRUE(fs::is_directory(target));
    EXPECT_EQ(entries_in(dir.path()), 1u);
    // The temporary path is cleared once its file has been removed.
    EXPECT_EQ(file.temporary_path(), "");
}

// Through a symbolic link, the file it names is replaced in its own folder,
// as writing through the link would; the link stays a link.
TEST(ReplacementFile, ALinkIsFollowedToTheFileItNames)
{
    test::TempDir dir;
    fs::create_directory(dir / "kept");
    test::write_file(dir / "kept" / "real.csv", "old");
    fs::permissions(dir / "kept" / "real.csv", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // A relative link target, resolved from the link's own folder.
    fs::create_symlink("kept/real.csv", dir / "link.csv");
    // A dangling link. Committing through it creates missing.csv in kept.
    fs::create_symlink("missing.csv", dir / "kept" / "dangling.csv");
    for (const char* name : {"link.csv", "kept/dangling.csv"}) {
        ReplacementFile file;
        ASSERT_TRUE(file.open((dir / name).string()).ok()) << name;
        ASSERT_EQ(write(file.fd(), "new", 3), 3);
        const Status committed = file.commit();
        ASSERT_TRUE(committed.ok()) << committed.message();
        // The link itself is never replaced by the new file.
        EXPECT_TRUE(fs::is_symlink(dir / name)) << name;
    }
    EXPECT_EQ(test::read_file(dir / "kept" / "real.csv"), "new");
    EXPECT_EQ(fs::status(dir / "kept" / "real.csv").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(test::read_file(dir / "kept" / "missing.csv"), "new");
    // dir holds link.csv and kept. kept holds real.csv, dangling.csv and missing.csv, with no
    // temporary files.
    EXPECT_EQ(entries_in(dir.path()), 2u);
    EXPECT_EQ(entries_in(dir / "kept"), 3u);
}

// A name as long as the file system allows still works: the temporary
// name is no longer than that.
TEST(ReplacementFile, ANameOfTheLongestLengthWorks)
{
    test::TempDir dir;
    // The longest name one entry may have on this folder's file system.
    const long longest = pathconf(dir.path().c_str(), _PC_NAME_MAX);
    ASSERT_GT(longest, 8);
    // Names just below the limit and exactly at it, each written new and then replaced. The
    // temporary name must therefore fit within the limit too.
    for (const std::size_t length : {static_cast<std::size_t>(longest) - 8, static_cast<std::size_t>(longest)}) {
        const std::string target = (dir / std::string(length, 'n')).string();
        for (const char* contents : {"first", "second"}) {  // new, then replaced
            ReplacementFile file;
            const Status opened = file.open(target);
            ASSERT_TRUE(opened.ok()) << length << ": " << opened.message();
            ASSERT_EQ(write(file.fd(), contents, std::strlen(contents)), static_cast<ssize_t>(std::strlen(contents)));
            const Status committed = file.commit();
            ASSERT_TRUE(committed.ok()) << committed.message();
            EXPECT_EQ(test::read_file(target), contents);
        }
    }
    // Only the two names remain, with nothing left over from any of the four commits.
    EXPECT_EQ(entries_in(dir.path()), 2u);
}

// An existing file keeps its group (and owner): those meant to read it
// still can, and no one else may. Where the replacement cannot be given
// them, the file is left as it was.
TEST(ReplacementFile, AnExistingFileKeepsItsGroupOrIsLeftAsItWas)
{
    // Both giving the target another group and later switching to another user need root.
    if (geteuid() != 0) {
        GTEST_SKIP() << "not root: a file of another group cannot be made to replace";
    }
    test::TempDir dir;
    const std::string target = (dir / "out.csv").string();
    test::write_file(target, "old");
    // Any group other than root's will do, because chown takes a numeric id whether or not a group
    // has that number.
    const gid_t other_group = 4242;
    ASSERT_EQ(chown(target.c_str(), 0, other_group), 0);
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    {
        ReplacementFile file;
        ASSERT_TRUE(file.open(target).ok());
        ASSERT_EQ(write(file.fd(), "new", 3), 3);
        // Committed as root, which may give the replacement the old owner and group.
        ASSERT_TRUE(file.commit().ok());
    }
    struct stat kept {};
    ASSERT_EQ(stat(target.c_str(), &kept), 0);
    EXPECT_EQ(kept.st_gid, other_group);
    EXPECT_EQ(kept.st_uid, 0u);
    EXPECT_EQ(kept.st_mode & 07777, 0640u);
    EXPECT_EQ(test::read_file(target), "new");

    // A user who may not give a file that group: refused, nothing changed.
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    // Owned by the child's user, but still in a group that user does not belong to.
    ASSERT_EQ(chown(target.c_str(), 65534, other_group), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        // Drops supplementary groups, then the group, then the user; setuid comes last because
        // after it the other calls would be refused. Exit 3 tells a failed switch apart from a
        // wrong message.
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) {
            _exit(3);
        }
        ReplacementFile file;
        const Status opened = file.open(target);
        // The child exits 0 only on this exact message, and the parent reads that from the wait
        // status.
        _exit(opened.message() == "cannot keep the owner and group of the file it replaces: Operation not permitted"
                  ? 0 : 1);
    }
    int raw = 0;
    waitpid(pid, &raw, 0);
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << raw;
    ASSERT_EQ(stat(target.c_str(), &kept), 0);
    EXPECT_EQ(kept.st_gid, other_group);
    // The contents and the group are unchanged: the refused open touched nothing.
    EXPECT_EQ(test::read_file(target), "new");
    // The child left no temporary file behind.
    EXPECT_EQ(entries_in(dir.path()), 1u);
}

}  // namespace
}  // namespace aud

#include "util/replacement_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "test_kit.h"

namespace aud {
namespace {

namespace fs = std::filesystem;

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
    EXPECT_FALSE(fs::exists(target)) << "nothing under the name before the commit";
    const mode_t saved = umask(077);
    const Status committed = file.commit();
    umask(saved);
    ASSERT_TRUE(committed.ok()) << committed.message();
    EXPECT_EQ(test::read_file(target), "abc");
    EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(entries_in(dir.path()), 1u);
}

TEST(ReplacementFile, AnExistingFileKeepsItsModeAndIsUntouchedUntilTheCommit)
{
    test::TempDir dir;
    const std::string target = (dir / "out.csv").string();
    test::write_file(target, "old");
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    {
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
    EXPECT_EQ(fs::status(target).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST(ReplacementFile, AFolderThatCannotBeWrittenIsReported)
{
    ReplacementFile file;
    const Status opened = file.open("/nonexistent-folder/out.csv");
    EXPECT_EQ(opened.message(), "No such file or directory");
}

// A device, a pipe or a folder cannot be replaced whole, and must not lose
// its name to a file: refused before anything is made.
TEST(ReplacementFile, OnlyARegularFileIsReplaced)
{
    test::TempDir dir;
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
    fs::create_directory(dir / "folder");
    const struct {
        std::string target;
        std::string reason;
    } cases[] = {
        {"/dev/null", "not a regular file"},
        {(dir / "pipe").string(), "not a regular file"},
        {(dir / "folder").string(), "Is a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        ReplacementFile file;
        EXPECT_EQ(file.open(c.target).message(), c.reason);
        EXPECT_EQ(file.fd(), -1);
    }
    EXPECT_EQ(entries_in(dir.path()), 2u);
    EXPECT_TRUE(fs::is_fifo(dir / "pipe"));
}

}  // namespace
}  // namespace aud

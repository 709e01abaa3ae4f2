// The key file: made new and private, never over anything; read only when
// it is a private regular file of a key's size.
#include "export/key_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "test_kit.h"

namespace aud {
namespace {

using test::read_file;
using test::TempDir;
using test::write_file;

// Uses lstat, so on a link it reads the link's own mode. It keeps only the permission bits, and a
// failed lstat leaves the zeroed mode, giving 0.
mode_t mode_of(const std::filesystem::path& path)
{
    struct stat status {};
    lstat(path.c_str(), &status);
    return status.st_mode & 07777;
}

TEST(MakeKeyFile, WritesThirtyTwoRandomBytesPrivateWhateverTheUmask)
{
    TempDir dir;
    // A umask of 0 takes nothing away from the mode a file is created with, so a result of 0600
    // shows the mode comes from make_key_file itself. The old umask is put back right away.
    const mode_t before = umask(0);
    const Status made = make_key_file((dir / "one.key").string());
    umask(before);
    ASSERT_TRUE(made.ok()) << made.message();
    ASSERT_TRUE(make_key_file((dir / "two.key").string()).ok());
    EXPECT_EQ(mode_of(dir / "one.key"), 0600);
    const std::string one = read_file(dir / "one.key");
    EXPECT_EQ(one.size(), 32u);
    // The two files differ, so the bytes are not a fixed value.
    EXPECT_NE(one, read_file(dir / "two.key"));
    Key key;
    ASSERT_TRUE(read_key_file((dir / "one.key").string(), key).ok());
    EXPECT_EQ(key.bytes, one);
}

TEST(MakeKeyFile, NeverReplacesAFileNorFollowsALink)
{
    TempDir dir;
    write_file(dir / "kept", "the key of the last ten years....");
    // If make_key_file followed this dangling link, it would create "nowhere"; the check after the
    // loop shows it does not.
    std::filesystem::create_symlink("nowhere", dir / "dangling");
    std::filesystem::create_symlink("kept", dir / "link");
    for (const std::string name : {"kept", "dangling", "link"}) {
        const Status made = make_key_file((dir / name).string());
        EXPECT_FALSE(made.ok()) << name;
        // Each of the three, including both links, fails with the system's "File exists" text.
        EXPECT_NE(made.message().find("File exists"), std::string::npos) << made.message();
    }
    EXPECT_EQ(read_file(dir / "kept"), "the key of the last ten years....");
    EXPECT_FALSE(std::filesystem::exists(dir / "nowhere"));
    // A missing parent folder is a failure too; no folder is made.
    EXPECT_FALSE(make_key_file((dir / "no folder" / "k").string()).ok());
}

TEST(ReadKeyFile, RefusesWhatIsNoPrivateKeySayingWhy)
{
    TempDir dir;
    const std::string key32(32, 'k');
    const struct {
        const char* name;
        std::string bytes;
        mode_t mode;
        const char* why;
    } cases[] = {
        {"empty", "", 0600, "is empty"},
        {"short", std::string(31, 'k'), 0600, "holds 31 bytes; a key has 32 at least"},
        {"group", key32, 0640, "is readable by group or others (mode 0640)"},
        {"others", key32, 0604, "is readable by group or others (mode 0604)"},
        {"long", std::string(4097, 'k'), 0600, "holds more than 4096 bytes"},
    };
    for (const auto& c : cases) {
        write_file(dir / c.name, c.bytes);
        // The mode is set after writing, so each file has exactly its case's bits whatever the
        // umask.
        std::filesystem::permissions(dir / c.name, static_cast<std::filesystem::perms>(c.mode));
        Key key;
        const Status read = read_key_file((dir / c.name).string(), key);
        ASSERT_FALSE(read.ok()) << c.name;
        EXPECT_NE(read.message().find(c.why), std::string::npos) << read.message();
        // A refused read leaves the key empty.
        EXPECT_TRUE(key.bytes.empty());
    }
    std::filesystem::create_directory(dir / "folder");
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);  // opened, it would wait for a writer
    // A missing file reports the system error text, while a folder and a FIFO are named as such.
    for (const auto& [name, why] : {std::pair{"missing", "No such file or directory"},
                                    std::pair{"folder", "is a folder, not a key file"},
                                    std::pair{"fifo", "is not a regular file"}}) {
        Key key;
        const Status read = read_key_file((dir / name).string(), key);
        ASSERT_FALSE(read.ok()) << name;
        EXPECT_NE(read.message().find(why), std::string::npos) << read.message();
    }
}

TEST(ReadKeyFile, RefusesALinkToADevice)
{
    TempDir dir;
    AUD_OWN_DEVICE(device, own_null_device, dir, "null");
    // Reading goes through the link, so the check is on the target's type, a device, and not on
    // the link itself.
    std::filesystem::create_symlink(device, dir / "key");
    Key key;
    const Status read = read_key_file((dir / "key").string(), key);
    ASSERT_FALSE(read.ok());
    EXPECT_NE(read.message().find("is a device, not a key file"), std::string::npos) << read.message();
}

TEST(ReadKeyFile, TakesAPrivateFileWholeThroughALinkToo)
{
    TempDir dir;
    // Thirty-four bytes, with NULs, a high byte and a final line break, come back whole. They are
    // not cut at a NUL and not trimmed, and owner-read-only counts as private.
    const std::string bytes = std::string(32, '\0') + "\xff\n";
    write_file(dir / "key", bytes);
    std::filesystem::permissions(dir / "key", std::filesystem::perms::owner_read);
    std::filesystem::create_symlink("key", dir / "link");
    for (const std::string name : {"key", "link"}) {
        Key key;
        const Status read = read_key_file((dir / name).string(), key);
        ASSERT_TRUE(read.ok()) << read.message();
        EXPECT_EQ(key.bytes, bytes);
    }
}

}  // namespace
}  // namespace aud

#include "record/sealed_snapshot.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

#include "test_kit.h"

namespace aud {
namespace {

using test::TempDir;

struct Opened {
    int fd;
    explicit Opened(const std::filesystem::path& path) : fd(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~Opened() { close(fd); }
};

TEST(SealedSnapshot, HoldsTheRecordsSizeAndTheSealsText)
{
    TempDir dir;
    test::write_file(dir / "record", "twelve bytes");
    const Opened record(dir / "record");
    SealedSnapshot snapshot;
    ASSERT_TRUE(take_sealed_snapshot(record.fd, (dir / "record.seal").string(), snapshot).ok());
    EXPECT_EQ(snapshot.record_size, 12u);
    EXPECT_FALSE(snapshot.seal);
    test::write_file(dir / "record.seal", "line\n");
    ASSERT_TRUE(take_sealed_snapshot(record.fd, (dir / "record.seal").string(), snapshot).ok());
    EXPECT_EQ(snapshot.seal, "line\n");
}

// A seal path that could hold the reader up (a FIFO without a writer, a
// device) or is no file at all is refused at once: the record's lock, which
// every screening needs, is never held while a reader waits.
TEST(SealedSnapshot, ASealThatIsNoRegularFileIsRefusedAtOnceAndTheLockGivenBack)
{
    TempDir dir;
    test::write_file(dir / "record", "x");
    ASSERT_EQ(mkfifo((dir / "fifo.seal").c_str(), 0600), 0);
    std::filesystem::create_directory(dir / "folder.seal");
    const Opened record(dir / "record");
    const struct {
        const char* seal;
        const char* said;
    } cases[] = {{"fifo.seal", "not a regular file"}, {"folder.seal", "Is a directory"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seal);
        SealedSnapshot snapshot;
        const auto started = std::chrono::steady_clock::now();
        const Status taken = take_sealed_snapshot(record.fd, (dir / c.seal).string(), snapshot);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
        EXPECT_EQ(taken.message(), (dir / c.seal).string() + ": " + c.said);
        test::HeldLock writer(dir / "record");
        EXPECT_TRUE(writer.locked());
    }
}

}  // namespace
}  // namespace aud

// The snapshot of a record: the file as it was between two appends.
#include "record/snapshot.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "record/block_reader.h"
#include "test_kit.h"

namespace aud {
namespace {

// The snapshot waits while a block is being appended under the writer's
// lock, and then holds that block whole; blocks appended after it are not
// read.
TEST(SnapshotSource, ReadsTheRecordAsItIsOnceTheAppendUnderWayIsDone)
{
    test::TempDir dir;
    const std::string first = test::golden("typical.record");
    const std::string second = test::golden("all_no.record");
    test::write_file(dir / "etohdsmv.txt", first);
    const int writer = open((dir / "etohdsmv.txt").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(fcntl(writer, F_OFD_SETLK, &lock), 0);
    std::thread append([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ASSERT_EQ(write(writer, second.data(), second.size()), static_cast<ssize_t>(second.size()));
        lock.l_type = F_UNLCK;
        fcntl(writer, F_OFD_SETLK, &lock);
    });
    const int reader_fd = open((dir / "etohdsmv.txt").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader_fd, 0);
    const auto started = std::chrono::steady_clock::now();
    ByteSource snapshot = snapshot_source(reader_fd);
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(250));
    append.join();
    ASSERT_EQ(write(writer, first.data(), first.size()), static_cast<ssize_t>(first.size()));  // after it: not read
    BlockReader reader(std::move(snapshot));
    std::size_t blocks = 0;
    std::uint64_t bytes = 0;
    while (auto item = reader.next()) {
        ++blocks;
        std::visit([&](const auto& i) { bytes += i.size; }, *item);
    }
    EXPECT_EQ(blocks, 4u);
    EXPECT_EQ(bytes, first.size() + second.size());
    close(reader_fd);
    close(writer);
}

}  // namespace
}  // namespace aud

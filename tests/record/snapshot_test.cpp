// The snapshot of a record: the file as it was between two appends.
#include "record/snapshot.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>
#include <utility>
#include <variant>

#include "record/block_reader.h"
#include "kit/files.h"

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
    test::HeldLock writer(dir / "etohdsmv.txt");
    ASSERT_TRUE(writer.locked());
    std::thread append([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_TRUE(writer.append(second));
        writer.release();
    });
    const int reader_fd = open((dir / "etohdsmv.txt").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader_fd, 0);
    const auto started = std::chrono::steady_clock::now();
    ByteSource snapshot = snapshot_source(reader_fd);
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(250));
    append.join();
    test::HeldLock after(dir / "etohdsmv.txt");
    ASSERT_TRUE(after.append(first));  // after it: not read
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
}

// The shared lock lasts only while the size is noted: an append never waits
// for an export or a history that is still reading.
TEST(SnapshotSource, GivesTheLockBackBeforeTheRecordIsRead)
{
    test::TempDir dir;
    test::write_file(dir / "etohdsmv.txt", test::golden("typical.record"));
    const int reader_fd = open((dir / "etohdsmv.txt").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader_fd, 0);
    ByteSource snapshot = snapshot_source(reader_fd);
    char first_byte = 0;
    Status status;
    ASSERT_EQ(snapshot(&first_byte, 1, status), 1u);  // reading, not done
    test::HeldLock append(dir / "etohdsmv.txt");
    EXPECT_TRUE(append.locked()) << "the snapshot still holds its lock";
    close(reader_fd);
}

// A lock held for longer than the patience is waited for no longer: the
// record is read as it stands, with its status ok.
TEST(SnapshotSource, ALockHeldPastThePatienceIsWaitedForNoLonger)
{
    test::TempDir dir;
    const std::string record = test::golden("typical.record");
    test::write_file(dir / "etohdsmv.txt", record);
    test::HeldLock stuck(dir / "etohdsmv.txt");
    ASSERT_TRUE(stuck.locked());
    const int reader_fd = open((dir / "etohdsmv.txt").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader_fd, 0);
    auto read_all = std::async(std::launch::async, [&] {
        BlockReader reader(snapshot_source(reader_fd, std::chrono::milliseconds(200)));
        std::uint64_t bytes = 0;
        while (auto item = reader.next()) {
            std::visit([&](const auto& i) { bytes += i.size; }, *item);
        }
        return std::make_pair(bytes, reader.status().ok());
    });
    const auto started = std::chrono::steady_clock::now();
    const bool done = read_all.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    stuck.release();  // so that a snapshot that waits on ends all the same
    ASSERT_TRUE(done) << "the snapshot waited for the lock past its patience";
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(150));
    const auto [bytes, ok] = read_all.get();
    EXPECT_EQ(bytes, record.size());
    EXPECT_TRUE(ok);
    close(reader_fd);
}

}  // namespace
}  // namespace aud

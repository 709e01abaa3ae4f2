// The record's one lock protocol: shared locks together, an exclusive one
// alone, a wait that ends by the patience given or when the waiter gives
// up, and the lock given back.
#include "record/record_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>

#include "kit/files.h"

namespace aud {
namespace {

using namespace std::chrono_literals;
using test::HeldLock;
using test::TempDir;

// A descriptor of its own on the file, as each run opens the record: the
// locks are per open file, so two of them contend as two programs would.
class OpenRecord {
public:
    explicit OpenRecord(const TempDir& dir) : fd_(open((dir / "etohdsmv.txt").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {}
    ~OpenRecord() { close(fd_); }
    OpenRecord(const OpenRecord&) = delete;
    OpenRecord& operator=(const OpenRecord&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

TEST(RecordLock, SharedLocksGoTogetherAndAnExclusiveOneGoesAlone)
{
    TempDir dir;
    const OpenRecord reader(dir), other_reader(dir), writer(dir);
    EXPECT_EQ(lock_record(reader.fd(), RecordLock::shared, 0ms), LockOutcome::taken);
    EXPECT_EQ(lock_record(other_reader.fd(), RecordLock::shared, 0ms), LockOutcome::taken);
    EXPECT_EQ(lock_record(writer.fd(), RecordLock::exclusive, 0ms), LockOutcome::timed_out);
    unlock_record(reader.fd());
    EXPECT_EQ(lock_record(writer.fd(), RecordLock::exclusive, 0ms), LockOutcome::timed_out);
    unlock_record(other_reader.fd());
    EXPECT_EQ(lock_record(writer.fd(), RecordLock::exclusive, 0ms), LockOutcome::taken);
    EXPECT_EQ(lock_record(reader.fd(), RecordLock::shared, 0ms), LockOutcome::timed_out);
}

TEST(RecordLock, AWaitEndsWhenThePatienceIsSpentOrTheWaiterGivesUp)
{
    TempDir dir;
    HeldLock held(dir / "etohdsmv.txt");
    ASSERT_TRUE(held.locked());
    const OpenRecord waiter(dir);
    for (const RecordLock kind : {RecordLock::shared, RecordLock::exclusive}) {
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(lock_record(waiter.fd(), kind, 200ms), LockOutcome::timed_out);
        EXPECT_GE(std::chrono::steady_clock::now() - started, 200ms);

        int asked = 0;
        EXPECT_EQ(lock_record(waiter.fd(), kind, 30s, [&asked] { return ++asked == 3; }), LockOutcome::given_up);
        EXPECT_EQ(asked, 3);
    }
    // Given back by the program that held it: taken at the next attempt.
    int asked = 0;
    EXPECT_EQ(lock_record(waiter.fd(), RecordLock::exclusive, 30s,
                          [&] {
                              held.release();
                              return ++asked > 1;
                          }),
              LockOutcome::taken);
    EXPECT_EQ(asked, 1);
}

TEST(RecordLock, ADescriptorThatIsNotOpenFails)
{
    TempDir dir;
    int fd = -1;
    {
        const OpenRecord closed(dir);
        fd = dup(closed.fd());
    }
    ASSERT_EQ(close(fd), 0);
    EXPECT_EQ(lock_record(fd, RecordLock::shared, 1s), LockOutcome::failed);
}

}  // namespace
}  // namespace aud

/*
 * Takes a shared or exclusive lock on a whole record file by retrying a non-blocking
 * open-file-description lock every record_lock_poll until it succeeds, the patience runs out, or
 * the caller gives up; unlock_record gives it back early.
 */
#include "record/record_lock.h"

#include <fcntl.h>

#include <cerrno>
#include <thread>

namespace aud {
namespace {

bool locking_unsupported(int error)
{
    return error == ENOLCK || error == EOPNOTSUPP || error == EINVAL;
}

}  // namespace

LockOutcome lock_record(int fd, RecordLock kind, std::chrono::milliseconds patience,
                        const GiveUpWaiting& give_up_waiting)
{
    using Clock = std::chrono::steady_clock;
    const auto give_up = Clock::now() + patience;
    // Zeroed, so a start and length of 0 cover the whole file, however long it grows.
    struct flock lock {};
    lock.l_type = kind == RecordLock::exclusive ? F_WRLCK : F_RDLCK;
    lock.l_whence = SEEK_SET;
    while (fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        if (locking_unsupported(errno)) {
            return LockOutcome::unsupported;
        }
        if (errno != EAGAIN && errno != EACCES) {
            return LockOutcome::failed;
        }
        // Checked before give_up_waiting, so a zero patience times out at the first conflict
        // without asking.
        if (Clock::now() >= give_up) {
            return LockOutcome::timed_out;
        }
        if (give_up_waiting()) {
            return LockOutcome::given_up;
        }
        std::this_thread::sleep_for(record_lock_poll);
    }
    return LockOutcome::taken;
}

void unlock_record(int fd)
{
    struct flock lock {};
    lock.l_type = F_UNLCK;
    lock.l_whence = SEEK_SET;
    fcntl(fd, F_OFD_SETLK, &lock);
}

}  // namespace aud

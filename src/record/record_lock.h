#pragma once

#include <chrono>
#include <functional>

namespace aud {

// The record file's one lock protocol. An append holds an exclusive lock on
// the whole file while it writes and syncs a block; a reader holds a shared
// one for the moment it notes the file's size, so it sees the file between
// appends. Both are open-file-description locks (`fcntl`), which network
// file systems honour too, and both sides wait for the other alike: an
// attempt every `record_lock_poll`, for at most the patience given.

// How long a run waits for a lock another program holds.
inline constexpr std::chrono::milliseconds record_lock_patience{30'000};
inline constexpr std::chrono::milliseconds record_lock_poll{10};

enum class RecordLock { shared, exclusive };

enum class LockOutcome {
    taken,
    unsupported,  // the file system cannot lock: go on without the lock
    timed_out,    // another program held it for all of the patience
    given_up,     // `give_up_waiting` said so
    failed,       // the system's reason is in errno
};

// Asked between attempts while another program holds the lock: true gives
// up the wait.
using GiveUpWaiting = std::function<bool()>;

// Takes the lock on the whole of `fd`'s file; closing `fd` gives it back.
LockOutcome lock_record(int fd, RecordLock kind, std::chrono::milliseconds patience,
                        const GiveUpWaiting& give_up_waiting = [] { return false; });

// Gives the lock back while `fd` stays open.
void unlock_record(int fd);

}  // namespace aud

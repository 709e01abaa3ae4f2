#pragma once

#include <chrono>
#include <cstddef>
#include <functional>

#include "record/record_lock.h"
#include "util/status.h"

namespace aud {

// Fills `buffer` with up to `capacity` bytes and returns how many; 0 at the
// end of the record. A failure returns 0 and says why in `status`.
using ByteSource = std::function<std::size_t(char* buffer, std::size_t capacity, Status& status)>;

// The bytes of an open file descriptor, read as they come.
ByteSource descriptor_source(int fd);

// The bytes of an open record file as they were at one moment. A regular
// file is read up to the size it had under a brief shared lock, which waits
// for a block being appended (the writer holds its exclusive lock while it
// writes and syncs the block), but no longer than `patience`, the time the
// writer itself waits for the lock: so a block is in the snapshot whole or
// not at all, and blocks appended later are not read. Where the file system
// cannot lock, or the lock stays taken, the size is taken without it.
// Anything else (standard input, a FIFO) is read to its end.
ByteSource snapshot_source(int fd, std::chrono::milliseconds patience = record_lock_patience);

}  // namespace aud

/*
 * Supplies ByteSources over an open descriptor. One reads until read reports the end. The other,
 * for a regular file, stops at the size noted once under a brief shared lock, so bytes appended
 * after that moment are not returned.
 */
#include "record/snapshot.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>

#include "util/io.h"

namespace aud {
namespace {

// The size of a regular file once no block is being appended to it.
std::uint64_t size_between_appends(int fd, std::chrono::milliseconds patience)
{
    const bool locked = lock_record(fd, RecordLock::shared, patience) == LockOutcome::taken;
    struct stat status {};
    const std::uint64_t size =
        fstat(fd, &status) == 0 ? static_cast<std::uint64_t>(status.st_size) : std::numeric_limits<std::uint64_t>::max();
    if (locked) {
        unlock_record(fd);
    }
    return size;
}

}  // namespace

ByteSource descriptor_source(int fd)
{
    // Captures `fd` by value without owning it. `status` is written only on a failure, which
    // returns 0 like the end.
    return [fd](char* buffer, std::size_t capacity, Status& status) -> std::size_t {
        const ssize_t got = safe_read(fd, buffer, capacity);
        if (got < 0) {
            status = Status::from_errno(errno);
            return 0;
        }
        return static_cast<std::size_t>(got);
    };
}

ByteSource snapshot_source(int fd, std::chrono::milliseconds patience)
{
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        return descriptor_source(fd);
    }
    ByteSource read = descriptor_source(fd);
    // `left` is noted once, when snapshot_source is called, not on the first read, and counts down
    // with each read.
    return [read = std::move(read), left = size_between_appends(fd, patience)](
               char* buffer, std::size_t capacity, Status& status) mutable -> std::size_t {
        if (left == 0) {
            return 0;
        }
        // Capping the request at `left` stops reads at the noted size; a file cut shorter ends
        // early with a read of 0.
        const std::size_t got = read(buffer, static_cast<std::size_t>(std::min<std::uint64_t>(capacity, left)), status);
        left -= got;
        return got;
    };
}

}  // namespace aud

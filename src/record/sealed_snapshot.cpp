/*
 * Takes a record's size and its seal's text as of one moment. Under the record's shared lock, when
 * taken within `patience`, it notes the record's size, opens the seal and notes the seal's size.
 * It then releases the lock and reads the seal's bytes up to that size. A missing seal returns
 * success and leaves `snapshot.seal` unset.
 */
#include "record/sealed_snapshot.h"

#include <sys/stat.h>

#include <cerrno>

#include "util/io.h"

namespace aud {
namespace {

// Under the lock: the record's size, and the seal opened and its size.
Status note_sizes(int record_fd, const std::string& seal_path, std::uint64_t& record_size, int& seal_fd,
                  std::uint64_t& seal_size)
{
    struct stat status {};
    if (fstat(record_fd, &status) != 0) {
        return Status::from_errno(errno);
    }
    record_size = static_cast<std::uint64_t>(status.st_size);
    // Cleared so that a refusal that sets no errno, such as a seal that is no regular file, is not
    // taken for a missing seal because of a stale ENOENT.
    errno = 0;
    if (Status opened = open_regular_for_reading(seal_path, seal_fd); !opened.ok()) {
        return errno == ENOENT ? Status() : opened.within(seal_path);  // no seal: none
    }
    if (fstat(seal_fd, &status) != 0) {
        return Status::from_errno(errno).within(seal_path);
    }
    seal_size = static_cast<std::uint64_t>(status.st_size);
    return {};
}

}  // namespace

Status take_sealed_snapshot(int record_fd, const std::string& seal_path, SealedSnapshot& snapshot,
                            std::chrono::milliseconds patience)
{
    // When the lock is not taken within `patience`, the sizes are noted without it.
    const bool locked = lock_record(record_fd, RecordLock::shared, patience) == LockOutcome::taken;
    int fd = -1;
    std::uint64_t seal_size = 0;
    const Status noted = note_sizes(record_fd, seal_path, snapshot.record_size, fd, seal_size);
    if (locked) {
        unlock_record(record_fd);
    }
    // Owns the seal's descriptor from here, so it is closed on every return below.
    const Descriptor seal(fd);
    if (!noted.ok() || !seal) {
        return noted;
    }
    std::string text(static_cast<std::size_t>(seal_size), '\0');
    const std::size_t got = full_pread(seal.fd, text.data(), text.size(), 0);
    // full_pread sets errno to 0 at end of file, so a short read with errno 0 means the seal
    // shrank, not a failure.
    if (got < text.size() && errno != 0) {
        return Status::from_errno(errno).within(seal_path);
    }
    text.resize(got);  // cut shorter since: read as it now stands
    snapshot.seal = std::move(text);
    return {};
}

}  // namespace aud

#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "util/status.h"

namespace aud {

// The only places that retry a read or write cut short by a signal.

// read(2), retried while it fails with EINTR. Returns what read returns:
// the count (0 at the end), or -1 with errno set.
ssize_t safe_read(int fd, void* buffer, std::size_t count);

// An open file descriptor (or -1), closed on every way out of its scope:
// with it go the locks taken through it.
struct Descriptor {
    int fd = -1;
    explicit Descriptor(int fd) : fd(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor();
    explicit operator bool() const { return fd >= 0; }
};

// Writes all `count` bytes, continuing after partial writes and EINTR.
// Returns the number of bytes written: `count`, or fewer with errno set
// (EIO where the system reported no error but wrote nothing).
std::size_t full_write(int fd, const void* data, std::size_t count);

// Has the folder that holds `path` on disk, as a new file's name needs. File
// systems that cannot sync a folder (EINVAL, EROFS) count as done.
Status sync_folder_of(const std::string& path);

// After an append to `fd` that failed part way: cuts the file back to
// `size_before`, but only when what lies beyond it is exactly the `written`
// bytes of this append, since a writer that ignores the lock may have added
// bytes of its own meanwhile. False when bytes of the append may remain.
bool cut_back(int fd, off_t size_before, std::size_t written);

// Appends `bytes` to `fd`, opened for appending and holding `size_before`
// bytes, whole or not at all: written, synced, and for a file just
// `created` at `path` its folder synced too. A failure takes back what was
// written where it can, and says "; a partial `what` may remain" where it
// cannot.
Status append_durably(int fd, off_t size_before, std::string_view bytes, bool created, const std::string& path,
                      std::string_view what);

// `file` opened for reading (close-on-exec) into `fd`; a folder is refused.
Status open_for_reading(const std::string& file, int& fd);

// Whether `path` names the file open on `fd`: an output there would take the
// place of what is being read.
bool names_open_file(const std::string& path, int fd);

}  // namespace aud

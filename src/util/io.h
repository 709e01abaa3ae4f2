#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "util/status.h"

namespace aud {

// The program's one layer over the system's file calls. `safe_read`,
// `full_write` and `full_pread` are the only places that retry a call cut
// short by a signal (EINTR); the console's wait for a key, which must also
// watch the clock, is the one exception.

// read(2), retried while it fails with EINTR. Returns what read returns:
// the count (0 at the end), or -1 with errno set.
ssize_t safe_read(int fd, void* buffer, std::size_t count);

// Reads `count` bytes of `fd` from `offset` into `buffer`, continuing after
// short reads and EINTR, whatever the file's reading position. Returns the
// number read: `count`, or fewer at the end of the file (errno 0) or on a
// failure (errno set).
std::size_t full_pread(int fd, void* buffer, std::size_t count, std::uint64_t offset);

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
// systems that cannot sync a folder (EINVAL, EROFS), and a folder this user
// may write in but not open (EACCES), count as done.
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

// `file` opened for reading into `fd` without ever waiting (a FIFO without a
// writer, a device), and refused at once unless it is a regular file: a
// folder with "Is a directory", anything else with "not a regular file".
Status open_regular_for_reading(const std::string& file, int& fd);

// `path` opened for appending (`flags` O_WRONLY or O_RDWR) into `fd`
// without ever waiting: created private (0600) when absent, and then
// `created` is true (through a symbolic link to no file, the file it names;
// with O_EXCL in `flags`, never through a link); anything but a regular file
// (a FIFO, a device, a folder, a link to one) is refused with "not a regular
// file", or with the system's reason where it gave one ("Is a directory").
Status open_for_append(const std::string& path, int flags, int& fd, bool& created);

// Whether the files open on `a` and `b` are one file (device and inode).
bool same_file(int a, int b);

// Whether `path` names the file open on `fd`: an output there would take the
// place of what is being read.
bool names_open_file(const std::string& path, int fd);

}  // namespace aud

#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

#include "util/status.h"

namespace aud {

// The only places that retry a read or write cut short by a signal.

// read(2), retried while it fails with EINTR. Returns what read returns:
// the count (0 at the end), or -1 with errno set.
ssize_t safe_read(int fd, void* buffer, std::size_t count);

// Writes all `count` bytes, continuing after partial writes and EINTR.
// Returns the number of bytes written: `count`, or fewer with errno set
// (EIO where the system reported no error but wrote nothing).
std::size_t full_write(int fd, const void* data, std::size_t count);

// `file` opened for reading (close-on-exec) into `fd`; a folder is refused.
Status open_for_reading(const std::string& file, int& fd);

// Whether `path` names the file open on `fd`: an output there would take the
// place of what is being read.
bool names_open_file(const std::string& path, int fd);

}  // namespace aud

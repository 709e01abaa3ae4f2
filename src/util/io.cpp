#include "util/io.h"

#include <unistd.h>

#include <cerrno>

namespace aud {

ssize_t safe_read(int fd, void* buffer, std::size_t count)
{
    for (;;) {
        const ssize_t got = read(fd, buffer, count);
        if (got >= 0 || errno != EINTR) {
            return got;
        }
    }
}

std::size_t full_write(int fd, const void* data, std::size_t count)
{
    const char* bytes = static_cast<const char*>(data);
    std::size_t written = 0;
    while (written < count) {
        const ssize_t n = write(fd, bytes + written, count - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (n == 0) {
                errno = EIO;
            }
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    return written;
}

}  // namespace aud

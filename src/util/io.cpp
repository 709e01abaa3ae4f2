#include "util/io.h"

#include <fcntl.h>
#include <sys/stat.h>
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

Status open_for_reading(const std::string& file, int& fd)
{
    fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return Status::from_errno(errno);
    }
    struct stat status {};
    if (fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
        close(fd);
        fd = -1;
        return Status::from_errno(EISDIR);
    }
    return {};
}

bool names_open_file(const std::string& path, int fd)
{
    struct stat open_file {};
    struct stat named {};
    return fstat(fd, &open_file) == 0 && stat(path.c_str(), &named) == 0 && open_file.st_dev == named.st_dev &&
           open_file.st_ino == named.st_ino;
}

}  // namespace aud

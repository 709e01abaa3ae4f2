/*
 * Wraps the system's file calls. Reads and writes go on after EINTR and short counts. Appends are
 * synced and cut back on failure. Opens refuse anything a caller may not read or append to, and
 * files are compared by device and inode. append_durably runs full_write, fdatasync,
 * sync_folder_of and cut_back in that order, stopping at the first failure.
 */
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
        // Only EINTR is retried; a count, including 0 at the end, or any other failure is returned
        // as is.
        if (got >= 0 || errno != EINTR) {
            return got;
        }
    }
}

std::size_t full_pread(int fd, void* buffer, std::size_t count, std::uint64_t offset)
{
    char* bytes = static_cast<char*>(buffer);
    std::size_t have = 0;
    while (have < count) {
        // Reading at `offset + have` leaves the descriptor's position untouched and resumes after
        // the bytes already read.
        const ssize_t got = pread(fd, bytes + have, count - have, static_cast<off_t>(offset + have));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            if (got == 0) {
                // errno 0 at the end lets callers tell a short file from a failure, as
                // take_sealed_snapshot does.
                errno = 0;
            }
            break;
        }
        have += static_cast<std::size_t>(got);
    }
    return have;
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
                // A write that returns 0 without an error would loop forever; EIO gives the caller
                // an errno to report.
                errno = EIO;
            }
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    return written;
}

Status sync_folder_of(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    // "a" gives ".", "/a" gives "/", "d/a" gives "d".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        return errno == EACCES ? Status() : Status::from_errno(errno);
    }
    // errno is saved before close, which could overwrite it.
    const int synced = fsync(dir) == 0 ? 0 : errno;
    close(dir);
    if (synced != 0 && synced != EINVAL && synced != EROFS) {
        return Status::from_errno(synced);
    }
    return {};
}

bool cut_back(int fd, off_t size_before, std::size_t written)
{
    struct stat status {};
    if (fstat(fd, &status) != 0) {
        return false;
    }
    // Nothing of this append reached the file, so there is nothing to cut.
    if (status.st_size == size_before) {
        return true;
    }
    // With `size_before` 100 and `written` 30, the file is cut only at exactly 130 bytes. Any
    // other size means other bytes are there, and the file is left alone.
    if (status.st_size != size_before + static_cast<off_t>(written) || ftruncate(fd, size_before) != 0) {
        return false;
    }
    fdatasync(fd);
    return true;
}

Descriptor::~Descriptor()
{
    if (fd >= 0) {
        close(fd);
    }
}

Status append_durably(int fd, off_t size_before, std::string_view bytes, bool created, const std::string& path,
                      std::string_view what)
{
    // One write in the normal case; a partial write is continued.
    const std::size_t written = full_write(fd, bytes.data(), bytes.size());
    // full_write leaves errno set on a short count.
    Status result = written == bytes.size() ? Status() : Status::from_errno(errno);
    if (result.ok() && fdatasync(fd) != 0) {
        result = Status::from_errno(errno);
    }
    // A new file's name lasts a crash only once its folder is synced.
    if (result.ok() && created) {
        result = sync_folder_of(path);
    }
    // Any failure, including a failed sync after a whole write, tries to take the written bytes
    // back.
    if (!result.ok() && !cut_back(fd, size_before, written)) {
        result = result.adding("; a partial " + std::string(what) + " may remain");
    }
    return result;
}

Status open_for_reading(const std::string& file, int& fd)
{
    fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return Status::from_errno(errno);
    }
    struct stat status {};
    // A failed fstat does not refuse the file; only a folder is closed here.
    if (fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
        close(fd);
        fd = -1;
        return Status::from_errno(EISDIR);
    }
    return {};
}

Status open_regular_for_reading(const std::string& file, int& fd)
{
    // O_NONBLOCK makes opening a FIFO without a writer return at once. O_NOCTTY keeps a terminal
    // from becoming the controlling one.
    fd = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return Status::from_errno(errno);
    }
    struct stat status {};
    Status result;
    if (fstat(fd, &status) != 0) {
        result = Status::from_errno(errno);
    } else if (S_ISDIR(status.st_mode)) {
        result = Status::from_errno(EISDIR);
    } else if (!S_ISREG(status.st_mode)) {
        result = Status::error("not a regular file");
    }
    if (!result.ok()) {
        close(fd);
        fd = -1;
    }
    return result;
}

Status open_for_append(const std::string& path, int flags, int& fd, bool& created)
{
    // O_NONBLOCK: a FIFO without a reader fails with ENXIO instead of
    // hanging the run; an existing file keeps its mode, so a file shared
    // through a group stays shared.
    const int create = flags & O_EXCL;
    // O_EXCL is kept off the first open, which only opens an existing file. It returns only
    // together with O_CREAT below.
    flags = (flags & ~O_EXCL) | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    created = false;
    fd = open(path.c_str(), flags);
    // `created` is true only when the first open found no file and the second made one.
    if (fd < 0 && errno == ENOENT) {
        fd = open(path.c_str(), flags | O_CREAT | create, 0600);
        created = fd >= 0;
    }
    if (fd < 0) {
        // Under O_NONBLOCK, opening a FIFO without a reader fails with ENXIO.
        return errno == ENXIO ? Status::error("not a regular file") : Status::from_errno(errno);
    }
    struct stat status {};
    Status result;
    if (fstat(fd, &status) != 0) {
        result = Status::from_errno(errno);
    } else if (!S_ISREG(status.st_mode)) {
        result = Status::error("not a regular file");
    }
    if (!result.ok()) {
        close(fd);
        fd = -1;
        // Reset with the descriptor, so a refused file never reports `created`.
        created = false;
    }
    return result;
}

bool same_file(int a, int b)
{
    struct stat first {};
    struct stat second {};
    // Any fstat failure gives false.
    return fstat(a, &first) == 0 && fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

bool names_open_file(const std::string& path, int fd)
{
    struct stat open_file {};
    struct stat named {};
    // stat follows links, so a symbolic link to the open file counts as naming it.
    return fstat(fd, &open_file) == 0 && stat(path.c_str(), &named) == 0 && open_file.st_dev == named.st_dev &&
           open_file.st_ino == named.st_ino;
}

}  // namespace aud

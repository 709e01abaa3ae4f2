#include "util/replacement_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace aud {
namespace {

std::string folder_of(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

ReplacementFile::~ReplacementFile()
{
    discard();
}

Status ReplacementFile::open(const std::string& target)
{
    discard();
    target_ = target;
    struct stat existing {};
    if (stat(target.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
        return Status::error(S_ISDIR(existing.st_mode) ? Status::from_errno(EISDIR).message() : "not a regular file");
    }
    // The temporary name begins with a dot so that it does not show among
    // the exports while it is being written.
    const std::string folder = folder_of(target);
    const std::size_t slash = target.rfind('/');
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string pattern = folder + "/." + name + ".XXXXXX";
    fd_ = mkostemp(pattern.data(), O_CLOEXEC);  // mode 0600
    if (fd_ < 0) {
        return Status::from_errno(errno);
    }
    temporary_ = pattern;
    return {};
}

Status ReplacementFile::commit()
{
    if (fd_ < 0) {
        return Status::from_errno(EBADF);
    }
    // A new file is 0600 less what the umask removes; an existing one keeps
    // its mode, given to the replacement before it takes the name.
    mode_t mode = 0600;
    struct stat existing {};
    if (stat(target_.c_str(), &existing) == 0) {
        mode = existing.st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode &= ~mask;
    }
    Status status;
    if (fchmod(fd_, mode) != 0 || fsync(fd_) != 0) {
        status = Status::from_errno(errno);
    }
    if (close(fd_) != 0 && status.ok()) {
        status = Status::from_errno(errno);
    }
    fd_ = -1;
    if (status.ok() && rename(temporary_.c_str(), target_.c_str()) != 0) {
        status = Status::from_errno(errno);
    }
    if (!status.ok()) {
        discard();
        return status;
    }
    temporary_.clear();
    // The new name is only safe once the folder is on disk too; file
    // systems that cannot sync a folder say so with EINVAL.
    const int folder = ::open(folder_of(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        if (fsync(folder) != 0 && errno != EINVAL && errno != EROFS) {
            status = Status::from_errno(errno);
        }
        close(folder);
    }
    return status;
}

void ReplacementFile::discard()
{
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    if (!temporary_.empty()) {
        unlink(temporary_.c_str());
        temporary_.clear();
    }
}

}  // namespace aud

#include "util/replacement_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string_view>

#include "util/io.h"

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

std::string name_in_folder(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file `name` stands for: the name itself, or the file its symbolic
// links lead to, which may not be there yet.
Status followed_links(const std::string& name, std::string& target)
{
    std::string path = name;
    for (int links = 0; links < 40; ++links) {
        struct stat status {};
        if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            target = path;
            return {};
        }
        std::string link(PATH_MAX, '\0');
        const ssize_t size = readlink(path.c_str(), link.data(), link.size());
        if (size < 0) {
            return Status::from_errno(errno);
        }
        link.resize(static_cast<std::size_t>(size));
        path = link.front() == '/' ? link : folder_of(path) + "/" + link;
    }
    return Status::from_errno(ELOOP);
}

// The temporary name beside `name`: ".NAME.XXXXXX", with NAME cut short
// where the whole would be longer than the folder's file system allows.
std::string temporary_pattern(const std::string& folder, const std::string& name)
{
    const long limit = pathconf(folder.c_str(), _PC_NAME_MAX);
    const std::size_t longest = limit > 8 ? static_cast<std::size_t>(limit) : 255;
    const std::size_t kept = std::min(name.size(), longest - std::string_view("..XXXXXX").size());
    return folder + "/." + name.substr(0, kept) + ".XXXXXX";
}

}  // namespace

ReplacementFile::~ReplacementFile()
{
    discard();
}

Status ReplacementFile::open(const std::string& name)
{
    discard();
    // Through a symbolic link, the file it names is replaced, in its own
    // folder; the link stays.
    if (Status followed = followed_links(name, target_); !followed.ok()) {
        return followed;
    }
    struct stat existing {};
    const bool exists = stat(target_.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) {
        return Status::error(S_ISDIR(existing.st_mode) ? Status::from_errno(EISDIR).message() : "not a regular file");
    }
    // The temporary name begins with a dot so that it does not show among
    // the exports while it is being written.
    std::string pattern = temporary_pattern(folder_of(target_), name_in_folder(target_));
    fd_ = mkostemp(pattern.data(), O_CLOEXEC);  // mode 0600
    if (fd_ < 0) {
        return Status::from_errno(errno);
    }
    temporary_ = pattern;
    // An existing file keeps its owner and group, so that those meant to
    // read it still can and no one else may; where they cannot be given,
    // the file is left as it is.
    struct stat made {};
    if (exists && fstat(fd_, &made) == 0 && (made.st_uid != existing.st_uid || made.st_gid != existing.st_gid) &&
        fchown(fd_, existing.st_uid, existing.st_gid) != 0) {
        const Status refused = Status::from_errno(errno).within("cannot keep the owner and group of the file it replaces");
        discard();
        return refused;
    }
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
    // The new name is only safe once the folder is on disk too.
    return sync_folder_of(target_);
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

#include "export/key_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "util/io.h"

namespace aud {
namespace {

std::string mode_text(mode_t mode)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// Why a file of this kind is no key, or none when it is a regular file.
const char* not_a_key_kind(mode_t mode)
{
    if (S_ISREG(mode)) {
        return nullptr;
    }
    if (S_ISDIR(mode)) {
        return "is a folder, not a key file";
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return "is a device, not a key file";
    }
    return "is not a regular file";
}

}  // namespace

Status make_key_file(const std::string& path)
{
    std::array<std::uint8_t, key_file_size> bytes{};
    // Up to 256 bytes come whole once the random source is ready, and the
    // program catches no signal that could cut the wait for it short.
    if (getrandom(bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
        return Status::from_errno(errno).within("cannot read the system's random source");
    }
    const Descriptor file(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file) {
        return Status::from_errno(errno).within("cannot make key file " + path);
    }
    // 0600 whatever the umask leaves.
    Status made = fchmod(file.fd, 0600) == 0 ? Status() : Status::from_errno(errno);
    if (made.ok() && full_write(file.fd, bytes.data(), bytes.size()) != bytes.size()) {
        made = Status::from_errno(errno);
    }
    if (made.ok() && fsync(file.fd) != 0) {
        made = Status::from_errno(errno);
    }
    if (made.ok()) {
        made = sync_folder_of(path);
    }
    if (!made.ok()) {
        unlink(path.c_str());
        return made.within("cannot make key file " + path);
    }
    return {};
}

Status read_key_file(const std::string& path, Key& key)
{
    const auto refused = [&](const std::string& why) { return Status::error("key file " + path + " " + why); };
    // Looked at before it is opened, so that a device is never opened, and
    // again once open, so that what is read is what was looked at.
    struct stat named {};
    if (stat(path.c_str(), &named) != 0) {
        return Status::from_errno(errno).within("cannot read key file " + path);
    }
    if (const char* kind = not_a_key_kind(named.st_mode)) {
        return refused(kind);
    }
    const Descriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!file) {
        return Status::from_errno(errno).within("cannot read key file " + path);
    }
    struct stat opened {};
    if (fstat(file.fd, &opened) != 0) {
        return Status::from_errno(errno).within("cannot read key file " + path);
    }
    if (const char* kind = not_a_key_kind(opened.st_mode)) {
        return refused(kind);
    }
    if ((opened.st_mode & (S_IRGRP | S_IROTH)) != 0) {
        return refused("is readable by group or others (mode " + mode_text(opened.st_mode) +
                       "): keep it private with chmod 600");
    }
    std::string bytes(key_file_limit + 1, '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = safe_read(file.fd, bytes.data() + got, bytes.size() - got);
        if (n < 0) {
            return Status::from_errno(errno).within("cannot read key file " + path);
        }
        if (n == 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    if (bytes.empty()) {
        return refused("is empty");
    }
    if (bytes.size() < key_file_size) {
        return refused("holds " + std::to_string(bytes.size()) + " bytes; a key has " +
                       std::to_string(key_file_size) + " at least");
    }
    if (bytes.size() > key_file_limit) {
        return refused("holds more than " + std::to_string(key_file_limit) + " bytes: it is no key file");
    }
    key.bytes = std::move(bytes);
    return {};
}

}  // namespace aud

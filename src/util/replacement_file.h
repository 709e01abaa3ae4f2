#pragma once

#include <string>

#include "util/status.h"

namespace aud {

// A file written whole or not at all: the bytes go to a temporary file in
// the target's folder, which `commit` syncs and renames over the target. A
// new target is private (0600, the umask may remove more); an existing one
// keeps its owner, group and mode. A symbolic link is followed: the file it
// names is replaced, in its own folder. Until `commit` succeeds the target is untouched, and a
// replacement that is not committed is removed. Only a regular file (or a
// name not yet taken) can be replaced: a device, a pipe or a folder cannot
// be written whole or not at all, and must never lose its place to a file.
class ReplacementFile {
public:
    ReplacementFile() = default;
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;
    ~ReplacementFile();

    // Creates the temporary file beside the file `name` stands for; refuses
    // a target that is there and is not a regular file, or whose owner and
    // group the replacement cannot be given.
    Status open(const std::string& name);

    // The temporary file's descriptor, to write to.
    int fd() const { return fd_; }

    // The temporary file's name until it is committed or removed, empty
    // otherwise: for a program that must remove it when a signal ends it.
    const std::string& temporary_path() const { return temporary_; }

    // Syncs the temporary file, gives it the target's mode, renames it over
    // the target and syncs the folder.
    Status commit();

    // Removes the temporary file; the target stays as it was.
    void discard();

private:
    std::string target_;
    std::string temporary_;
    int fd_ = -1;
};

}  // namespace aud

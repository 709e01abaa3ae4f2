#pragma once

#include <string>

#include "util/status.h"

namespace aud {

// A file written whole or not at all: the bytes go to a temporary file in
// the target's folder, which `commit` syncs and renames over the target. A
// new target is private (0600, the umask may remove more); an existing one
// keeps its mode. Until `commit` succeeds the target is untouched, and a
// replacement that is not committed is removed.
class ReplacementFile {
public:
    ReplacementFile() = default;
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;
    ~ReplacementFile();

    // Creates the temporary file beside `target`.
    Status open(const std::string& target);

    // The temporary file's descriptor, to write to.
    int fd() const { return fd_; }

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

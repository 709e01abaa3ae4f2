#pragma once

#include <string>

#include "util/replacement_file.h"
#include "util/status.h"

namespace aud {

// Where the export goes: standard output, or a file written whole or not at
// all. A failure comes back saying what could not be written
// ("cannot write screenings.csv: No space left on device").
class Output {
public:
    Output() = default;  // standard output
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
    ~Output();

    // The export goes to `path` instead, through a replacement file beside
    // it; the path stays as it was until `finish`. Should SIGHUP, SIGINT or
    // SIGTERM end the program first (unless ignored from the start), the
    // replacement is removed on the way out.
    Status open_file(const std::string& path);

    // Writes all of `bytes`, then clears them.
    Status write(std::string& bytes);

    // Puts a file in place, synced; nothing to do for standard output.
    Status finish();

    // Leaves a file as it was before the export; nothing to do for standard
    // output, which has what was written.
    void abandon();

private:
    Status failure(const Status& status) const;

    std::string path_;  // empty: standard output
    ReplacementFile file_;
};

}  // namespace aud

#pragma once

namespace aud {

// The exit statuses of the programs that read records.
enum ReadingExit : int {
    exit_all_sound = 0,      // every byte of the record in a complete report without problems
    exit_not_all_sound = 1,  // something skipped, incomplete, uncertain or unsound (said on standard error)
    exit_failed = 2,         // a usage error, a record that cannot be read, output that cannot be written
};

}  // namespace aud

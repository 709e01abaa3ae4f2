#pragma once

#include <string>

#include "record/record_file.h"
#include "record/snapshot.h"
#include "util/status.h"

namespace aud {

// What the programs that read records have in common: which record they
// read, how they name it, what they may not write over, and their exit
// statuses.

enum ReadingExit : int {
    exit_all_sound = 0,      // every byte of the record in a complete report without problems
    exit_not_all_sound = 1,  // something skipped, incomplete, uncertain or unsound (said on standard error)
    exit_failed = 2,         // a usage error, a record that cannot be read, output that cannot be written
};

// The FILE named after the options into `file`, if one is; more than one is
// a usage error.
Status record_operand(int argc, char** argv, std::string& file);

// The record a program reads: FILE, standard input for "-", or the record
// file in the current folder when none is named.
class RecordInput {
public:
    RecordInput() = default;
    RecordInput(const RecordInput&) = delete;
    RecordInput& operator=(const RecordInput&) = delete;
    ~RecordInput();

    // Opens `file` for reading; a failure says why, with the name in front.
    Status open(const std::string& file = record_file_name);

    // As the program's lines name it: "standard input", or the file's name.
    const std::string& name() const { return name_; }

    // The record as it was at one moment.
    ByteSource snapshot() const { return snapshot_source(fd_); }

    // A failure when an output named `output` would take the record's place.
    Status check_output(const std::string& output) const;

private:
    std::string name_;
    int fd_ = -1;
    bool opened_ = false;  // closed at the end: not standard input
};

}  // namespace aud

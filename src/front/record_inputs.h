#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

#include "record/record_file.h"
#include "record/snapshot.h"
#include "util/status.h"

namespace aud {

// The records a program reads: how they are opened, how they are named,
// and what output may not take their place.

// One record a program reads: FILE, standard input for "-", or the record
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

    // Whether both are open on the same file.
    bool same_file(const RecordInput& other) const;

private:
    std::string name_;
    int fd_ = -1;
    bool opened_ = false;  // closed at the end: not standard input
};

// The records a program reads as one, in the order given: all of them are
// opened before any is read, so that one that cannot be read ends the run
// before anything is written. Each is read on its own (a report's blocks
// are paired within its file).
class RecordInputs {
public:
    // Opens every file; a failure names the file. A file named twice (under
    // any name) is refused: its screenings would count twice.
    Status open(const std::vector<std::string>& files);

    std::size_t size() const { return inputs_.size(); }
    const RecordInput& operator[](std::size_t i) const { return inputs_[i]; }

    // Two or more records: what is read from them says which one it came from.
    bool several() const { return inputs_.size() > 1; }

    // The records' names, in order.
    std::vector<std::string> names() const;

    // A failure when an output named `output` would take a record's place.
    Status check_output(const std::string& output) const;

private:
    std::deque<RecordInput> inputs_;
};

}  // namespace aud

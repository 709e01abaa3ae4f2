/*
 * Opens each record named, standard input for "-", and keeps the descriptors so that later checks
 * compare open files rather than names. RecordInputs opens the records in the order given and,
 * after each open, compares the new record with every earlier one, stopping at the first failure.
 * Outputs are checked against each open record in turn.
 */
#include "front/record_inputs.h"

#include <sys/stat.h>
#include <unistd.h>

#include "util/io.h"

namespace aud {

RecordInput::~RecordInput()
{
    // Only a descriptor this object opened is closed; standard input is left open.
    if (opened_) {
        close(fd_);
    }
}

Status RecordInput::open(const std::string& file)
{
    if (file == "-") {
        name_ = "standard input";
        fd_ = STDIN_FILENO;
        return {};
    }
    name_ = file;
    const Status opened = open_for_reading(file, fd_);
    // opened_ follows the result, so a failed open is never closed.
    opened_ = opened.ok();
    return opened.within(name_);
}

Status RecordInput::check_output(const std::string& output) const
{
    if (names_open_file(output, fd_)) {
        return Status::error("cannot write " + output + ": it is the record being read");
    }
    return {};
}

bool RecordInput::same_file(const RecordInput& other) const
{
    // A record that is not a regular file is never taken as the same as another.
    struct stat mine {};
    return fstat(fd_, &mine) == 0 && S_ISREG(mine.st_mode) && aud::same_file(fd_, other.fd_);
}

Status RecordInputs::open(const std::vector<std::string>& files)
{
    for (const std::string& file : files) {
        RecordInput& input = inputs_.emplace_back();
        if (const Status opened = input.open(file); !opened.ok()) {
            return opened;
        }
        for (std::size_t i = 0; i + 1 < inputs_.size(); ++i) {
            if (input.same_file(inputs_[i])) {
                return Status::error(input.name() + ": the same file as " + inputs_[i].name() +
                                     ", given before; each record may be read once");
            }
        }
    }
    return {};
}

std::vector<std::string> RecordInputs::names() const
{
    std::vector<std::string> names;
    for (const RecordInput& input : inputs_) {
        names.push_back(input.name());
    }
    return names;
}

Status RecordInputs::check_output(const std::string& output) const
{
    for (const RecordInput& input : inputs_) {
        if (const Status free = input.check_output(output); !free.ok()) {
            return free;
        }
    }
    return {};
}

}  // namespace aud

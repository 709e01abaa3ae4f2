/*
 * Chooses and opens the record a reading program reads; record_operand relies on getopt having
 * already set optind. Standard input, chosen by "-", is never closed, and the descriptor stays
 * open so check_output can tell whether an output name is the file being read.
 */
#include "record/record_input.h"

#include <getopt.h>
#include <unistd.h>

#include "util/io.h"

namespace aud {

Status record_operand(int argc, char** argv, std::string& file)
{
    if (argc - optind > 1) {
        return Status::error("only one FILE may be given");
    }
    if (argc - optind == 1) {
        file = argv[optind];
    }
    return {};
}

RecordInput::~RecordInput()
{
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

}  // namespace aud

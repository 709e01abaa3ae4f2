#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>

#include "assessment.h"

namespace aud {

// The two blocks of one report, as they are appended to the record file.
std::string assessment_block(const Assessment& assessment);
std::string specifier_block(const Assessment& assessment);

enum class RecordFault {
    none,
    system,                     // the system refused: see `AppendResult::cause`
    not_a_regular_file,         // a folder, FIFO, device or the like is in the way
    locked_by_another_program,  // the lock was not given up within the patience
    first_block_not_written,    // a second block is never appended without its first
};

// What became of one append. True when the block did not reach the file.
struct AppendResult {
    RecordFault fault = RecordFault::none;
    std::error_code cause;                  // for RecordFault::system
    bool partial_block_may_remain = false;  // the roll-back itself failed

    explicit operator bool() const { return fault != RecordFault::none; }

    // Why the block is not in the file, as the operator is told.
    std::string reason() const;
};

// Appends reports to a plain-text record file, creating it private (0600)
// when absent. The file is open only inside each append, which holds an
// exclusive lock on it, writes the block in a single write, and has it on
// disk before it returns: a block is in the file whole, or not at all.
class RecordFile {
public:
    static constexpr std::chrono::milliseconds default_lock_patience{30'000};

    explicit RecordFile(std::filesystem::path path,
                        std::chrono::milliseconds lock_patience = default_lock_patience);

    AppendResult append_assessment_block(const Assessment& assessment) const;
    AppendResult append_specifier_block(const Assessment& assessment) const;

    const std::filesystem::path& path() const { return path_; }

private:
    AppendResult append(const std::string& block) const;

    std::filesystem::path path_;
    std::chrono::milliseconds lock_patience_;
};

}  // namespace aud

#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "dsm5/assessment.h"
#include "record/record_lock.h"
#include "record/seal.h"
#include "util/status.h"

namespace aud {

// The record file every program of ours uses when given none: a relative
// name, so it lies in the current folder.
inline constexpr const char* record_file_name = "etohdsmv.txt";

// Appends reports to a plain-text record file, creating it private (0600)
// when absent. The file is open only inside each append, which holds an
// exclusive lock on it, writes the block in a single write, and has it on
// disk before it returns: a block is in the file whole, or not at all.
//
// A failed append says why in its status: the system's reason, "not a
// regular file", "the record file is locked by another program", with
// "; a partial block may remain" when the roll-back failed too, or
// "interrupted while waiting for the record file lock".
//
// Each block written is then sealed under the same lock (see seal.h). The
// seal never costs a block: where it cannot be written the block stays, and
// the seal's failure is said apart from the block's.
class RecordFile {
public:
    static constexpr std::chrono::milliseconds default_lock_patience = record_lock_patience;

    // Asked while another program holds the lock, between attempts to take
    // it: true gives up the wait, and the block is not written.
    using GiveUpWaiting = aud::GiveUpWaiting;

    explicit RecordFile(std::filesystem::path path,
                        std::chrono::milliseconds lock_patience = default_lock_patience,
                        GiveUpWaiting give_up_waiting = [] { return false; });

    // append_assessment_block writes the first block of a report,
    // append_specifier_block its second block. The status is the block's;
    // `sealed` is its seal's, written ok when there was no block to seal.
    Status append_assessment_block(const Assessment& assessment, SealOutcome& sealed) const;
    Status append_specifier_block(const Assessment& assessment, SealOutcome& sealed) const;
    // The same, failing when the block or its seal failed.
    Status append_assessment_block(const Assessment& assessment) const;
    Status append_specifier_block(const Assessment& assessment) const;

    const std::filesystem::path& path() const { return path_; }

private:
    Status append(const std::string& block, SealKind kind, SealOutcome& sealed) const;

    std::filesystem::path path_;
    std::chrono::milliseconds lock_patience_;
    GiveUpWaiting give_up_waiting_;
};

}  // namespace aud

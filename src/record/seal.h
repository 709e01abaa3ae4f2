#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "record/seal_line.h"
#include "util/status.h"

namespace aud {

// The seal of a record: a file beside it, its name with ".seal" added, that
// holds one line per block appended, in the order they were appended (see
// seal_line.h for a line). It is only ever appended to.

// "etohdsmv.txt.seal" for "etohdsmv.txt": beside the file a link names, so
// that every name for a record finds the same seal.
std::filesystem::path seal_path_of(const std::filesystem::path& record);

// Seals the block just appended at `offset` of the record open on
// `record_fd` (a new seal gets the record's mode and, where it may, its
// group): appends its line to the seal (preceded, when the seal is new
// and the record held bytes already, by the line for those bytes) and has it
// on disk. Called under the record's exclusive lock, after the block is on
// disk. A seal whose end was damaged (a torn last line, an extra line end,
// CR LF line ends) is gone on from its last whole line, on a line of its own;
// the damage stays for --verify to name. A failure leaves the seal as it was
// (or says "; a partial line may remain") and the block in the record,
// unsealed; a seal this run may not write says how to share it as the
// record is.
// What became of a block's seal: whether its line was written, and, said
// once by the run that goes on past it, the damage found at the seal's end
// (empty where there was none).
struct SealOutcome {
    Status written;
    std::string stepped_over;
};
SealOutcome seal_block(const std::filesystem::path& record, int record_fd, std::uint64_t offset, std::string_view block,
                       SealKind kind);

}  // namespace aud

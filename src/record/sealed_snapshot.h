#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "record/record_lock.h"
#include "util/status.h"

namespace aud {

// A record and its seal as they stood at one moment: the record's size and
// the seal's text, so that no block is between its write and its seal line.
// `seal` is none when there is no seal file.
struct SealedSnapshot {
    std::uint64_t record_size = 0;
    std::optional<std::string> seal;
};

// Takes the snapshot of the record open on `record_fd`, whose seal is
// `seal_path`. The record's shared lock is held only while both sizes are
// noted (the seal opened without waiting); the seal's bytes are read after
// it is given back, so a screening never waits on a slow read. Fails when
// the seal exists but cannot be read or is no regular file.
Status take_sealed_snapshot(int record_fd, const std::string& seal_path, SealedSnapshot& snapshot,
                            std::chrono::milliseconds patience = record_lock_patience);

}  // namespace aud

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "record/seal.h"
#include "util/status.h"

namespace aud {

// A record and its seal as they stood at one moment: the record's size and
// the seal's text, taken under the record's shared lock, so that no block is
// between its write and its seal line. `seal` is none when there is no seal
// file.
struct SealedSnapshot {
    std::uint64_t record_size = 0;
    std::optional<std::string> seal;
};

// Takes the snapshot of the record open on `record_fd`, whose seal is
// `seal_path`. Fails when the seal exists but cannot be read.
Status take_sealed_snapshot(int record_fd, const std::string& seal_path, SealedSnapshot& snapshot);

// What --verify found: each difference as a line to say ("report 3: ...",
// "seal line 4: ...", "bytes 100-199: ..."), in file order of the seal and
// then of the record, and the seal's last chain value, if it has one.
struct Verification {
    std::vector<std::string> differences;
    std::optional<Digest> last_chain;
    Status status;  // not ok when the record could not be read
};

// Checks the first `snapshot.record_size` bytes of the record open on
// `record_fd` against the seal. Reports are named by the export's numbers
// for the record as it stands. With `kept`, the record must also still lead
// to that chain value: some line of an unbroken chain must carry it.
Verification verify_record(int record_fd, const SealedSnapshot& snapshot, const std::optional<Digest>& kept = {});

// aud-screen-export --verify[=VALUE] FILE: each difference said on standard
// error, the last chain value printed on standard output. Returns the exit
// status: 0 when the record is as sealed (and leads to VALUE), 1 when
// anything differs, 2 when a file cannot be read or VALUE is no chain value.
int run_verification(std::string_view program, const std::string& file, std::string_view kept_text);

}  // namespace aud

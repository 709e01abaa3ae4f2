#pragma once

#include <nettle/sha2.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "util/status.h"

namespace aud {

// The seal of a record: a file beside it, its name with ".seal" added, that
// holds one line per block appended, in the order they were appended:
//
//   KIND OFFSET LENGTH SHA256 CHAIN
//
// KIND is "first" or "second" for a report's blocks, or "before" for the
// bytes a record already held when sealing began (always the first line,
// offset 0); OFFSET and LENGTH are decimal, SHA256 is the digest of those
// bytes of the record and CHAIN the SHA-256 of the text of the previous
// line's chain value (64 zeros before the first line), a space, and this
// line up to its chain value. So a line changed, removed or put elsewhere
// breaks the chain after it, and the last chain value, kept elsewhere, stands
// for the whole record up to there.

using Digest = std::array<unsigned char, 32>;

// SHA-256, fed in pieces.
class Sha256 {
public:
    Sha256();
    void update(std::string_view bytes);
    Digest finish();

private:
    sha256_ctx context_;
};

Digest sha256(std::string_view bytes);
// The digest of `size` bytes of the file open on `fd`, from `offset`.
Status sha256_of_range(int fd, std::uint64_t offset, std::uint64_t size, Digest& digest);

// Lower-case hexadecimal, and back; none for anything else.
std::string hex(const Digest& digest);
std::optional<Digest> digest_from_hex(std::string_view text);

enum class SealKind { before, first, second };

struct SealLine {
    SealKind kind = SealKind::first;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    Digest digest{};
    Digest chain{};
};

inline constexpr Digest chain_start{};

// The line's text up to its chain value: "first 1234 567 <digest>".
std::string seal_fields(const SealLine& line);
// The chain value of `line` after the line whose chain value is `previous`.
Digest chain_after(const Digest& previous, const SealLine& line);
// The whole line, with its line break.
std::string seal_line_text(const SealLine& line);
// A line as written (without its line break); none when it is not one.
std::optional<SealLine> parse_seal_line(std::string_view text);

// "etohdsmv.txt.seal" for "etohdsmv.txt": beside the file a link names, so
// that every name for a record finds the same seal.
std::filesystem::path seal_path_of(const std::filesystem::path& record);

// Seals the block just appended at `offset` of the record open on
// `record_fd` (a new seal gets the record's mode and, where it may, its
// group): appends its line to the seal (preceded, when the seal is new
// and the record held bytes already, by the line for those bytes) and has it
// on disk. Called under the record's exclusive lock, after the block is on
// disk. A failure leaves the seal as it was (or says "; a partial line may
// remain") and the block in the record, unsealed.
Status seal_block(const std::filesystem::path& record, int record_fd, std::uint64_t offset, std::string_view block,
                  SealKind kind);

}  // namespace aud

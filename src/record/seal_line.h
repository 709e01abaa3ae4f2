#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "util/sha256.h"

namespace aud {

// One line of a record's seal (see seal.h), in the one way it is written:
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

enum class SealKind { before, first, second };

struct SealLine {
    SealKind kind = SealKind::first;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    Digest digest{};
    Digest chain{};
};

inline constexpr Digest chain_start{};

// The longest line: the longest kind, two 20-digit numbers, two digests,
// four spaces and the line break.
inline constexpr std::size_t longest_seal_line = 6 + 2 * 20 + 2 * 64 + 4 + 1;

// The line's text up to its chain value: "first 1234 567 <digest>".
std::string seal_fields(const SealLine& line);
// The chain value of `line` after the line whose chain value is `previous`.
Digest chain_after(const Digest& previous, const SealLine& line);
// The whole line, with its line break.
std::string seal_line_text(const SealLine& line);
// A line as written (without its line break); none when it is not one.
std::optional<SealLine> parse_seal_line(std::string_view text);
// Whether `text` is the start of a line cut short: some seal line begins
// with it, and it is not a whole one.
bool is_torn_seal_line(std::string_view text);

}  // namespace aud

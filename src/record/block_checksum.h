#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace aud {

// The checksum a second block's credit carries of its own first block, so that
// the reader pairs the two with certainty however runs sharing the record
// overlap. It is XXH3's 64-bit hash (seed 0) of the first block as the writer
// renders it, with LF line ends: a record copied with CR LF line ends still
// pairs. A checksum, not a seal: it tells blocks apart, it does not prove who
// wrote them.
std::uint64_t block_checksum(std::string_view lf_block);

// The same for a block with CR LF line ends: the hash of its LF form.
std::uint64_t crlf_block_checksum(std::string_view crlf_block);

// As the credit shows it: 16 lower-case hexadecimal digits.
inline constexpr std::size_t checksum_digits = 16;
std::string checksum_text(std::uint64_t checksum);

// The checksum shown in `text`, read exactly as `checksum_text` writes it.
std::optional<std::uint64_t> parse_checksum(std::string_view text);

}  // namespace aud

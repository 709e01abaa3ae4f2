#include "record/block_checksum.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "util/text.h"

namespace aud {

std::uint64_t block_checksum(std::string_view lf_block)
{
    return XXH3_64bits(lf_block.data(), lf_block.size());
}

std::uint64_t crlf_block_checksum(std::string_view crlf_block)
{
    std::string lf;
    lf.reserve(crlf_block.size());
    for (std::size_t i = 0; i < crlf_block.size(); ++i) {
        if (!(crlf_block[i] == '\r' && i + 1 < crlf_block.size() && crlf_block[i + 1] == '\n')) {
            lf += crlf_block[i];
        }
    }
    return block_checksum(lf);
}

std::string checksum_text(std::uint64_t checksum)
{
    std::string text;
    text.reserve(checksum_digits);
    for (int shift = 56; shift >= 0; shift -= 8) {
        append_hex(text, static_cast<unsigned char>(checksum >> shift));
    }
    return text;
}

std::optional<std::uint64_t> parse_checksum(std::string_view text)
{
    const std::optional<std::string> bytes = bytes_from_hex(text);
    if (!bytes || bytes->size() != checksum_digits / 2) {
        return std::nullopt;
    }
    std::uint64_t checksum = 0;
    for (const char byte : *bytes) {
        checksum = checksum << 8 | static_cast<unsigned char>(byte);
    }
    return checksum;
}

}  // namespace aud

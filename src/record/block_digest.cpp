/*
 * Hashes a block with XXH3's 64-bit hash, turning a CR LF block into its LF form first so both
 * forms give one digest, and converts a digest to and from hexadecimal text, most significant byte
 * first.
 */
#include "record/block_digest.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "util/text.h"

namespace aud {

std::uint64_t block_digest(std::string_view lf_block)
{
    return XXH3_64bits(lf_block.data(), lf_block.size());
}

std::uint64_t crlf_block_digest(std::string_view crlf_block)
{
    std::string lf;
    lf.reserve(crlf_block.size());
    for (std::size_t i = 0; i < crlf_block.size(); ++i) {
        // Only a CR directly followed by LF is dropped; a lone CR or a final CR stays, so
        // "a\r\nb\r" hashes as "a\nb\r".
        if (!(crlf_block[i] == '\r' && i + 1 < crlf_block.size() && crlf_block[i + 1] == '\n')) {
            lf += crlf_block[i];
        }
    }
    return block_digest(lf);
}

std::string digest_text(std::uint64_t digest)
{
    std::string text;
    text.reserve(digest_digits);
    // Shifts 56, 48, …, 0 emit the highest byte first, matching the byte order parse_digest
    // rebuilds.
    for (int shift = 56; shift >= 0; shift -= 8) {
        append_hex(text, static_cast<unsigned char>(digest >> shift));
    }
    return text;
}

std::optional<std::uint64_t> parse_digest(std::string_view text)
{
    const std::optional<std::string> bytes = bytes_from_hex(text);
    // Rejects text that is not hexadecimal or does not decode to exactly digest_digits / 2 bytes.
    if (!bytes || bytes->size() != digest_digits / 2) {
        return std::nullopt;
    }
    std::uint64_t digest = 0;
    for (const char byte : *bytes) {
        digest = digest << 8 | static_cast<unsigned char>(byte);
    }
    return digest;
}

}  // namespace aud

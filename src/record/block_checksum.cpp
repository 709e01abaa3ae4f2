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
    // The block hashed in the runs between the CRs that end lines, so that
    // its LF form is never copied; a block without a CR is its LF form.
    std::size_t cr = crlf_block.find('\r');
    if (cr == std::string_view::npos) {
        return block_checksum(crlf_block);
    }
    XXH3_state_t state;
    XXH3_64bits_reset(&state);
    std::size_t from = 0;
    for (; cr != std::string_view::npos; cr = crlf_block.find('\r', cr + 1)) {
        if (cr + 1 < crlf_block.size() && crlf_block[cr + 1] == '\n') {
            XXH3_64bits_update(&state, crlf_block.data() + from, cr - from);
            from = cr + 1;
        }
    }
    XXH3_64bits_update(&state, crlf_block.data() + from, crlf_block.size() - from);
    return XXH3_64bits_digest(&state);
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
    if (text.size() != checksum_digits) {
        return std::nullopt;
    }
    std::uint64_t checksum = 0;
    for (const char c : text) {
        unsigned digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else {
            return std::nullopt;
        }
        checksum = checksum << 4 | digit;
    }
    return checksum;
}

}  // namespace aud

#include "record/block_digest.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace aud {
namespace {

constexpr char hex_digits[] = "0123456789abcdef";

}  // namespace

std::uint64_t block_digest(std::string_view lf_block)
{
    return XXH3_64bits(lf_block.data(), lf_block.size());
}

std::uint64_t crlf_block_digest(std::string_view crlf_block)
{
    std::string lf;
    lf.reserve(crlf_block.size());
    for (std::size_t i = 0; i < crlf_block.size(); ++i) {
        if (!(crlf_block[i] == '\r' && i + 1 < crlf_block.size() && crlf_block[i + 1] == '\n')) {
            lf += crlf_block[i];
        }
    }
    return block_digest(lf);
}

std::string digest_text(std::uint64_t digest)
{
    std::string text(digest_digits, '0');
    for (std::size_t i = digest_digits; i-- > 0; digest >>= 4) {
        text[i] = hex_digits[digest & 0xf];
    }
    return text;
}

std::optional<std::uint64_t> parse_digest(std::string_view text)
{
    if (text.size() != digest_digits) {
        return std::nullopt;
    }
    std::uint64_t digest = 0;
    for (const char c : text) {
        const char* const digit = std::char_traits<char>::find(hex_digits, 16, c);
        if (digit == nullptr) {
            return std::nullopt;
        }
        digest = digest << 4 | static_cast<std::uint64_t>(digit - hex_digits);
    }
    return digest;
}

}  // namespace aud

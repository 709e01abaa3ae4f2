/*
 * Makes version 5 UUIDs. NameUuidSpace hashes a namespace's 16 bytes into a SHA-1 state once. Each
 * write copies that state, adds the name's parts in order and writes the digest out as text.
 * name_uuid builds a space for a single UUID.
 */
#include "export/name_uuid.h"

#include <uuid/uuid.h>

#include <array>
#include <cstdint>

namespace aud {

NameUuidSpace::NameUuidSpace(std::string_view space)
{
    uuid_t space_bytes{};
    uuid_parse(std::string(space).c_str(), space_bytes);
    sha1_init(&after_space_);
    sha1_update(&after_space_, sizeof space_bytes, space_bytes);
}

void NameUuidSpace::write(char* text, std::initializer_list<std::string_view> parts) const
{
    // A copy, so after_space_ serves every later UUID and write can stay const.
    sha1_ctx context = after_space_;
    for (const std::string_view part : parts) {
        sha1_update(&context, part.size(), reinterpret_cast<const std::uint8_t*>(part.data()));
    }
    std::array<std::uint8_t, SHA1_DIGEST_SIZE> hash;
    sha1_digest(&context, hash.size(), hash.data());
    // The first 16 bytes of the UUID hash (SHA-1), with the version (5) and the
    // variant (RFC 4122) set, as 8-4-4-4-12 lower-case hex digits.
    hash[6] = static_cast<std::uint8_t>((hash[6] & 0x0f) | 0x50);
    hash[8] = static_cast<std::uint8_t>((hash[8] & 0x3f) | 0x80);
    constexpr char hex[] = "0123456789abcdef";
    for (std::size_t i = 0; i < 16; ++i) {
        // Dashes before bytes 4, 6, 8 and 10 group the 32 digits 8-4-4-4-12, 36 characters in all.
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            *text++ = '-';
        }
        *text++ = hex[hash[i] >> 4];
        *text++ = hex[hash[i] & 0x0f];
    }
}

std::string name_uuid(std::string_view space, std::initializer_list<std::string_view> parts)
{
    std::string text(uuid_text_size, '\0');
    NameUuidSpace(space).write(text.data(), parts);
    return text;
}

}  // namespace aud

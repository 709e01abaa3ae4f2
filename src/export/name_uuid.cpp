#include "export/name_uuid.h"

#include <nettle/sha1.h>
#include <uuid/uuid.h>

#include <algorithm>
#include <array>
#include <cstdint>

namespace aud {

std::string name_uuid(std::string_view space, std::initializer_list<std::string_view> parts)
{
    uuid_t space_bytes{};
    uuid_parse(std::string(space).c_str(), space_bytes);
    sha1_ctx context;
    sha1_init(&context);
    sha1_update(&context, sizeof space_bytes, space_bytes);
    for (const std::string_view part : parts) {
        sha1_update(&context, part.size(), reinterpret_cast<const std::uint8_t*>(part.data()));
    }
    std::array<std::uint8_t, SHA1_DIGEST_SIZE> digest;
    sha1_digest(&context, digest.size(), digest.data());
    // The first 16 bytes of the digest, with the version (5) and the
    // variant (RFC 4122) set.
    uuid_t id;
    std::copy_n(digest.begin(), sizeof id, id);
    id[6] = static_cast<std::uint8_t>((id[6] & 0x0f) | 0x50);
    id[8] = static_cast<std::uint8_t>((id[8] & 0x3f) | 0x80);
    char text[37];
    uuid_unparse_lower(id, text);
    return text;
}

}  // namespace aud

#pragma once

#include <nettle/sha2.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "util/status.h"

namespace aud {

// A SHA-256 digest.
using Digest = std::array<unsigned char, 32>;

// SHA-256, fed in parts.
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

}  // namespace aud

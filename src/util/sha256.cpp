/*
 * Wraps the nettle SHA-256 context in a hash that can be fed in parts, then builds two things on
 * it: a one-shot digest of a string, and the digest of a byte range read from a file descriptor.
 * Digests become lower-case hex through `append_hex`, and `bytes_from_hex` parses them back.
 * Parsing rejects any text that does not decode to exactly 32 bytes.
 */
#include "util/sha256.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "util/io.h"
#include "util/text.h"

namespace aud {

Sha256::Sha256()
{
    sha256_init(&context_);
}

void Sha256::update(std::string_view bytes)
{
    sha256_update(&context_, bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()));
}

Digest Sha256::finish()
{
    Digest digest;
    sha256_digest(&context_, digest.size(), digest.data());
    return digest;
}

Digest sha256(std::string_view bytes)
{
    Sha256 hash;
    hash.update(bytes);
    return hash.finish();
}

Status sha256_of_range(int fd, std::uint64_t offset, std::uint64_t size, Digest& digest)
{
    Sha256 hash;
    // A fixed 64 KiB buffer keeps memory flat however large `size` is.
    std::vector<char> buffer(1 << 16);
    while (size > 0) {
        // Each read asks for the rest or a full buffer, whichever is less: 100000 bytes are read
        // as 65536, then 34464.
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size, buffer.size()));
        const std::size_t got = full_pread(fd, buffer.data(), want, offset);
        // A short count ends the hash. With errno at zero it is taken as the file ending before
        // `size` bytes; otherwise it is reported as the system's error.
        if (got < want) {
            return errno == 0 ? Status::error("the record is shorter than its size") : Status::from_errno(errno);
        }
        hash.update({buffer.data(), got});
        offset += got;
        size -= got;
    }
    digest = hash.finish();
    return {};
}

std::string hex(const Digest& digest)
{
    std::string text;
    text.reserve(2 * digest.size());
    for (const unsigned char byte : digest) {
        append_hex(text, byte);
    }
    return text;
}

std::optional<Digest> digest_from_hex(std::string_view text)
{
    Digest digest;
    const std::optional<std::string> bytes = bytes_from_hex(text);
    // Only 64 lower-case digits pass: 62 digits, or any upper-case letter, give none.
    if (!bytes || bytes->size() != digest.size()) {
        return std::nullopt;
    }
    std::copy(bytes->begin(), bytes->end(), digest.begin());
    return digest;
}

}  // namespace aud

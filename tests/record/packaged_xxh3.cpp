/*
 * Hashes a byte range with the xxHash library's own XXH3 64-bit function.
 */
#include "record/packaged_xxh3.h"

#include <xxhash.h>

namespace aud {

std::uint64_t packaged_xxh3(const char* bytes, std::size_t size)
{
    return XXH3_64bits(bytes, size);
}

}  // namespace aud

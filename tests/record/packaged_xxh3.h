#pragma once

#include <cstddef>
#include <cstdint>

namespace aud {

// XXH3's 64-bit hash as the packaged static library (libxxhash.a) builds
// it, with its plain code: kept apart from the program's own, compiled in
// from the header.
std::uint64_t packaged_xxh3(const char* bytes, std::size_t size);

}  // namespace aud

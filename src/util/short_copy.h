#pragma once

#include <cstddef>
#include <cstring>

namespace aud {

// Copies `count` bytes as `std::memcpy` does. Most texts a row is made of
// are a few bytes long: up to 16 bytes they are copied as two fixed-size
// pieces that may overlap, in a few instructions, where a call to
// `std::memcpy` would cost more than the copy. Reads and writes stay within
// the `count` bytes.
inline void short_copy(char* to, const char* from, std::size_t count)
{
    if (count >= 8 && count <= 16) {
        std::memcpy(to, from, 8);
        std::memcpy(to + count - 8, from + count - 8, 8);
    } else if (count >= 4 && count < 8) {
        std::memcpy(to, from, 4);
        std::memcpy(to + count - 4, from + count - 4, 4);
    } else if (count > 0 && count < 4) {
        to[0] = from[0];
        to[count / 2] = from[count / 2];
        to[count - 1] = from[count - 1];
    } else if (count > 16) {
        std::memcpy(to, from, count);
    }
}

}  // namespace aud

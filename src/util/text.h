#pragma once

namespace aud {

// Whitespace as the console reads it: it ends a word and is skipped before
// an answer, so no recorded word or answer holds one.
constexpr bool is_space(char c)
{
    // '\t', '\n', '\v', '\f' and '\r' are the codes 9 to 13.
    return c == ' ' || static_cast<unsigned char>(c - '\t') <= '\r' - '\t';
}

}  // namespace aud

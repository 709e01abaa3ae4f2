#pragma once

namespace aud {

// Whitespace as the console reads it: it ends a word and is skipped before
// an answer, so no recorded word or answer holds one.
constexpr bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace aud

#pragma once

#include <cstddef>

#include "util/text.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace aud {

// The place of the first whitespace byte (`is_space`) from `from` to `end`
// of a byte array, or `end` where there is none. Sixteen bytes are looked at
// at a time where the processor can, never past `end`.
inline std::size_t first_space(const char* bytes, std::size_t from, std::size_t end)
{
#if defined(__SSE2__)
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i tab = _mm_set1_epi8('\t');
    const __m128i codes_after_tab = _mm_set1_epi8('\r' - '\t');
    for (; end - from >= 16; from += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + from));
        // '\t' to '\r': the byte less '\t', taken as unsigned, is at most 4.
        const __m128i past_tab = _mm_sub_epi8(v, tab);
        const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(past_tab, codes_after_tab), past_tab);
        const auto mask =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, space), control)));
        if (mask != 0) {
            return from + static_cast<std::size_t>(__builtin_ctz(mask));
        }
    }
#endif
    while (from < end && !is_space(bytes[from])) {
        ++from;
    }
    return from;
}

}  // namespace aud

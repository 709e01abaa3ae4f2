#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace aud {

// The places from `from` to `end` of a byte array that may begin one of
// three texts, in order: a place whose byte is the first byte of one of
// them, and, where four bytes or more follow the place, whose third byte is
// that text's third byte too. What the search for block starts looks for is
// four bytes long at least, so a place ruled out is no start and cuts none
// off. Sixteen bytes are looked at at a time where the processor can.
class StartScan {
public:
    StartScan(const char* base, std::uint64_t from, std::uint64_t end, const std::array<char, 3>& first_bytes,
              const std::array<char, 3>& third_bytes)
        : base_(base), next_(from), end_(end), bytes_(first_bytes), third_(third_bytes)
#if defined(__SSE2__)
          ,
          a_(_mm_set1_epi8(first_bytes[0])), b_(_mm_set1_epi8(first_bytes[1])), c_(_mm_set1_epi8(first_bytes[2])),
          a3_(_mm_set1_epi8(third_bytes[0])), b3_(_mm_set1_epi8(third_bytes[1])), c3_(_mm_set1_epi8(third_bytes[2]))
#endif
    {
    }

    // The next place, or the end.
    std::uint64_t next()
    {
        for (;;) {
            if (mask_ != 0) {
                const auto bit = static_cast<std::uint64_t>(__builtin_ctz(mask_));
                mask_ &= mask_ - 1;
                return chunk_ + bit;
            }
            if (next_ >= end_) {
                return end_;
            }
#if defined(__SSE2__)
            if (end_ - next_ >= 16 + 4) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base_ + next_));
                const __m128i a = _mm_cmpeq_epi8(v, a_);
                const __m128i b = _mm_cmpeq_epi8(v, b_);
                const __m128i c = _mm_cmpeq_epi8(v, c_);
                mask_ = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), c)));
                if (mask_ != 0) {
                    // Those first bytes are common in real text (a tab, an
                    // 'A'): the third byte rules most of their places out.
                    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base_ + next_ + 2));
                    const __m128i hits = _mm_or_si128(
                        _mm_or_si128(_mm_and_si128(a, _mm_cmpeq_epi8(w, a3_)), _mm_and_si128(b, _mm_cmpeq_epi8(w, b3_))),
                        _mm_and_si128(c, _mm_cmpeq_epi8(w, c3_)));
                    mask_ = static_cast<unsigned>(_mm_movemask_epi8(hits));
                }
                chunk_ = next_;
                next_ += 16;
                continue;
            }
#endif
            const std::uint64_t at = next_++;
            const char c = base_[at];
            const bool room = end_ - at >= 4;
            for (std::size_t i = 0; i < bytes_.size(); ++i) {
                if (c == bytes_[i] && (!room || base_[at + 2] == third_[i])) {
                    return at;
                }
            }
        }
    }

private:
    const char* base_;
    std::uint64_t next_;
    std::uint64_t end_;
    std::array<char, 3> bytes_;
    std::array<char, 3> third_;
    std::uint64_t chunk_ = 0;
    unsigned mask_ = 0;
#if defined(__SSE2__)
    __m128i a_, b_, c_, a3_, b3_, c3_;
#endif
};

}  // namespace aud

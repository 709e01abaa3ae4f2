#include "record/block_checksum.h"

#include <array>
#include <cstdint>

#if defined(__x86_64__) && defined(__GNUC__)
// The hash's code for 256-bit vectors is compiled in beside the plain one,
// and used where the processor has them. The hash is the same either way.
// Its accumulator is then aligned for the widest vectors.
#define XXH_X86DISPATCH
#define XXH_DISPATCH_AVX2 1
#define XXH_TARGET_AVX2 __attribute__((__target__("avx2")))
#include <immintrin.h>
#endif
#define XXH_INLINE_ALL
#include <xxhash.h>

#include "util/text.h"

namespace aud {
namespace {

#if defined(XXH_DISPATCH_AVX2)
// A block longer than 240 bytes (every first block) is hashed 32 bytes at a
// time; shorter ones take the same path as without vectors.
XXH_TARGET_AVX2 XXH_NO_INLINE XXH64_hash_t hash_long_avx2(const void* input, std::size_t size, XXH64_hash_t,
                                                           const xxh_u8*, std::size_t)
{
    return XXH3_hashLong_64b_internal(input, size, XXH3_kSecret, sizeof(XXH3_kSecret), XXH3_accumulate_512_avx2,
                                      XXH3_scrambleAcc_avx2);
}

bool has_avx2()
{
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}
#endif

}  // namespace

std::uint64_t block_checksum(std::string_view lf_block)
{
#if defined(XXH_DISPATCH_AVX2)
    if (has_avx2()) {
        return XXH3_64bits_internal(lf_block.data(), lf_block.size(), 0, XXH3_kSecret, sizeof(XXH3_kSecret),
                                    hash_long_avx2);
    }
#endif
    return XXH3_64bits(lf_block.data(), lf_block.size());
}

std::uint64_t crlf_block_checksum(std::string_view crlf_block)
{
    // The block hashed in the runs between the CRs that end lines, so that
    // its LF form is never copied; a block without a CR is its LF form.
    std::size_t cr = crlf_block.find('\r');
    if (cr == std::string_view::npos) {
        return block_checksum(crlf_block);
    }
    XXH3_state_t state;
    XXH3_64bits_reset(&state);
    std::size_t from = 0;
    for (; cr != std::string_view::npos; cr = crlf_block.find('\r', cr + 1)) {
        if (cr + 1 < crlf_block.size() && crlf_block[cr + 1] == '\n') {
            XXH3_64bits_update(&state, crlf_block.data() + from, cr - from);
            from = cr + 1;
        }
    }
    XXH3_64bits_update(&state, crlf_block.data() + from, crlf_block.size() - from);
    return XXH3_64bits_digest(&state);
}

std::string checksum_text(std::uint64_t checksum)
{
    std::string text;
    text.reserve(checksum_digits);
    for (int shift = 56; shift >= 0; shift -= 8) {
        append_hex(text, static_cast<unsigned char>(checksum >> shift));
    }
    return text;
}

std::optional<std::uint64_t> parse_checksum(std::string_view text)
{
    if (text.size() != checksum_digits) {
        return std::nullopt;
    }
    // Each byte's value as a lower-case hexadecimal digit; 16 for any other.
    static constexpr std::array<std::uint8_t, 256> digits = [] {
        std::array<std::uint8_t, 256> values{};
        values.fill(16);
        for (unsigned d = 0; d < 16; ++d) {
            values["0123456789abcdef"[d]] = static_cast<std::uint8_t>(d);
        }
        return values;
    }();
    std::uint64_t checksum = 0;
    unsigned any_other = 0;
    for (const char c : text) {
        const unsigned digit = digits[static_cast<unsigned char>(c)];
        any_other |= digit;
        checksum = checksum << 4 | (digit & 15u);
    }
    if ((any_other & 16u) != 0) {
        return std::nullopt;
    }
    return checksum;
}

}  // namespace aud

/*
 * Hex conversion, UTF-8 decoding and encoding, and two ways of making outside text printable.
 * `next_code_point` is the single decoder that `valid_utf8` and `shown_text` walk with, so both
 * split ill-formed input into the same parts. `hex_byte`, built on `append_hex`, gives the \xNN
 * escape that `shown_bytes` and `shown_text` write.
 */
#include "util/text.h"

namespace aud {

namespace {

// The hexadecimal digits, each at the place of its value: lower case, then
// upper case.
constexpr std::string_view hex_digits[] = {"0123456789abcdef", "0123456789ABCDEF"};

}  // namespace

void append_hex(std::string& out, unsigned char byte, HexLetters letters)
{
    // The comparison yields 0 or 1, choosing the lower-case or upper-case row.
    const std::string_view digits = hex_digits[letters == HexLetters::upper];
    // High nibble first: 0xa7 appends 'a' then '7'.
    out += digits[byte >> 4];
    out += digits[byte & 0xf];
}

std::string hex_byte(unsigned char byte)
{
    std::string shown = "\\x";
    append_hex(shown, byte);
    return shown;
}

std::optional<std::string> bytes_from_hex(std::string_view text)
{
    if (text.size() % 2 != 0) {
        return std::nullopt;
    }
    std::string bytes;
    bytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        // Only the lower-case row is searched, so "AB" is refused, matching what `append_hex`
        // writes by default.
        const std::size_t high = hex_digits[0].find(text[i]);
        const std::size_t low = hex_digits[0].find(text[i + 1]);
        if (high == std::string_view::npos || low == std::string_view::npos) {
            return std::nullopt;
        }
        bytes += static_cast<char>(high << 4 | low);
    }
    return bytes;
}

std::optional<char32_t> next_code_point(std::string_view text, std::size_t& at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at++);
    int continuations = 0;
    // These bounds tighten only the first continuation byte; the loop resets them to 0x80..0xbf
    // after it.
    unsigned char low = 0x80, high = 0xbf;  // the range of the byte after the lead
    if (lead < 0x80) {
        return static_cast<char32_t>(lead);
    } else if (lead >= 0xc2 && lead <= 0xdf) {
        continuations = 1;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        continuations = 2;
        low = lead == 0xe0 ? 0xa0 : 0x80;   // no overlong form
        high = lead == 0xed ? 0x9f : 0xbf;  // no surrogate
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        continuations = 3;
        low = lead == 0xf0 ? 0x90 : 0x80;   // no overlong form
        high = lead == 0xf4 ? 0x8f : 0xbf;  // nothing above U+10FFFF
    } else {
        return std::nullopt;
    }
    // The mask keeps the lead's payload bits: 0x1f, 0x0f or 0x07 for one, two or three
    // continuations. For C3 A9: 0xc3 & 0x1f is 3, and (3 << 6) | 0x29 is U+00E9.
    char32_t c = lead & (0x3f >> continuations);
    for (int k = 0; k < continuations; ++k) {
        // The offending byte is not consumed, so it starts the next part: E2 82 followed by 'A'
        // returns none past E2 82, and 'A' is read next.
        if (at == text.size() || byte(at) < low || byte(at) > high) {
            return std::nullopt;
        }
        c = (c << 6) | (byte(at) & 0x3f);
        ++at;
        low = 0x80;
        high = 0xbf;
    }
    return c;
}

void append_code_point(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xc0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xe0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    }
}

std::string valid_utf8(std::string_view text)
{
    std::string valid;
    valid.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t from = at;
        // Each ill-formed part, however many bytes it spans, becomes a single U+FFFD.
        if (next_code_point(text, at)) {
            valid.append(text, from, at - from);
        } else {
            valid += "\xEF\xBF\xBD";  // U+FFFD
        }
    }
    return valid;
}

std::string shown_bytes(std::string_view text)
{
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x21 && byte <= 0x7e) {
            shown += c;
        } else {
            shown += hex_byte(byte);
        }
    }
    return shown;
}

std::string shown_text(std::string_view text)
{
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t from = at;
        const std::optional<char32_t> c = next_code_point(text, at);
        // C0 controls below 0x20, DEL and C1 (0x80 to 0x9f) are escaped. So is any ill-formed
        // part, byte by byte: a tab becomes \x09 and a lone 0xff becomes \xff.
        if (c && *c >= 0x20 && *c != 0x7f && !(*c >= 0x80 && *c <= 0x9f)) {
            shown.append(text, from, at - from);
            continue;
        }
        for (std::size_t i = from; i < at; ++i) {
            shown += hex_byte(static_cast<unsigned char>(text[i]));
        }
    }
    return shown;
}

}  // namespace aud

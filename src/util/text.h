#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace aud {

// Whitespace as the console reads it: it ends a word and is skipped before
// an answer, so no recorded word or answer holds one.
constexpr bool is_space(char c)
{
    // '\t', '\n', '\v', '\f' and '\r' are the codes 9 to 13.
    return c == ' ' || static_cast<unsigned char>(c - '\t') <= '\r' - '\t';
}

enum class HexLetters { lower, upper };

// `byte` as two hexadecimal digits, appended to `out`.
void append_hex(std::string& out, unsigned char byte, HexLetters letters = HexLetters::lower);

// A byte as \xNN, with two lower-case hex digits.
std::string hex_byte(unsigned char byte);

// The bytes that `text` shows as `append_hex` writes them: two lower-case
// digits each, nothing else; none for any other text.
std::optional<std::string> bytes_from_hex(std::string_view text);

// The code point of the UTF-8 sequence at `at`, moving past it. None for an
// ill-formed part, moving past it whole: its first byte and those after it
// that a well-formed sequence could still have gone on with (Unicode's
// maximal subpart), so that a byte that starts no sequence, an overlong
// form, a surrogate, a code point above U+10FFFF, or a sequence cut short
// by another byte or by the end is each one such part.
std::optional<char32_t> next_code_point(std::string_view text, std::size_t& at);

// `c` in UTF-8, appended to `out`.
void append_code_point(std::string& out, char32_t c);

// `text` with each ill-formed part of its UTF-8 (as `next_code_point`
// takes them) replaced by U+FFFD, as a JSON library writes it.
std::string valid_utf8(std::string_view text);

// Text from outside (typed, recorded, given as an argument) is shown one of
// two ways, by why it is shown:
//
// - A word held to a form of plain ASCII and found at fault (a date, an
//   answer, a URL) is shown by `shown_bytes`: any other byte in it is then
//   in plain sight, be it a no-break space, a look-alike digit or an
//   accented letter.
// - Any other text (a name in a list, a file name, an option that is not
//   known, a whole error line) is shown by `shown_text`: it reads as it was
//   written, and still cannot move the cursor or recolour a terminal.
//
// Every `program: ...` line goes through `shown_text` whole; what
// `shown_bytes` made is printable ASCII and passes through unchanged.

// Each byte of `text` that is printable ASCII (0x21 to 0x7e) as itself, every
// other byte, the space included, as \xNN.
std::string shown_bytes(std::string_view text);

// Text as a terminal may be shown it, valid UTF-8 whatever it holds: a
// control character (C0, DEL and C1, U+0080 to U+009F) and each byte that
// is not UTF-8 as \xNN, one per byte; every other character as it is.
std::string shown_text(std::string_view text);

}  // namespace aud

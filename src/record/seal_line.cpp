/*
 * Writes and reads the text form of a seal line. seal_fields gives the line up to its chain value,
 * and chain_after hashes the previous chain value in hex, a space and those fields. seal_line_text
 * adds the chain value and a line break. parse_seal_line accepts only five fields separated by
 * single spaces, in exactly that form. is_torn_seal_line uses it to tell a whole line from a line
 * cut short.
 */
#include "record/seal_line.h"

#include <algorithm>
#include <charconv>

namespace aud {
namespace {

// A name's position here is its SealKind value. seal_fields indexes by the enum and
// parse_seal_line turns a position back into one, so this order must match the enum's.
constexpr std::string_view kind_names[] = {"before", "first", "second"};

std::optional<std::uint64_t> number_from(std::string_view text)
{
    std::uint64_t value = 0;
    // For an unsigned target from_chars accepts no sign, reports a value above 2^64-1 as out of
    // range, and stops at the first non-digit. All of these are refused, so "12x", "-1" and a
    // 21-digit number give none, as does "007"; "0" alone passes.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // One way to write each number: no sign, no leading zero.
    if (error != std::errc() || end != text.data() + text.size() || (text.size() > 1 && text[0] == '0')) {
        return std::nullopt;
    }
    return value;
}

// True for empty text as well, so callers that need a non-empty field check that themselves.
bool all_of_class(std::string_view text, std::string_view allowed)
{
    return text.find_first_not_of(allowed) == std::string_view::npos;
}

}  // namespace

std::string seal_fields(const SealLine& line)
{
    // to_string writes each number without a sign or leading zero, the one form number_from
    // accepts back, so a written line parses again.
    return std::string(kind_names[static_cast<int>(line.kind)]) + ' ' + std::to_string(line.offset) + ' ' +
           std::to_string(line.length) + ' ' + hex(line.digest);
}

Digest chain_after(const Digest& previous, const SealLine& line)
{
    // The chain hashes text, not raw digest bytes. For the first line `previous` is chain_start.
    return sha256(hex(previous) + ' ' + seal_fields(line));
}

std::string seal_line_text(const SealLine& line)
{
    return seal_fields(line) + ' ' + hex(line.chain) + '\n';
}

std::optional<SealLine> parse_seal_line(std::string_view text)
{
    std::string_view fields[5];
    // Exactly four spaces are needed: "first 0 5 <digest>" with three gives none, and a doubled
    // space leaves an empty field, refused below.
    if (std::count(text.begin(), text.end(), ' ') != 4) {
        return std::nullopt;
    }
    // With four spaces the first four fields stop at a space and the fifth takes the rest, leaving
    // `text` empty.
    for (std::string_view& field : fields) {
        const std::size_t space = text.find(' ');
        field = text.substr(0, space);
        text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
        if (field.empty()) {
            return std::nullopt;
        }
    }
    SealLine line;
    // Position in kind_names, or its end when the name is not one of them; checked with the rest
    // below.
    const auto kind = std::find(std::begin(kind_names), std::end(kind_names), fields[0]);
    const auto offset = number_from(fields[1]);
    const auto length = number_from(fields[2]);
    const auto digest = digest_from_hex(fields[3]);
    const auto chain = digest_from_hex(fields[4]);
    if (!text.empty() || kind == std::end(kind_names) || !offset || !length || !digest || !chain) {
        return std::nullopt;
    }
    line.kind = static_cast<SealKind>(kind - std::begin(kind_names));
    line.offset = *offset;
    line.length = *length;
    line.digest = *digest;
    line.chain = *chain;
    return line;
}

bool is_torn_seal_line(std::string_view text)
{
    // A text with a line's full length or more cannot be a prefix, since longest_seal_line counts
    // the line break. A text that parses is whole, and an empty text is not torn.
    if (text.empty() || text.size() >= longest_seal_line || parse_seal_line(text)) {
        return false;
    }
    // Each field as far as it goes: the last may stop short, those before it
    // must be whole.
    std::size_t field = 0;
    for (std::size_t at = 0;; ++field) {
        const std::size_t space = text.find(' ', at);
        const std::string_view part = text.substr(at, space == std::string_view::npos ? space : space - at);
        const bool last = space == std::string_view::npos;
        bool fits = false;
        // The kind may stop short only when nothing follows it: "sec" fits "second", while "sec 0"
        // does not.
        if (field == 0) {
            fits = std::any_of(std::begin(kind_names), std::end(kind_names), [&](std::string_view kind) {
                return last ? kind.starts_with(part) : kind == part;
            });
        } else if (field <= 2) {
            // A number followed by a space must be non-empty; the last may be empty, so "first 12
            // " is torn. A leading zero is refused as in number_from.
            fits = (last || !part.empty()) && all_of_class(part, "0123456789") &&
                   !(part.size() > 1 && part[0] == '0');
        } else if (field <= 4) {
            // Digests are 64 lowercase hex digits. Only the last may be shorter, so "first 0 5 ab"
            // is torn. A sixth field fits no branch and gives false.
            fits = (last ? part.size() <= 64 : part.size() == 64) && all_of_class(part, "0123456789abcdef");
        }
        if (!fits) {
            return false;
        }
        if (last) {
            return true;
        }
        at = space + 1;
    }
}

}  // namespace aud

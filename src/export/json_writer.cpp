/*
 * Writes compact JSON straight into a string. append_json_string escapes a string value and makes
 * it valid UTF-8. JsonWriter places commas by keeping one bit per open container that says whether
 * it already holds an element. Every value call runs separate first, and key marks that the next
 * value belongs to it. Opens and closes must pair, at most 64 deep.
 */
#include "export/json_writer.h"

#include <charconv>
#include <cstdlib>

#include "util/invariant.h"
#include "util/text.h"

namespace aud {
namespace {

// Walks `text`: bytes that `plain` accepts are copied in runs, each other
// ASCII byte goes to `escape`, and each character that is not ASCII is
// appended as it is, or as U+FFFD where ill-formed.
template <typename Plain, typename Escape>
void each_character(std::string& out, std::string_view text, Plain&& plain, Escape&& escape)
{
    // run marks the first byte not yet copied: plain ASCII bytes are only counted, then appended
    // as one piece when an escape, a non-ASCII character or the end comes.
    std::size_t run = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80 && plain(byte)) {
            ++i;
            continue;
        }
        out.append(text.data() + run, i - run);
        if (byte < 0x80) {
            escape(static_cast<char>(byte));
            ++i;
        } else if (const std::size_t from = i; next_code_point(text, i)) {
            out.append(text, from, i - from);
        } else {
            out += "\xEF\xBF\xBD";  // U+FFFD
        }
        run = i;
    }
    out.append(text.data() + run, i - run);
}

}  // namespace

void append_json_string(std::string& out, std::string_view text)
{
    out += '"';
    each_character(
        out, text, [](unsigned char byte) { return byte >= ' ' && byte != '"' && byte != '\\'; },
        [&out](char c) {
            switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default:
                out += "\\u00";
                append_hex(out, static_cast<unsigned char>(c));
            }
        });
    out += '"';
}

void JsonWriter::separate()
{
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (depth_ > 0) {
        // Depth d uses bit d-1. The first element inside a container only sets its bit, and each
        // later one gets a comma first. At depth 0 no comma is written.
        const std::uint64_t bit = std::uint64_t{1} << (depth_ - 1);
        if ((started_ & bit) != 0) {
            out_ += ',';
        }
        started_ |= bit;
    }
}

JsonWriter& JsonWriter::open(char bracket)
{
    separate();
    // A 65th level would need bit 64, past the 64-bit mask.
    if (depth_ == 64) {
        invariant_broken("a JSON document nested deeper than any of ours");
    }
    out_ += bracket;
    ++depth_;
    // A new container starts empty, so its bit is cleared, since an earlier sibling at the same
    // depth may have left it set.
    started_ &= ~(std::uint64_t{1} << (depth_ - 1));
    return *this;
}

JsonWriter& JsonWriter::close(char bracket)
{
    --depth_;
    out_ += bracket;
    return *this;
}

JsonWriter& JsonWriter::key(std::string_view name)
{
    separate();
    out_ += '"';
    out_ += name;
    out_ += "\":";
    // The member's value then skips its comma, because the key already took one.
    after_key_ = true;
    return *this;
}

JsonWriter& JsonWriter::string(std::string_view text)
{
    separate();
    append_json_string(out_, text);
    return *this;
}

JsonWriter& JsonWriter::number(std::int64_t number)
{
    separate();
    // 24 bytes hold any int64 in decimal, which takes at most 20 characters with its sign.
    char digits[24];
    out_.append(digits, std::to_chars(digits, digits + sizeof digits, number).ptr);
    return *this;
}

JsonWriter& JsonWriter::boolean(bool value)
{
    separate();
    out_ += value ? "true" : "false";
    return *this;
}

}  // namespace aud

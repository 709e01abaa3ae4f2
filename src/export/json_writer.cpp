#include "export/json_writer.h"

#include <charconv>
#include <cstdlib>

namespace aud {
namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

// The bytes a well-formed character that starts with `lead` takes after it
// (0 for a byte that starts none), and the range its second byte must be in.
struct Lead {
    int continuations;
    unsigned char low, high;
};

constexpr Lead lead_of(unsigned char lead)
{
    if (lead >= 0xC2 && lead <= 0xDF) return {1, 0x80, 0xBF};
    if (lead == 0xE0) return {2, 0xA0, 0xBF};
    if (lead == 0xED) return {2, 0x80, 0x9F};  // no surrogates
    if (lead >= 0xE1 && lead <= 0xEF) return {2, 0x80, 0xBF};
    if (lead == 0xF0) return {3, 0x90, 0xBF};
    if (lead >= 0xF1 && lead <= 0xF3) return {3, 0x80, 0xBF};
    if (lead == 0xF4) return {3, 0x80, 0x8F};  // nothing above U+10FFFF
    return {0, 0, 0};
}

// The character at the start of `rest` (whose first byte is not ASCII)
// appended as it is when well-formed, otherwise U+FFFD for its ill-formed
// part; returns the bytes taken.
std::size_t append_character(std::string& out, std::string_view rest)
{
    const Lead lead = lead_of(static_cast<unsigned char>(rest[0]));
    std::size_t length = 1;
    for (int k = 1; k <= lead.continuations; ++k) {
        const unsigned char low = k == 1 ? lead.low : 0x80, high = k == 1 ? lead.high : 0xBF;
        if (static_cast<std::size_t>(k) >= rest.size() || static_cast<unsigned char>(rest[k]) < low ||
            static_cast<unsigned char>(rest[k]) > high) {
            out += replacement;
            return length;
        }
        length = static_cast<std::size_t>(k) + 1;
    }
    out += lead.continuations > 0 ? rest.substr(0, length) : replacement;
    return length;
}

// Walks `text`: bytes that `plain` accepts are copied in runs, each other
// ASCII byte goes to `escape`, and each character that is not ASCII is
// appended as it is, or as U+FFFD where ill-formed.
template <typename Plain, typename Escape>
void each_character(std::string& out, std::string_view text, Plain&& plain, Escape&& escape)
{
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
        } else {
            i += append_character(out, text.substr(i));
        }
        run = i;
    }
    out.append(text.data() + run, i - run);
}

}  // namespace

void append_valid_utf8(std::string& out, std::string_view text)
{
    each_character(out, text, [](unsigned char) { return true; }, [](char) {});
}

void append_json_string(std::string& out, std::string_view text)
{
    static constexpr char hex[] = "0123456789abcdef";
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
                out += hex[static_cast<unsigned char>(c) >> 4];
                out += hex[static_cast<unsigned char>(c) & 0xf];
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
    if (depth_ == 64) {
        std::abort();  // deeper than any document of ours
    }
    out_ += bracket;
    ++depth_;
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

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

// Walks `text`: each run of ASCII goes to `ascii`, each well-formed
// multi-byte character is appended as it is, each ill-formed part as U+FFFD.
template <typename Ascii>
void each_character(std::string& out, std::string_view text, Ascii&& ascii)
{
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t run = i;
        while (run < text.size() && static_cast<unsigned char>(text[run]) < 0x80) {
            ++run;
        }
        if (run > i) {
            ascii(text.substr(i, run - i));
            i = run;
            continue;
        }
        const Lead lead = lead_of(static_cast<unsigned char>(text[i]));
        std::size_t length = 1;
        bool whole = lead.continuations > 0;
        for (int k = 1; whole && k <= lead.continuations; ++k) {
            const unsigned char low = k == 1 ? lead.low : 0x80, high = k == 1 ? lead.high : 0xBF;
            if (i + k >= text.size() || static_cast<unsigned char>(text[i + k]) < low ||
                static_cast<unsigned char>(text[i + k]) > high) {
                whole = false;
            } else {
                length = static_cast<std::size_t>(k) + 1;
            }
        }
        out += whole ? text.substr(i, length) : replacement;
        i += length;
    }
}

}  // namespace

void append_valid_utf8(std::string& out, std::string_view text)
{
    each_character(out, text, [&out](std::string_view ascii) { out += ascii; });
}

void append_json_string(std::string& out, std::string_view text)
{
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    each_character(out, text, [&out](std::string_view ascii) {
        std::size_t plain = 0;
        for (std::size_t i = 0; i < ascii.size(); ++i) {
            const char c = ascii[i];
            if (c >= ' ' && c != '"' && c != '\\') {
                continue;
            }
            out += ascii.substr(plain, i - plain);
            plain = i + 1;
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
        }
        out += ascii.substr(plain);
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

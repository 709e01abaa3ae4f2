#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace aud {

// `text` as a JSON string, between double quotes, appended to `out`: made
// valid UTF-8 as `valid_utf8` makes it (each ill-formed part U+FFFD); '"',
// '\\' and the controls below U+0020 escaped (\b \t \n \f \r, the rest
// \u00XX with lower-case hex); everything else as it is.
void append_json_string(std::string& out, std::string_view text);

// Compact JSON (no whitespace) written straight into a string, member by
// member and element by element, commas placed by the writer: no document
// is built. Up to 64 levels of nesting.
class JsonWriter {
public:
    explicit JsonWriter(std::string& out) : out_(out) {}

    JsonWriter& begin_object() { return open('{'); }
    JsonWriter& end_object() { return close('}'); }
    JsonWriter& begin_array() { return open('['); }
    JsonWriter& end_array() { return close(']'); }
    // A member's name, one of ours: printable ASCII without '"' or '\\',
    // written as it is. Its value follows.
    JsonWriter& key(std::string_view name);
    JsonWriter& string(std::string_view text);
    JsonWriter& number(std::int64_t number);
    JsonWriter& boolean(bool value);

    // A member with a string value.
    JsonWriter& member(std::string_view name, std::string_view text) { return key(name).string(text); }

private:
    JsonWriter& open(char bracket);
    JsonWriter& close(char bracket);
    void separate();

    std::string& out_;
    std::uint64_t started_ = 0;  // bit d: the container at depth d has an element
    int depth_ = 0;
    bool after_key_ = false;
};

}  // namespace aud

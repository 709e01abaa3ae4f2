#pragma once

#include <nettle/sha1.h>

#include <initializer_list>
#include <string>
#include <string_view>

namespace aud {

// The length of a UUID's text form.
inline constexpr std::size_t uuid_text_size = 36;

// Name-based (version 5, SHA-1) UUIDs in one namespace, whose text form is
// parsed once, when the space is made. SHA-1 comes from nettle, which uses
// the processor's SHA instructions where it has them: three UUIDs over each
// report's bytes are most of the FHIR export's time.
class NameUuidSpace {
public:
    // `space` in text form (8-4-4-4-12 hex digits).
    explicit NameUuidSpace(std::string_view space);

    // The UUID of the name made of `parts` one after the other, in
    // lower-case text form, written to `text` (uuid_text_size bytes, no
    // terminator). The parts spare the caller a copy of a long name; the
    // UUID is that of their concatenation.
    void write(char* text, std::initializer_list<std::string_view> parts) const;

private:
    sha1_ctx after_space_;  // the hash with the namespace's 16 bytes taken in
};

// The same, in the namespace whose text form is `space`, as a string.
std::string name_uuid(std::string_view space, std::initializer_list<std::string_view> parts);

}  // namespace aud

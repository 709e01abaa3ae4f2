#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace aud {

// The name-based (version 5, SHA-1) UUID of the name made of `parts` one
// after the other, in the namespace whose text form is `space`, in
// lower-case text form. The parts spare the caller a copy of a long name;
// the UUID is that of their concatenation. SHA-1 comes from nettle, which
// uses the processor's SHA instructions where it has them: three UUIDs
// over each report's bytes are most of the FHIR export's time.
std::string name_uuid(std::string_view space, std::initializer_list<std::string_view> parts);

}  // namespace aud

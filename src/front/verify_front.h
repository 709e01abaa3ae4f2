#pragma once

#include <string>
#include <string_view>

namespace aud {

// aud-screen-export --verify[=VALUE] FILE: each difference said on standard
// error, the last chain value printed on standard output. Returns the exit
// status: 0 when the record is as sealed (and leads to VALUE), 1 when
// anything differs, 2 when a file cannot be read, is no regular file, or
// VALUE is no chain value.
int run_verification(std::string_view program, const std::string& file, std::string_view kept_text);

}  // namespace aud

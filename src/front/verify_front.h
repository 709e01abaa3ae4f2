#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "export/verify.h"
#include "util/status.h"

namespace aud {

// aud-screen-export --verify[=VALUE] FILE: each difference said on standard
// error, the last chain value printed on standard output. Returns the exit
// status: 0 when the record is as sealed (and leads to VALUE), 1 when
// anything differs, 2 when a file cannot be read, is no regular file, or
// VALUE is no chain value.
int run_verification(std::string_view program, const std::string& file, std::string_view kept_text);

// What the seal of the record `file` says of its report `number`, found as
// --verify finds the differences. Fails, naming the file, as --verify does
// when a file cannot be read or is no regular file.
Status seal_of_report(const std::string& file, std::uint64_t number, ReportSeal& seal);

}  // namespace aud

#pragma once

#include <string>
#include <vector>

#include "util/status.h"

namespace aud {

// The FILEs named after the options into `files`, in the order given, when
// any are; "-" (standard input) given more than once is a usage error.
// Read once the options are (getopt's `optind` past them).
Status record_operands(int argc, char** argv, std::vector<std::string>& files);

}  // namespace aud

#pragma once

#include <sstream>
#include <string>

#include "interview/console_dialog.h"

namespace aud::test {

// A console on string streams: what the operator types in, what the screen
// and the error stream show.
struct StringConsole {
    explicit StringConsole(std::string input = {}) : in(std::move(input)) {}

    std::istringstream in;
    std::ostringstream out;
    std::ostringstream errors;
    ConsoleDialog dialog{in, out, errors};
};

}  // namespace aud::test

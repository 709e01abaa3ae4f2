/*
 * Collects the FILE operands that follow the options, refusing standard input named more than
 * once.
 */
#include "front/operands.h"

#include <getopt.h>

#include <algorithm>

namespace aud {

Status record_operands(int argc, char** argv, std::vector<std::string>& files)
{
    // No operands leaves `files` untouched, so whatever the caller put there stands.
    if (optind >= argc) {
        return {};
    }
    const std::vector<std::string> named(argv + optind, argv + argc);
    if (std::count(named.begin(), named.end(), "-") > 1) {
        return Status::error("- (standard input) may be given only once");
    }
    files = named;
    return {};
}

}  // namespace aud

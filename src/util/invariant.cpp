/*
 * Reports a broken program invariant on standard error, then aborts.
 */
#include "util/invariant.h"

#include <cstdio>
#include <cstdlib>

namespace aud {

void invariant_broken(const char* what)
{
    std::fprintf(stderr, "internal error: %s\n", what);
    std::abort();
}

}  // namespace aud

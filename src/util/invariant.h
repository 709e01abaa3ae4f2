#pragma once

namespace aud {

// An invariant of the program itself is broken (the writer's blocks no
// longer have the shape the reader is built on, say): no input can cause it,
// and no result can be trusted after it. Says which on standard error and
// aborts.
[[noreturn]] void invariant_broken(const char* what);

}  // namespace aud

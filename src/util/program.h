#pragma once

#include <string>
#include <string_view>

namespace aud {

// What a program of ours says about itself, each program under its own name:
// its lines on standard error, its usage errors and its version.

// "PROGRAM: TEXT" and a line break: the form of every line a program writes
// on standard error.
std::string program_line(std::string_view program, std::string_view text);

// Writes the program's line on standard error at once.
void say(std::string_view program, std::string_view text);

// A wrong argument: its line, then where help is. Returns exit status 2.
int usage_error(std::string_view program, std::string_view text);

// The version, copyright and licence, as GNU programs give them.
void print_version(std::string_view program);

// Writes the help with `print_help` or, without one, the version; then as
// `standard_output_status` with status 2.
int help_or_version(std::string_view program, void (*print_help)());

// Once a program has written only to standard output (help, version): 0, or
// `failed_status` after saying why the output was lost.
int standard_output_status(std::string_view program, int failed_status);

}  // namespace aud

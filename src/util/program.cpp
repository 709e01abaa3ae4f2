#include "util/program.h"

#include <cerrno>
#include <cstdio>

#include "util/status.h"
#include "util/text.h"

namespace aud {

std::string program_line(std::string_view program, std::string_view text)
{
    std::string line(program);
    line += ": ";
    // File names and arguments come as the user's shell gave them: a name
    // made by someone else (a glob in a shared folder) must not move the
    // cursor or recolour the terminal, nor break the line in two. Words of
    // the record come already shown, and showing them again changes nothing.
    line += shown_text(text);
    line += '\n';
    return line;
}

void say(std::string_view program, std::string_view text)
{
    const std::string line = program_line(program, text);
    std::fwrite(line.data(), 1, line.size(), stderr);
}

int usage_error(std::string_view program, std::string_view text)
{
    say(program, text);
    const std::string help = "Try '" + std::string(program) + " --help' for more information.\n";
    std::fwrite(help.data(), 1, help.size(), stderr);
    return 2;
}

void print_version(std::string_view program)
{
    std::printf(
        "%.*s (aud-screen) " AUD_SCREEN_VERSION "\n"
        "Copyright (C) 2026 the aud-screen developers.\n"
        "License: MIT (Expat).\n"
        "This is free software: you are free to change and redistribute it.\n"
        "There is NO WARRANTY, to the extent permitted by law.\n",
        static_cast<int>(program.size()), program.data());
}

int help_or_version(std::string_view program, void (*print_help)())
{
    if (print_help != nullptr) {
        print_help();
    } else {
        print_version(program);
    }
    return standard_output_status(program, 2);
}

int standard_output_status(std::string_view program, int failed_status)
{
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) {
        return 0;
    }
    say(program, Status::from_errno(errno).within("cannot write to standard output").message());
    return failed_status;
}

}  // namespace aud

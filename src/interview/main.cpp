// aud-screen: screens one client at the console and appends the report to
// the record file.
#include <getopt.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>

#include "interview/session.h"
#include "interview/standard_input.h"

namespace {

void print_help()
{
    std::printf(
        "Usage: aud-screen\n"
        "Screen one client for alcohol use disorder against the eleven DSM-5\n"
        "criteria. The questions are shown on standard output and answered on\n"
        "standard input: each criterion and specifier with y or n, then Enter.\n"
        "Each run appends its report to etohdsmv.txt in the current folder.\n"
        "\n"
        "      --help     display this help and exit\n"
        "      --version  output version information and exit\n"
        "\n"
        "Exit status: 0 when the screening was completed and recorded, 1 when a\n"
        "record block or the console output could not be written, 2 when input\n"
        "ended early or could not be read or an argument was wrong, 3 when an\n"
        "answer was neither y nor n.\n"
        "\n"
        "The manual: man aud-screen\n");
}

void print_version()
{
    std::printf(
        "aud-screen (aud-screen) " AUD_SCREEN_VERSION "\n"
        "Copyright (C) 2026 the aud-screen developers.\n"
        "License: MIT (Expat).\n"
        "This is free software: you are free to change and redistribute it.\n"
        "There is NO WARRANTY, to the extent permitted by law.\n");
}

enum class Action { screen, help, version, refuse };

constexpr int exit_wrong_argument = aud::exit_input_incomplete;  // 2, as for input that cannot be used

// The status of a run that only wrote to standard output.
int output_written()
{
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) {
        return aud::exit_ok;
    }
    const aud::Status lost = aud::Status::from_errno(errno).within("cannot write to standard output");
    std::fprintf(stderr, "aud-screen: %s\n", lost.message().c_str());
    return aud::exit_output_lost;
}

// What the arguments ask for; `refused` is the first one that is not
// understood. --help and --version act where they are reached.
Action read_arguments(int argc, char** argv, std::string& refused)
{
    enum { help = 256, version };
    static const option long_options[] = {
        {"help", no_argument, nullptr, help},
        {"version", no_argument, nullptr, version},
        {nullptr, 0, nullptr, 0},
    };
    opterr = 0;
    for (int c; (c = getopt_long(argc, argv, "", long_options, nullptr)) != -1;) {
        switch (c) {
        case help:
            return Action::help;
        case version:
            return Action::version;
        default:
            // A short option is named alone, even from a cluster such as -xy;
            // a long one as it was typed.
            refused = optopt > 0 && optopt < 256 ? std::string{'-', static_cast<char>(optopt)}
                                                 : std::string(argv[optind - 1]);
            return Action::refuse;
        }
    }
    if (optind < argc) {
        refused = argv[optind];
        return Action::refuse;
    }
    return Action::screen;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string refused;
    switch (read_arguments(argc, argv, refused)) {
    case Action::help:
        print_help();
        return output_written();
    case Action::version:
        print_version();
        return output_written();
    case Action::refuse:
        std::fprintf(stderr, "aud-screen: unexpected argument '%s'\nTry 'aud-screen --help' for more information.\n",
                     refused.c_str());
        return exit_wrong_argument;
    case Action::screen:
        break;
    }

    // A console whose reader went away must not end the run before the
    // record is written; the failed writes are reported instead.
    std::signal(SIGPIPE, SIG_IGN);
    // A file-size limit makes a record write fail with EFBIG, which is
    // reported and rolled back, instead of killing the run mid-block.
    std::signal(SIGXFSZ, SIG_IGN);
    // A hang-up, Ctrl-C or SIGTERM ends the reads; the blocks still due are
    // written with what was read before the program dies by the first such
    // signal. A second one gives up a wait for another program's lock.
    aud::catch_session_ending_signals();

    aud::StandardInput input(STDIN_FILENO);
    std::istream in(&input);
    aud::SessionSetting setting;
    setting.input_status = [&input] { return input.status(); };
    setting.guidance = isatty(STDIN_FILENO) && isatty(STDERR_FILENO) ? aud::ConsoleDialog::Guidance::on
                                                                     : aud::ConsoleDialog::Guidance::off;
    setting.give_up_waiting_for_lock = [] { return aud::session_ending_signal_repeated(); };
    const int status = aud::run_assessment(in, std::cout, std::cerr, aud::record_file_name, setting);
    if (const int signal = aud::session_ending_signal()) {
        aud::die_by(signal);
    }
    return status;
}

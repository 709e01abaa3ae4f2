// aud-screen: screens one client at the console and appends the report to
// the record file.
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>

#include "interview/session.h"
#include "interview/standard_input.h"
#include "front/options.h"
#include "util/program.h"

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
        "answer was neither y nor n, a date cannot be right, or a y was typed\n"
        "for early remission where the question was not asked.\n"
        "\n"
        "The manual: man aud-screen\n");
}

constexpr std::string_view program = "aud-screen";

enum class Action { screen, help, version, refuse };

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
    std::string error;  // in getopt's words; this program names the argument alone
    for (int c; (c = aud::next_option(argc, argv, "", long_options, error)) != -1;) {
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

// Whether the error lines after a session-ending signal need a line end
// first on the terminal they go to: after the ^C the terminal echoed for
// Ctrl-C, or after a prompt that left the cursor in its line.
bool line_end_before_errors(bool console_at_line_start)
{
    if (!isatty(STDERR_FILENO)) {
        return false;
    }
    termios mode{};
    const bool echoed_interrupt = aud::session_ending_signal() == SIGINT && tcgetattr(STDIN_FILENO, &mode) == 0 &&
                                  (mode.c_lflag & (ISIG | ECHO | ECHOCTL)) == (ISIG | ECHO | ECHOCTL);
    return echoed_interrupt || (isatty(STDOUT_FILENO) && !console_at_line_start);
}

}  // namespace

int main(int argc, char** argv)
{
    std::string refused;
    switch (read_arguments(argc, argv, refused)) {
    case Action::help:
        print_help();
        return aud::standard_output_status(program, aud::exit_output_lost);
    case Action::version:
        aud::print_version(program);
        return aud::standard_output_status(program, aud::exit_output_lost);
    case Action::refuse:
        return aud::usage_error(program, "unexpected argument '" + refused + "'");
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
    setting.session_ending = [] { return aud::session_ending_signal() != 0; };
    setting.line_end_before_errors = line_end_before_errors;
    setting.give_up_waiting_for_lock = [] { return aud::session_ending_signal_repeated(); };
    const int status = aud::run_assessment(in, std::cout, std::cerr, aud::record_file_name, setting);
    if (const int signal = aud::session_ending_signal()) {
        aud::die_by(signal);
    }
    return status;
}

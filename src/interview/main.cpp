#include <csignal>
#include <iostream>
#include <unistd.h>

#include "interview/session.h"
#include "interview/standard_input.h"

// Arguments are ignored: the tool has no options.
int main()
{
    // A console whose reader went away must not end the run before the
    // record is written; the failed writes are reported instead.
    std::signal(SIGPIPE, SIG_IGN);
    // A file-size limit makes a record write fail with EFBIG, which is
    // reported and rolled back, instead of killing the run mid-block.
    std::signal(SIGXFSZ, SIG_IGN);
    // A hang-up, Ctrl-C or SIGTERM ends the reads; the blocks still due are
    // written with what was read before the program dies by that signal.
    aud::catch_session_ending_signals();

    aud::StandardInput input(STDIN_FILENO);
    std::istream in(&input);
    const int status = aud::run_assessment(in, std::cout, std::cerr, aud::record_file_name,
                                           [&input] { return input.status(); });
    if (const int signal = aud::session_ending_signal()) {
        aud::die_by(signal);
    }
    return status;
}

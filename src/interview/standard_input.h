#pragma once

#include <array>
#include <streambuf>
#include <string>

#include "util/status.h"

namespace aud {

// Standard input read straight from its file descriptor, for the console
// dialogue to use through a std::istream.
//
// Each read takes what the descriptor has (a terminal delivers a line), so
// nothing waits for more than the operator typed. A descriptor left
// non-blocking is waited on with poll, not taken for the end of input. Once a
// session-ending signal has arrived no read waits any more: input counts as
// ended. A read that fails for another reason ends input too, and the reason
// is kept.
class StandardInput : public std::streambuf {
public:
    // `before_wait`, when given, runs after each check for a session-ending
    // signal and before the wait for input: a test raises a signal there.
    explicit StandardInput(int fd, void (*before_wait)() = nullptr);

    // Not ok when input was cut off rather than used up: a session-ending
    // signal, or a read that failed; says so as the operator is told it.
    Status status() const;

protected:
    int_type underflow() override;

private:
    int fd_;
    void (*before_wait_)();
    std::array<char, 4096> buffer_{};
    Status read_status_;
};

// From here on SIGHUP, SIGINT and SIGTERM only mark the session as cut off
// and wake any read that waits; signals ignored when the program started
// stay ignored.
void catch_session_ending_signals();

// The session-ending signal that arrived first, or 0.
int session_ending_signal();

// True once a second session-ending signal has arrived (the same one again
// or another of the three): the operator insists.
bool session_ending_signal_repeated();

// Ends the program by `signal` with its default action, so whoever started
// it sees a program killed by that signal.
[[noreturn]] void die_by(int signal);

}  // namespace aud

#include "interview/standard_input.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "util/io.h"

namespace aud {
namespace {

volatile std::sig_atomic_t arrived_signal = 0;
volatile std::sig_atomic_t another_signal_arrived = 0;

// The write end wakes a poll that is about to wait or already waits: a
// signal between the check of `arrived_signal` and the wait cannot be missed.
int wake_pipe[2] = {-1, -1};

extern "C" void note_signal(int signal)
{
    const int saved_errno = errno;
    if (arrived_signal == 0) {
        arrived_signal = signal;
    } else {
        another_signal_arrived = 1;
    }
    if (wake_pipe[1] >= 0) {
        const char byte = 0;
        [[maybe_unused]] const ssize_t ignored = write(wake_pipe[1], &byte, 1);
    }
    errno = saved_errno;
}

bool ignored_at_start(int signal)
{
    struct sigaction current {};
    return sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

// Above the three standard descriptors: with standard input closed, the pipe
// would otherwise take its place.
int moved_above_standard_descriptors(int fd)
{
    if (fd < 0 || fd > STDERR_FILENO) {
        return fd;
    }
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    close(fd);
    return moved;
}

}  // namespace

void catch_session_ending_signals()
{
    if (wake_pipe[0] < 0 && pipe2(wake_pipe, O_NONBLOCK | O_CLOEXEC) == 0) {
        wake_pipe[0] = moved_above_standard_descriptors(wake_pipe[0]);
        wake_pipe[1] = moved_above_standard_descriptors(wake_pipe[1]);
    }
    constexpr int session_ending[] = {SIGHUP, SIGINT, SIGTERM};
    // The other two wait while the handler runs: signals that arrive
    // together are then noted in the order they are handled, and the first
    // one is kept.
    struct sigaction action {};
    action.sa_handler = note_signal;
    sigemptyset(&action.sa_mask);
    for (const int signal : session_ending) {
        sigaddset(&action.sa_mask, signal);
    }
    for (const int signal : session_ending) {
        if (!ignored_at_start(signal)) {
            sigaction(signal, &action, nullptr);
        }
    }
}

int session_ending_signal()
{
    return arrived_signal;
}

bool session_ending_signal_repeated()
{
    return another_signal_arrived != 0;
}

void die_by(int signal)
{
    std::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    std::raise(signal);
    std::_Exit(128 + signal);  // only if the signal could not end the program
}

StandardInput::StandardInput(int fd, void (*before_wait)()) : fd_(fd), before_wait_(before_wait) {}

Status StandardInput::status() const
{
    if (session_ending_signal() != 0) {
        return Status::error("interrupted before the assessment was complete");
    }
    return read_status_.within("cannot read standard input");
}

StandardInput::int_type StandardInput::underflow()
{
    while (session_ending_signal() == 0) {
        pollfd watched[2] = {{fd_, POLLIN, 0}, {wake_pipe[0], POLLIN, 0}};
        if (before_wait_ != nullptr) {
            before_wait_();
        }
        if (poll(watched, wake_pipe[0] >= 0 ? 2 : 1, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            read_status_ = Status::from_errno(errno);
            return traits_type::eof();
        }
        if (watched[0].revents == 0) {
            continue;
        }
        const ssize_t got = safe_read(fd_, buffer_.data(), buffer_.size());
        if (got > 0) {
            setg(buffer_.data(), buffer_.data(), buffer_.data() + got);
            return traits_type::to_int_type(buffer_[0]);
        }
        if (got == 0) {
            return traits_type::eof();
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            read_status_ = Status::from_errno(errno);
            return traits_type::eof();
        }
    }
    return traits_type::eof();
}

}  // namespace aud

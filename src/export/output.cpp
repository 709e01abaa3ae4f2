#include "export/output.h"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "util/io.h"

namespace aud {
namespace {

// The replacement file's name while there is one, for the signal handler;
// a name that fits a system call fits here.
std::array<char, 8192> pending_replacement{};

void remove_replacement_and_end(int signal_number)
{
    if (pending_replacement[0] != '\0') {
        unlink(pending_replacement.data());
    }
    // The handler was reset on entry: the signal, raised again, ends the
    // program as it would have without one once this handler returns.
    raise(signal_number);
}

void note_replacement(const std::string& path)
{
    pending_replacement[0] = '\0';  // no name while it changes
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (!path.empty() && path.size() < pending_replacement.size()) {
        std::memcpy(pending_replacement.data() + 1, path.c_str() + 1, path.size());  // with its '\0'
        std::atomic_signal_fence(std::memory_order_seq_cst);
        pending_replacement[0] = path[0];
    }
}

void remove_replacement_on_signals()
{
    for (const int signal_number : {SIGHUP, SIGINT, SIGTERM}) {
        struct sigaction current {};
        if (sigaction(signal_number, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) {
            continue;
        }
        struct sigaction removing {};
        removing.sa_handler = remove_replacement_and_end;
        removing.sa_flags = SA_RESETHAND;
        sigemptyset(&removing.sa_mask);
        sigaction(signal_number, &removing, nullptr);
    }
}

}  // namespace

Output::~Output()
{
    abandon();
}

Status Output::open_file(const std::string& path)
{
    path_ = path;
    // A signal that comes while the replacement is being made waits until
    // its name is noted, so the handler finds it.
    remove_replacement_on_signals();
    sigset_t ending {};
    sigset_t before {};
    sigemptyset(&ending);
    for (const int signal_number : {SIGHUP, SIGINT, SIGTERM}) {
        sigaddset(&ending, signal_number);
    }
    sigprocmask(SIG_BLOCK, &ending, &before);
    const Status opened = file_.open(path);
    note_replacement(file_.temporary_path());
    sigprocmask(SIG_SETMASK, &before, nullptr);
    return failure(opened);
}

Status Output::write(std::string& bytes)
{
    const int fd = path_.empty() ? STDOUT_FILENO : file_.fd();
    const std::size_t written = full_write(fd, bytes.data(), bytes.size());
    const Status status = written == bytes.size() ? Status() : Status::from_errno(errno);
    bytes.clear();
    return failure(status);
}

Status Output::finish()
{
    if (path_.empty()) {
        return {};
    }
    const Status committed = file_.commit();
    note_replacement("");
    return failure(committed);
}

void Output::abandon()
{
    if (!path_.empty()) {
        file_.discard();
        note_replacement("");
    }
}

Status Output::failure(const Status& status) const
{
    return status.within(path_.empty() ? "cannot write to standard output" : "cannot write " + path_);
}

}  // namespace aud

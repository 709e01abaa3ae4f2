// Preloaded into a run of the built program (LD_PRELOAD) to give it the
// faults a real system gives only now and then. Each is switched on by an
// environment variable; without any, every call goes through unchanged.
//
//   AUD_FAULT_WRITE_CAP=N        a write to a regular file takes at most N bytes
//   AUD_FAULT_WRITE_ZERO=1       a write to a regular file writes nothing and
//                                returns 0, without an error
//   AUD_FAULT_NO_LOCKS=1         F_OFD_SETLK fails with ENOLCK, as on a file
//                                system that cannot lock
//   AUD_FAULT_STDIN_EAGAIN=1     the first read of standard input fails with
//                                EAGAIN, as a descriptor left non-blocking by
//                                another program may
//   AUD_FAULT_TODAY=YYYY-MM-DD   the clock (CLOCK_REALTIME) says noon UTC of
//                                that day, as on a computer set to it
//   AUD_FAULT_FULL=SUFFIX:N:E    files whose name ends in SUFFIX take N more
//                                bytes in all, then a write fails with errno
//                                E (28: a full file system, 27: a size limit)
//   AUD_FAULT_KILL_AT=SUFFIX     the first write to a file whose name ends in
//                                SUFFIX kills the program (SIGKILL) instead
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

template <typename Function>
Function next_definition(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

bool switched_on(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// Whether the file open on `fd` has a name ending in `suffix`.
bool names_end_in(int fd, const std::string& suffix)
{
    char name[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t size = readlink(link.c_str(), name, sizeof name);
    return size >= static_cast<ssize_t>(suffix.size()) &&
           std::memcmp(name + size - suffix.size(), suffix.data(), suffix.size()) == 0;
}

// What AUD_FAULT_FULL leaves a write of `count` bytes to `fd`: the count it
// may write, or -1 with errno set when it must fail.
ssize_t room_for(int fd, size_t count)
{
    static long long room = -1;
    static std::string suffix;
    static int error = 0;
    const char* setting = std::getenv("AUD_FAULT_FULL");
    if (setting == nullptr) {
        return static_cast<ssize_t>(count);
    }
    if (room < 0) {
        const std::string text = setting;
        const std::size_t first = text.find(':');
        const std::size_t second = text.find(':', first + 1);
        suffix = text.substr(0, first);
        room = std::atoll(text.substr(first + 1, second - first - 1).c_str());
        error = std::atoi(text.substr(second + 1).c_str());
    }
    if (!names_end_in(fd, suffix)) {
        return static_cast<ssize_t>(count);
    }
    if (room == 0) {
        errno = error;
        return -1;
    }
    const auto allowed = static_cast<size_t>(std::min<long long>(room, static_cast<long long>(count)));
    room -= static_cast<long long>(allowed);
    return static_cast<ssize_t>(allowed);
}

int forwarded_fcntl(bool wide, int fd, int cmd, void* arg)
{
    using Fcntl = int (*)(int, int, ...);
    static const Fcntl next_fcntl = next_definition<Fcntl>("fcntl");
    static const Fcntl next_fcntl64 = next_definition<Fcntl>("fcntl64");
    if (cmd == F_OFD_SETLK && switched_on("AUD_FAULT_NO_LOCKS")) {
        errno = ENOLCK;
        return -1;
    }
    const Fcntl next = wide && next_fcntl64 != nullptr ? next_fcntl64 : next_fcntl;
    return next(fd, cmd, arg);
}

// Noon UTC of the day AUD_FAULT_TODAY names, in seconds since the epoch;
// false when it names none.
bool fixed_time(time_t& seconds)
{
    const char* day = std::getenv("AUD_FAULT_TODAY");
    int y = 0;
    unsigned m = 0, d = 0;
    if (day == nullptr || std::sscanf(day, "%d-%u-%u", &y, &m, &d) != 3) {
        return false;
    }
    const std::chrono::sys_days date{std::chrono::year(y) / std::chrono::month(m) / std::chrono::day(d)};
    seconds = static_cast<time_t>(date.time_since_epoch().count()) * 86400 + 12 * 3600;
    return true;
}

}  // namespace

extern "C" {

int clock_gettime(clockid_t clock, timespec* now)
{
    using ClockGettime = int (*)(clockid_t, timespec*);
    static const ClockGettime next_clock_gettime = next_definition<ClockGettime>("clock_gettime");
    if (time_t seconds = 0; clock == CLOCK_REALTIME && fixed_time(seconds)) {
        *now = timespec{seconds, 0};
        return 0;
    }
    return next_clock_gettime(clock, now);
}

ssize_t write(int fd, const void* data, size_t count)
{
    using Write = ssize_t (*)(int, const void*, size_t);
    static const Write next_write = next_definition<Write>("write");
    if (count > 0 && switched_on("AUD_FAULT_WRITE_ZERO")) {
        struct stat status {};
        if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
            return 0;
        }
    }
    if (const char* cap = std::getenv("AUD_FAULT_WRITE_CAP")) {
        struct stat status {};
        const auto most = static_cast<size_t>(std::strtoul(cap, nullptr, 10));
        if (most > 0 && count > most && fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
            count = most;
        }
    }
    if (const char* kill_at = std::getenv("AUD_FAULT_KILL_AT"); kill_at != nullptr && names_end_in(fd, kill_at)) {
        raise(SIGKILL);
    }
    const ssize_t room = room_for(fd, count);
    if (room < 0) {
        return -1;
    }
    return next_write(fd, data, static_cast<size_t>(room));
}

ssize_t read(int fd, void* buffer, size_t count)
{
    using Read = ssize_t (*)(int, void*, size_t);
    static const Read next_read = next_definition<Read>("read");
    static bool stdin_failed_once = false;
    if (fd == STDIN_FILENO && !stdin_failed_once && switched_on("AUD_FAULT_STDIN_EAGAIN")) {
        stdin_failed_once = true;
        errno = EAGAIN;
        return -1;
    }
    return next_read(fd, buffer, count);
}

// Every command the program uses passes an int or a pointer, if anything.
int fcntl(int fd, int cmd, ...)
{
    va_list args;
    va_start(args, cmd);
    void* arg = va_arg(args, void*);
    va_end(args);
    return forwarded_fcntl(false, fd, cmd, arg);
}

int fcntl64(int fd, int cmd, ...)
{
    va_list args;
    va_start(args, cmd);
    void* arg = va_arg(args, void*);
    va_end(args);
    return forwarded_fcntl(true, fd, cmd, arg);
}

}  // extern "C"

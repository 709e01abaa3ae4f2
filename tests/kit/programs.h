// Runs of the real programs and of other commands: on the test's own day,
// under limits, from the shell or fed through a pipe.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kit/files.h"

namespace aud::test {

// What a run of one of the programs left: its exit status and what it wrote.
struct ProgramRun {
    int status;
    std::string out;
    std::string err;
};

// What a command's process is given besides the command.
struct Limits {
    std::optional<rlim_t> file_size;  // bytes
    std::optional<mode_t> umask;
    std::string environment;  // NAME=value ... for the program alone, where a runner puts it
};

// The environment (for Limits::environment) that gives one of the programs
// a clock set to noon UTC of `day` (YYYY-MM-DD), through the preloaded fault
// shim: a test never depends on the real date.
inline std::string clock_set_to(const std::string& day)
{
    return "LD_PRELOAD='" AUD_IO_FAULTS "' ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0\" "
           "AUD_FAULT_TODAY=" + day;
}

// The day the programs' clock says where a runner below starts them: after
// every screening date the fixtures hold.
inline const std::string test_day = "2027-06-15";

// `program` started with the clock at `test_day` and `environment` besides.
inline std::string on_test_day(const std::string& program, const std::string& environment = {})
{
    return "env " + clock_set_to(test_day) + " " + environment + " '" + program + "'";
}

// Runs `command` with /bin/sh in `folder`, under `limits`; returns the raw
// wait status.
inline int run_shell(const std::filesystem::path& folder, const std::string& command, Limits limits = {})
{
    const std::string line = "cd '" + folder.string() + "' && " + command;
    const pid_t pid = fork();
    if (pid == 0) {
        if (limits.file_size) {
            const rlimit limit{*limits.file_size, *limits.file_size};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (limits.umask) {
            umask(*limits.umask);
        }
        execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int raw = 0;
    waitpid(pid, &raw, 0);
    return raw;
}

// Whether a program of that name is on the PATH: asked without running
// anything, so that nothing is written anywhere.
inline bool installed(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/bin:/bin";
    for (std::size_t at = 0; at <= folders.size();) {
        const std::size_t colon = std::min(folders.find(':', at), folders.size());
        const std::string candidate = folders.substr(at, colon - at) + "/" + program;
        if (colon > at && access(candidate.c_str(), X_OK) == 0) {
            return true;
        }
        at = colon + 1;
    }
    return false;
}

// Runs a shell command in `dir`, under `limits`; what it writes is caught in
// files there (standard output as `stdout_redirect` says). A command killed
// by a signal has status -1.
inline ProgramRun run_shell_in(const TempDir& dir, const std::string& command,
                               const std::string& stdout_redirect = "> out.txt", Limits limits = {})
{
    const int raw = run_shell(dir.path(), command + " " + stdout_redirect + " 2> err.txt", limits);
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file(dir / "out.txt"), read_file(dir / "err.txt")};
}

// One session of the real program in `dir`, fed `input`, with `environment`
// (faults of the preloaded shim, say) besides the test day.
inline ProgramRun screen(const TempDir& dir, const std::string& input, const std::string& environment = {})
{
    write_file(dir / "in.txt", input);
    return run_shell_in(dir, on_test_day(AUD_SCREEN_BINARY, environment) + " < in.txt");
}

// One run of `program` in `dir` on `test_day`, `args` read by the shell as
// a user types them.
inline ProgramRun run_program(const TempDir& dir, const char* program, const std::string& args,
                              const std::string& stdout_redirect, Limits limits)
{
    return run_shell_in(dir, on_test_day(program, limits.environment) + " " + args, stdout_redirect, limits);
}

// The tool that measures a run's peak memory in a process of its own (GNU
// time): a child forked from the test itself would count the test's own
// pages, which it shares until it starts the program, in its peak.
inline constexpr const char* peak_tool = "/usr/bin/time";

// The most memory (resident, KiB) a run of `program` in `dir` took, started
// with `argument` through `peak_tool`, its output in out.txt and err.txt
// there; -1 when it did not run.
inline long peak_resident_kib(const TempDir& dir, const char* program, const char* argument)
{
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.path().c_str()) != 0) {
            _exit(127);
        }
        const int out = open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) {
            _exit(127);
        }
        execl(peak_tool, peak_tool, "-f", "%M", "-o", "peak.txt", program, argument, static_cast<char*>(nullptr));
        _exit(127);
    }
    int raw = 0;
    if (waitpid(pid, &raw, 0) != pid || !WIFEXITED(raw) || WEXITSTATUS(raw) == 127) {
        return -1;
    }
    // The peak is the last line: a run that fails is said on a line before.
    std::string peak = read_file(dir / "peak.txt");
    while (!peak.empty() && peak.back() == '\n') {
        peak.pop_back();
    }
    const std::size_t line = peak.rfind('\n');
    return peak.empty() ? -1 : std::atol(peak.c_str() + (line == std::string::npos ? 0 : line + 1));
}

inline ProgramRun export_record(const TempDir& dir, const std::string& args = "",
                                const std::string& stdout_redirect = "> out.txt", Limits limits = {})
{
    return run_program(dir, AUD_SCREEN_EXPORT_BINARY, args, stdout_redirect, limits);
}

inline ProgramRun history(const TempDir& dir, const std::string& args = "",
                          const std::string& stdout_redirect = "> out.txt", Limits limits = {})
{
    return run_program(dir, AUD_SCREEN_HISTORY_BINARY, args, stdout_redirect, limits);
}

// A run of `program` under way in `folder` on `test_day`, its standard
// input a pipe the test feeds as it goes: started at construction, `args`
// given as they are (no shell), its standard output and error appended to
// the files named (the test's own where a name is empty). Its feed is ended
// and the run waited for at the end, where the test has not done so.
class FedRun {
public:
    FedRun(const std::filesystem::path& folder, const char* program, const std::vector<std::string>& args = {},
           const std::string& out = {}, const std::string& err = {})
    {
        // The test's end of the pipe reaches no other run: each run sees the
        // end of its input when its own feed ends.
        int feed[2] = {-1, -1};
        if (pipe2(feed, O_CLOEXEC) != 0) {
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            dup2(feed[0], STDIN_FILENO);
            for (const auto& [name, fd] : {std::pair{out, STDOUT_FILENO}, std::pair{err, STDERR_FILENO}}) {
                if (!name.empty()) {
                    const int file = open(name.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
                    if (file < 0 || dup2(file, fd) < 0) {
                        _exit(127);
                    }
                }
            }
            const char* asan = std::getenv("ASAN_OPTIONS");
            const std::string asan_options = (asan != nullptr && *asan != '\0' ? std::string(asan) + ":" : std::string()) +
                                             "verify_asan_link_order=0";
            setenv("ASAN_OPTIONS", asan_options.c_str(), 1);
            setenv("LD_PRELOAD", AUD_IO_FAULTS, 1);
            setenv("AUD_FAULT_TODAY", test_day.c_str(), 1);
            std::vector<char*> argv{const_cast<char*>(program)};
            for (const std::string& arg : args) {
                argv.push_back(const_cast<char*>(arg.c_str()));
            }
            argv.push_back(nullptr);
            if (chdir(folder.c_str()) == 0) {
                execv(program, argv.data());
            }
            _exit(127);
        }
        close(feed[0]);
        if (pid_ < 0) {
            close(feed[1]);
            return;
        }
        feed_ = feed[1];
    }
    ~FedRun()
    {
        end_feed();
        wait();
    }
    FedRun(const FedRun&) = delete;
    FedRun& operator=(const FedRun&) = delete;

    // Whether the run started; a test asserts it first.
    bool started() const { return pid_ > 0 && feed_ >= 0; }
    pid_t pid() const { return pid_; }

    // Gives `bytes` to the run, a chunk at a time, until all are given or
    // the run takes no more (it ended, or stopped reading): the number
    // given. A run that stopped reading ends the feeding, not the test.
    std::size_t feed(std::string_view bytes)
    {
        const auto saved = std::signal(SIGPIPE, SIG_IGN);
        std::size_t fed = 0;
        while (feed_ >= 0 && fed < bytes.size()) {
            const ssize_t n = write(feed_, bytes.data() + fed, std::min<std::size_t>(1 << 16, bytes.size() - fed));
            if (n <= 0) {
                break;
            }
            fed += static_cast<std::size_t>(n);
        }
        std::signal(SIGPIPE, saved);
        return fed;
    }

    // The end of the run's input.
    void end_feed()
    {
        if (feed_ >= 0) {
            close(feed_);
            feed_ = -1;
        }
    }

    // Waits for the run to end (its feed ended or not): its raw wait status,
    // the same on every call.
    int wait()
    {
        if (pid_ > 0 && !waited_) {
            waitpid(pid_, &raw_, 0);
            waited_ = true;
        }
        return raw_;
    }

private:
    pid_t pid_ = -1;
    int feed_ = -1;
    bool waited_ = false;
    int raw_ = -1;
};

}  // namespace aud::test

// Where a tool a test runs is missing the test is skipped, but not under CI.
#define REQUIRE_TOOL(why)                                                           \
    do {                                                                            \
        const char* ci = std::getenv("CI");                                         \
        if (ci != nullptr && std::string(ci) == "true") {                           \
            FAIL() << (why);                                                        \
        }                                                                           \
        GTEST_SKIP() << (why);                                                      \
    } while (false)

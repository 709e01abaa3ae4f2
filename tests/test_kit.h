#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace aud::test {

// Empty for anything but a regular file: a record path may be a folder or a
// link to an endless device.
inline std::string read_file(const std::filesystem::path& path)
{
    if (!std::filesystem::is_regular_file(path)) {
        return {};
    }
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_file(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string golden(const std::string& name)
{
    return read_file(std::filesystem::path(GOLDEN_DIR) / name);
}

// Hands out `text` in pieces of at most `piece` bytes, as a record's byte
// source does: a block may arrive cut anywhere.
inline auto pieces_of(std::string text, std::size_t piece)
{
    return [text = std::move(text), piece, at = std::size_t{0}](char* buffer, std::size_t capacity,
                                                                 auto& /*status*/) mutable {
        const std::size_t n = std::min({piece, capacity, text.size() - at});
        std::memcpy(buffer, text.data() + at, n);
        at += n;
        return n;
    };
}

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

// A fresh folder, removed with everything in it at the end of the test.
class TempDir {
public:
    TempDir()
    {
        std::random_device random;
        path_ = std::filesystem::temp_directory_path() /
                ("aud-screen-test-" + std::to_string(random()) + std::to_string(random()));
        std::filesystem::create_directories(path_);
    }
    ~TempDir()
    {
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// A character device of the test's own in `dir`, with the null device's
// numbers, so that no test ever points a program at a system device: were
// a refusal to regress, a system device would be replaced or written to.
// None where the system does not let the test make one (not root, or a
// container without the right); the caller skips saying so.
inline std::optional<std::filesystem::path> own_null_device(const TempDir& dir, const std::string& name)
{
    const std::filesystem::path path = dir / name;
    if (mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
        return std::nullopt;
    }
    return path;
}

// The same for a device that is always full, as the system's /dev/full: a
// write fails with ENOSPC, whatever it writes.
inline std::optional<std::filesystem::path> own_full_device(const TempDir& dir, const std::string& name)
{
    const std::filesystem::path path = dir / name;
    if (mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) {
        return std::nullopt;
    }
    return path;
}

// The path of a device of the test's own in its temporary folder, or the
// test is skipped, saying why: tests never write to the system's devices.
#define AUD_OWN_DEVICE(variable, maker, dir, name)                                                          \
    const std::optional<std::filesystem::path> variable##_device = aud::test::maker(dir, name);             \
    if (!variable##_device) {                                                                             \
        GTEST_SKIP() << "cannot make a device of the test's own (mknod needs root): " << (dir / name);     \
    }                                                                                                     \
    const std::string variable = variable##_device->string()

// Holds an exclusive lock on the whole of a file, as another run of the
// program would, and may append to the file while it holds it.
class HeldLock {
public:
    explicit HeldLock(const std::filesystem::path& path)
        : fd_(open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600))
    {
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        locked_ = fd_ >= 0 && fcntl(fd_, F_OFD_SETLK, &lock) == 0;
    }
    ~HeldLock() { release(); }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;

    bool locked() const { return locked_; }
    bool append(const std::string& bytes) const
    {
        return write(fd_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }
    void release()
    {
        if (fd_ >= 0) {
            close(fd_);
            fd_ = -1;
        }
    }

private:
    int fd_;
    bool locked_ = false;
};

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

// A run of `program` under way in `folder` on `test_day`, fed through a
// pipe: the test writes to `feed`, closes it, and waits for `pid`.
struct FedRun {
    pid_t pid;
    int feed;
};

// Starts `program` with `args` as given, its standard input the pipe, its
// standard output and error into the files named (the test's own where a
// name is empty).
inline FedRun start_fed(const std::filesystem::path& folder, const char* program, const std::vector<std::string>& args,
                        const std::string& out = {}, const std::string& err = {})
{
    int feed[2] = {-1, -1};
    if (pipe(feed) != 0) {
        return {-1, -1};
    }
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(feed[0], STDIN_FILENO);
        close(feed[0]);
        close(feed[1]);
        for (const auto& [name, fd] : {std::pair{out, STDOUT_FILENO}, std::pair{err, STDERR_FILENO}}) {
            if (!name.empty()) {
                const int file = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                if (file < 0 || dup2(file, fd) < 0) {
                    _exit(127);
                }
            }
        }
        const char* asan = std::getenv("ASAN_OPTIONS");
        const std::string asan_options =
            (asan != nullptr && *asan != '\0' ? std::string(asan) + ":" : std::string()) + "verify_asan_link_order=0";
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
    return {pid, feed[1]};
}

// CR LF wherever the writer writes LF.
inline std::string with_crlf(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        out += c == '\n' ? "\r\n" : std::string(1, c);
    }
    return out;
}

// One system call as `strace -o` writes it: its name, its arguments (after
// the opening parenthesis), the first of them, and its result.
struct TracedCall {
    std::string name;
    std::string args;
    std::string first_arg;
    std::string result;
};

// The calls of an strace output that did not fail, in order.
inline std::vector<TracedCall> succeeded_calls(const std::string& trace)
{
    std::vector<TracedCall> calls;
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        TracedCall call;
        call.name = line.substr(0, line.find('('));
        call.args = line.substr(call.name.size() + 1);
        call.first_arg = call.args.substr(0, call.args.find_first_of(",)"));
        call.result = line.substr(line.rfind("= ") + 2);
        if (!call.result.starts_with("-1")) {
            calls.push_back(std::move(call));
        }
    }
    return calls;
}

// The attributes of every `name` element of an XML text written with
// double-quoted attributes, in document order; "#text" holds the text up to
// the next tag.
inline std::vector<std::map<std::string, std::string>> xml_elements(const std::string& xml, const std::string& name)
{
    std::vector<std::map<std::string, std::string>> elements;
    const std::regex tag("<" + name + "((?:\\s+[\\w:-]+=\"[^\"]*\")*)\\s*/?>([^<]*)");
    const std::regex attribute("([\\w:-]+)=\"([^\"]*)\"");
    for (std::sregex_iterator at(xml.begin(), xml.end(), tag), end; at != end; ++at) {
        std::map<std::string, std::string> element;
        const std::string attributes = (*at)[1];
        for (std::sregex_iterator a(attributes.begin(), attributes.end(), attribute); a != end; ++a) {
            element[(*a)[1]] = (*a)[2];
        }
        element["#text"] = (*at)[2];
        elements.push_back(std::move(element));
    }
    return elements;
}

// Whether xmllint finds `path` well-formed XML; none where xmllint is not
// installed (Debian package libxml2-utils).
inline std::optional<bool> xmllint_well_formed(const std::filesystem::path& path)
{
    if (!installed("xmllint")) {
        return std::nullopt;
    }
    return std::system(("xmllint --noout '" + path.string() + "'").c_str()) == 0;
}

}  // namespace aud::test

// The built program driven as a person at a terminal would drive it: each
// answer is typed only once its whole question is on screen.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <optional>
#include <random>
#include <sstream>
#include <thread>

#include "interview/standard_input.h"
#include "kit/files.h"
#include "kit/programs.h"

namespace {

using aud::test::golden;
using aud::test::HeldLock;
using aud::test::read_file;
using aud::test::TempDir;
using namespace std::chrono_literals;

struct Child {
    pid_t pid = -1;
    int to_child = -1;    // what the operator types
    int from_child = -1;  // what the screen shows
};

[[noreturn]] void exec_tool(const TempDir& dir)
{
    if (chdir(dir.path().c_str()) == 0) {
        execl(AUD_SCREEN_BINARY, "aud-screen", static_cast<char*>(nullptr));
    }
    _exit(127);
}

// Which of standard input and standard error are the terminal; standard
// output always is. Input that is not comes through a pipe, errors that are
// not go to err.txt.
enum class OnTerminal { input_and_errors, input_only, errors_only };

// A pseudo-terminal in canonical mode, as a login shell leaves it, but with
// echo and output processing off so the screen holds exactly what the tool
// wrote; with `echo`, what is typed shows too, and Ctrl-C as ^C.
Child start_on_terminal(const TempDir& dir, OnTerminal on_terminal = OnTerminal::input_and_errors,
                        bool echo = false)
{
    int in[2] = {-1, -1};
    if (on_terminal == OnTerminal::errors_only && pipe(in) != 0) {
        return {};
    }
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        termios mode{};
        tcgetattr(STDIN_FILENO, &mode);
        mode.c_lflag |= ICANON | ISIG;
        if (echo) {
            mode.c_lflag |= ECHO | ECHOCTL;
        } else {
            mode.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        }
        mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        tcsetattr(STDIN_FILENO, TCSANOW, &mode);
        if (on_terminal == OnTerminal::errors_only) {
            dup2(in[0], STDIN_FILENO);
            close(in[0]), close(in[1]);
        }
        if (on_terminal == OnTerminal::input_only) {
            dup2(open((dir / "err.txt").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600), STDERR_FILENO);
        }
        exec_tool(dir);
    }
    if (on_terminal == OnTerminal::errors_only) {
        close(in[0]);
        return {pid, in[1], master};
    }
    return {pid, master, master};
}

// `in_child` runs in the child just before the program starts.
Child start_on_pipes(const TempDir& dir, void (*in_child)() = [] {})
{
    int in[2];
    int out[2];
    if (pipe(in) != 0 || pipe(out) != 0) {
        return {};
    }
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        close(in[0]), close(in[1]), close(out[0]), close(out[1]);
        const int err = open((dir / "err.txt").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        dup2(err, STDERR_FILENO);
        in_child();
        exec_tool(dir);
    }
    close(in[0]);
    close(out[1]);
    return {pid, in[1], out[0]};
}

// Reads what the tool shows until `screen` holds at least `length` bytes or
// `patience` passes without any.
void read_screen(const Child& child, std::string& screen, std::size_t length,
                 std::chrono::milliseconds patience)
{
    pollfd fd{child.from_child, POLLIN, 0};
    while (screen.size() < length && poll(&fd, 1, static_cast<int>(patience.count())) > 0) {
        char buffer[4096];
        const ssize_t got = read(child.from_child, buffer, sizeof buffer);
        if (got <= 0) {
            return;
        }
        screen.append(buffer, static_cast<std::size_t>(got));
    }
}

void type(const Child& child, const std::string& keys)
{
    ASSERT_EQ(write(child.to_child, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
}

// The raw wait status, or nothing when the program was still running after
// `patience` (it is killed then).
std::optional<int> wait_for_end(pid_t pid, std::chrono::milliseconds patience)
{
    for (auto waited = 0ms; waited < patience; waited += 5ms) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            return status;
        }
        std::this_thread::sleep_for(5ms);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return std::nullopt;
}

// The exit status, or -1 when the program did not exit by itself.
int wait_for_exit(pid_t pid, std::chrono::milliseconds patience)
{
    const std::optional<int> status = wait_for_end(pid, patience);
    return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
}

bool killed_by(std::optional<int> status, int signal)
{
    return status && WIFSIGNALED(*status) && WTERMSIG(*status) == signal;
}

// Where the typical run waits: the end of the prompt before each of its
// eighteen reads and before the closing pause, each found after the one
// before it in the expected transcript.
std::vector<std::size_t> waiting_points(const std::string& transcript)
{
    const char* prompt_ends[] = {
        "TODAYS DATE  DD/MM/YYYY \n", "FIRST NAME \n", "LAST NAME \n",
        "Date Of Birth DD/MM/YYYY \n", "than was intended. \n", "control alcohol use.\n ",
        "from its effects. \n", "urge to use alcohol. \n", "school, or home. \n",
        "effects of alcohol.\n", "because of alcohol use. \n", "physically hazardous. \n",
        "caused or exacerbated by alcohol. \n", "of alcohol.\n\n", "withdrawal symptoms.\n\n",
        "ADDITIONAL SPECIFIERS: \n\n", "12 MONTHS OR LONGER \n", "general public \n",
        "exit...\n\n"};
    std::vector<std::size_t> points;
    std::size_t from = 0;
    for (std::string_view end : prompt_ends) {
        const std::size_t at = transcript.find(end, from);
        EXPECT_NE(at, std::string::npos) << end;
        from = at + end.size();
        points.push_back(from);
    }
    return points;
}

constexpr std::string_view how_to_answer = "aud-screen: answer each criterion and specifier with y or n, then Enter\n";
constexpr std::string_view hidden_question =
    "aud-screen: the early-remission question is not asked for a score of 1 or more; type n, then Enter\n";

// What the screen shows of the typical run, and where in it the run waits
// for each read: the transcript, and at a terminal the two guidance lines
// right before the reads they concern.
struct Screen {
    std::string text;
    std::vector<std::size_t> points;
};

Screen typical_screen(bool guided)
{
    Screen screen{golden("typical.stdout"), waiting_points(golden("typical.stdout"))};
    auto insert_before_read = [&](std::size_t read, std::string_view line) {
        screen.text.insert(screen.points[read], line);
        for (std::size_t later = read; later < screen.points.size(); ++later) {
            screen.points[later] += line.size();
        }
    };
    if (guided) {
        constexpr std::size_t criterion_1_read = 4;
        constexpr std::size_t early_remission_read = 15;  // hidden: the score is 3
        insert_before_read(criterion_1_read, how_to_answer);
        insert_before_read(early_remission_read, hidden_question);
    }
    return screen;
}

std::vector<std::string> typical_keys()
{
    std::istringstream in(golden("typical.stdin"));
    std::vector<std::string> keys;
    for (std::string word; in >> word;) {
        keys.push_back(word + "\n");
    }
    return keys;
}

// Types the typical run answer by answer. Before each answer the screen must
// show the transcript exactly up to that answer's question and nothing
// after it: the tool flushed its prompt and is waiting.
void play_typical_session(const Child& child, const TempDir& dir, const Screen& expected)
{
    ASSERT_GT(child.pid, 0);
    const std::string& transcript = expected.text;
    const std::string record = golden("typical.record");
    constexpr std::size_t first_specifier_read = 15;
    const std::vector<std::size_t>& points = expected.points;
    const std::vector<std::string> keys = typical_keys();
    ASSERT_EQ(keys.size() + 1, points.size());

    std::string screen;
    for (std::size_t read = 0; read < points.size(); ++read) {
        SCOPED_TRACE("before read " + std::to_string(read + 1));
        read_screen(child, screen, points[read], 5s);
        read_screen(child, screen, points[read] + 1, 50ms);
        ASSERT_EQ(screen, transcript.substr(0, points[read]));
        if (read == 4) {
            type(child, "\n");  // an empty line answers nothing
            read_screen(child, screen, points[read] + 1, 300ms);
            ASSERT_EQ(screen.size(), points[read]) << "an empty line must not answer";
        }
        if (read == first_specifier_read) {
            ASSERT_EQ(read_file(dir / "etohdsmv.txt"), record.substr(0, record.find("\n\nADDITIONAL")))
                << "block 1 must be in the record once the diagnosis is shown";
        }
        if (read < keys.size()) {
            type(child, keys[read]);
        }
    }
    ASSERT_EQ(read_file(dir / "etohdsmv.txt"), record) << "block 2 must be in the record before the pause";
    int status = 0;
    ASSERT_EQ(waitpid(child.pid, &status, WNOHANG), 0) << "the pause must wait for one more Enter";
    // The Enter after the last answer was the first of the two the pause
    // takes, so one more ends the run.
    type(child, "\n");
    EXPECT_EQ(wait_for_exit(child.pid, 5s), 0);
    read_screen(child, screen, transcript.size() + 1, 50ms);
    EXPECT_EQ(screen, transcript);
    EXPECT_EQ(read_file(dir / "etohdsmv.txt"), record);
}

// At a terminal the two reads the screen is silent about are preceded by a
// guidance line each.
TEST(Terminal, TypicalSessionTypedKeyByKeyEndsWithOneMoreEnter)
{
    TempDir dir;
    const Child child = start_on_terminal(dir);
    play_typical_session(child, dir, typical_screen(true));
    close(child.to_child);
}

// Guidance is for a person who types at the terminal and reads its error
// stream there; with either one elsewhere, standard error stays as it was.
TEST(Terminal, NoGuidanceUnlessInputAndErrorsAreBothTheTerminal)
{
    for (const OnTerminal on_terminal : {OnTerminal::input_only, OnTerminal::errors_only}) {
        SCOPED_TRACE(on_terminal == OnTerminal::input_only ? "errors to a file" : "input from a pipe");
        TempDir dir;
        const Child child = start_on_terminal(dir, on_terminal);
        play_typical_session(child, dir, typical_screen(false));
        EXPECT_EQ(read_file(dir / "err.txt"), "");
        close(child.to_child);
        if (child.from_child != child.to_child) {
            close(child.from_child);
        }
    }
}

TEST(Pipes, EachPromptIsReadableBeforeItsAnswerIsWritten)
{
    TempDir dir;
    const Child child = start_on_pipes(dir);
    play_typical_session(child, dir, typical_screen(false));
    EXPECT_EQ(read_file(dir / "err.txt"), "");
    close(child.to_child);
    close(child.from_child);
}

TEST(Terminal, CtrlDMidSessionEndsTheRunWithStatusTwo)
{
    TempDir dir;
    const Child child = start_on_terminal(dir);
    ASSERT_GT(child.pid, 0);
    std::string screen;
    type(child, "13/12/2026\nJane\n");
    type(child, "\x04");  // end of input on an empty line
    EXPECT_EQ(wait_for_exit(child.pid, 5s), 2);
    read_screen(child, screen, 1 << 20, 100ms);
    const std::string ending =
        "exit...\n\naud-screen: input ended before the assessment was complete\n";
    ASSERT_GE(screen.size(), ending.size());
    EXPECT_EQ(screen.substr(screen.size() - ending.size()), ending);
    const std::string record = read_file(dir / "etohdsmv.txt");
    EXPECT_EQ(record.rfind("FIRST NAME:  Jane\t LAST NAME:  \tTODAYS DATE:  13/12/2026\t", 0), 0u);
    close(child.to_child);
}

}  // namespace

namespace {

TEST(Pipes, AConsolePipeClosedByItsReaderStillLeavesTheRecord)
{
    TempDir dir;
    aud::test::write_file(dir / "in.txt", golden("typical.stdin"));
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    close(out[0]);  // nobody will ever read the console
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open((dir / "in.txt").c_str(), O_RDONLY);
        const int err = open((dir / "err.txt").c_str(), O_WRONLY | O_CREAT, 0600);
        dup2(in, STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        exec_tool(dir);
    }
    close(out[1]);
    EXPECT_EQ(wait_for_exit(pid, 5s), 1);
    EXPECT_EQ(read_file(dir / "etohdsmv.txt"), golden("typical.record"));
    EXPECT_EQ(read_file(dir / "err.txt"),
              "aud-screen: cannot write to standard output: the console output was lost\n");
}

}  // namespace

namespace {

// The typical session typed up to (not including) read `read`, then cut off
// by `signal`.
struct Interruption {
    const char* where;
    std::size_t read;
    std::optional<std::string> record;  // what the record holds afterwards, when written out here
    std::string record_start;           // else how it begins
    std::string after_prompt;           // on the screen after the prompt of that read
};

const std::string interrupted = "aud-screen: interrupted before the assessment was complete\n";
const std::string nothing_recorded = "aud-screen: nothing was recorded\n";

std::vector<Interruption> interruptions()
{
    const std::string typical = golden("typical.record");
    const std::size_t block_2 = typical.find("\n\nADDITIONAL");
    const std::string no_specifiers = golden("ends_after_criterion_3.record");
    std::string intake = golden("nothing_read.record");
    intake.replace(0, intake.find('\n'),
                   "FIRST NAME:  Jane\t LAST NAME:  \tTODAYS DATE:  13/12/2026\t Clients Date Of Birth:  ");
    // The credit's digest of that first block, from `xxhsum -H3`.
    intake.replace(intake.rfind("(recorded by"), std::string::npos,
                   "(recorded by aud-screen for Jane , born , screened 13/12/2026, first block 3bb9d3fa64cafa3b)");
    // The typical first block, and its digest in the credit.
    std::string after_block_1 =
        typical.substr(0, block_2) + no_specifiers.substr(no_specifiers.find("\n\nADDITIONAL"));
    after_block_1.replace(after_block_1.size() - 17, 16, typical.substr(typical.size() - 17, 16));
    const std::string names = "FIRST NAME:  Jane\t LAST NAME:  Doe\tTODAYS DATE:  13/12/2026\t";
    // Criterion 2's prompt leaves the cursor in its line: the error line
    // starts a line of its own.
    return {
        {"at the date", 0, "", "", interrupted + nothing_recorded},
        {"at the first name", 1, "", "", interrupted + nothing_recorded},
        {"during the intake", 2, intake, "", interrupted},
        {"at criterion 2", 5, std::nullopt, names, "\n" + interrupted},
        {"at criterion 5", 8, std::nullopt, names, interrupted},
        {"after block 1", 15, after_block_1, "", interrupted},
        {"at the closing pause", 18, typical, "", ""},
    };
}

// What the record holds when the run was cut off after its first block.
std::string after_block_1_record()
{
    for (const Interruption& cut : interruptions()) {
        if (cut.read == 15) {
            return *cut.record;
        }
    }
    return {};
}

// Nothing more of the dialogue after the signal: the screen ends with the
// prompt the run waited at, then the error lines on lines of their own.
TEST(Terminal, ASessionCutOffBySignalRecordsWhatWasReadAndDiesByThatSignal)
{
    const Screen expected = typical_screen(true);
    const std::string& transcript = expected.text;
    const std::vector<std::size_t>& points = expected.points;
    const std::vector<std::string> keys = typical_keys();
    for (const int signal : {SIGHUP, SIGINT, SIGTERM}) {
        for (const Interruption& cut : interruptions()) {
            SCOPED_TRACE(std::string(strsignal(signal)) + " " + cut.where);
            TempDir dir;
            const Child child = start_on_terminal(dir);
            ASSERT_GT(child.pid, 0);
            std::string screen;
            for (std::size_t read = 0; read < cut.read; ++read) {
                read_screen(child, screen, points[read], 5s);
                type(child, keys[read]);
            }
            read_screen(child, screen, points[cut.read], 5s);
            ASSERT_EQ(screen, transcript.substr(0, points[cut.read]));
            kill(child.pid, signal);
            EXPECT_TRUE(killed_by(wait_for_end(child.pid, 5s), signal));
            read_screen(child, screen, 1 << 20, 100ms);
            EXPECT_EQ(screen, transcript.substr(0, points[cut.read]) + cut.after_prompt);
            const std::string record = read_file(dir / "etohdsmv.txt");
            if (cut.record) {
                EXPECT_EQ(record, *cut.record);
            } else {
                EXPECT_TRUE(record.starts_with(cut.record_start)) << record.substr(0, 100);
            }
            if (cut.read < 2) {
                EXPECT_FALSE(std::filesystem::exists(dir / "etohdsmv.txt"));
                EXPECT_FALSE(std::filesystem::exists(dir / "etohdsmv.txt.seal"));
            }
            close(child.to_child);
        }
    }
}

// Ctrl-C at a terminal that echoes it: the error lines start below the ^C,
// not glued to it.
TEST(Terminal, CtrlCBeforeTheFirstNameLeavesNoRecordAndItsLinesBelowTheCaret)
{
    for (const bool date_typed : {false, true}) {
        SCOPED_TRACE(date_typed ? "at the first name" : "at the date");
        TempDir dir;
        const Child child = start_on_terminal(dir, OnTerminal::input_and_errors, true);
        ASSERT_GT(child.pid, 0);
        const std::string transcript = golden("typical.stdout");
        const std::vector<std::size_t> points = waiting_points(transcript);
        std::string screen;
        read_screen(child, screen, points[0], 5s);
        std::string expected = transcript.substr(0, points[0]);
        if (date_typed) {
            type(child, "13/12/2026\n");
            expected += "13/12/2026\n" + transcript.substr(points[0], points[1] - points[0]);
            read_screen(child, screen, expected.size(), 5s);
        }
        type(child, "\x03");
        EXPECT_TRUE(killed_by(wait_for_end(child.pid, 5s), SIGINT));
        read_screen(child, screen, 1 << 20, 100ms);
        EXPECT_EQ(screen, expected + "^C\n" + interrupted + nothing_recorded);
        EXPECT_FALSE(std::filesystem::exists(dir / "etohdsmv.txt"));
        close(child.to_child);
    }
}

// A signal may land anywhere: before the program is ready for it, while a
// read is about to wait, while it waits, while it writes. Every run must die
// by it and leave only whole reports.
TEST(Pipes, SignalsAtRandomMomentsLeaveOnlyWholeReports)
{
    TempDir dir;
    std::string input = golden("typical.stdin");
    input.pop_back();  // the run then waits at the closing pause
    // How long a run takes from its start to the closing pause here (much
    // longer under a sanitizer): the signals land anywhere in that span.
    const auto started = std::chrono::steady_clock::now();
    {
        const Child child = start_on_pipes(dir);
        ASSERT_GT(child.pid, 0);
        type(child, input);
        std::string screen;
        read_screen(child, screen, golden("typical.stdout").size(), 5s);
        ASSERT_EQ(screen, golden("typical.stdout"));
        kill(child.pid, SIGTERM);
        ASSERT_TRUE(killed_by(wait_for_end(child.pid, 5s), SIGTERM));
        close(child.to_child);
        close(child.from_child);
    }
    const auto span = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    std::mt19937 random(20261213);
    std::uniform_int_distribution<long> delay_us(0, span.count() * 3 / 2);
    for (int run = 0; run < 200; ++run) {
        const Child child = start_on_pipes(dir);
        ASSERT_GT(child.pid, 0);
        type(child, input);
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
        kill(child.pid, SIGTERM);
        ASSERT_TRUE(killed_by(wait_for_end(child.pid, 5s), SIGTERM)) << "run " << run;
        close(child.to_child);
        close(child.from_child);
    }
    const std::string record = read_file(dir / "etohdsmv.txt");
    // A run cut off before it read the first name leaves nothing.
    const std::string reports[] = {golden("typical.record")};
    int counted = 0;
    for (std::size_t at = 0; at < record.size(); ++counted) {
        const std::string_view rest = std::string_view(record).substr(at);
        const auto whole = std::find_if(std::begin(reports), std::end(reports),
                                        [&](const std::string& report) { return rest.starts_with(report); });
        ASSERT_NE(whole, std::end(reports)) << "a broken report at byte " << at;
        at += whole->size();
    }
    EXPECT_GT(counted, 1) << "no run but the first got as far as its record";
}

// Standard input left non-blocking: the answers arrive a moment after the
// first read, which must wait for them.
TEST(Pipes, ANonBlockingStandardInputIsWaitedOn)
{
    TempDir dir;
    const Child child = start_on_pipes(dir, [] { fcntl(STDIN_FILENO, F_SETFL, fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK); });
    ASSERT_GT(child.pid, 0);
    std::this_thread::sleep_for(300ms);
    type(child, golden("typical.stdin"));
    std::string screen;
    read_screen(child, screen, golden("typical.stdout").size(), 5s);
    EXPECT_EQ(wait_for_exit(child.pid, 5s), 0);
    EXPECT_EQ(screen, golden("typical.stdout"));
    EXPECT_EQ(read_file(dir / "etohdsmv.txt"), golden("typical.record"));
    close(child.to_child);
    close(child.from_child);
}

// As under nohup: a signal ignored when the program starts stays ignored,
// and the session goes on to its end.
TEST(Pipes, ASignalIgnoredAtTheStartStaysIgnored)
{
    TempDir dir;
    const Child child = start_on_pipes(dir, [] { signal(SIGINT, SIG_IGN); });
    ASSERT_GT(child.pid, 0);
    std::string screen;
    read_screen(child, screen, waiting_points(golden("typical.stdout"))[0], 5s);
    kill(child.pid, SIGINT);
    std::this_thread::sleep_for(100ms);
    type(child, golden("typical.stdin"));
    EXPECT_EQ(wait_for_exit(child.pid, 5s), 0);
    EXPECT_EQ(read_file(dir / "etohdsmv.txt"), golden("typical.record"));
    EXPECT_EQ(read_file(dir / "err.txt"), "");
    close(child.to_child);
    close(child.from_child);
}

}  // namespace

namespace {

// The diagnosis is on screen before its block goes to the record: over a
// pipe too, the practitioner reads it while the block still waits for
// another run's lock.
TEST(Pipes, TheDiagnosisIsReadableWhileItsBlockWaitsForTheLock)
{
    TempDir dir;
    HeldLock lock(dir / "etohdsmv.txt");
    ASSERT_TRUE(lock.locked());
    const Child child = start_on_pipes(dir);
    ASSERT_GT(child.pid, 0);
    type(child, golden("typical.stdin"));
    const std::string transcript = golden("typical.stdout");
    const std::string diagnosis = "\t  DSM v - 305.00 / ICD-10-CM (F10.10)    Mild Severity\n";
    const std::size_t diagnosis_end = transcript.find(diagnosis) + diagnosis.size();
    std::string screen;
    read_screen(child, screen, diagnosis_end, 5s);
    read_screen(child, screen, diagnosis_end + 1, 300ms);
    EXPECT_EQ(screen, transcript.substr(0, diagnosis_end));
    EXPECT_EQ(read_file(dir / "etohdsmv.txt"), "") << "the block did not wait for the lock";

    lock.release();
    read_screen(child, screen, transcript.size() + 1, 5s);
    EXPECT_EQ(wait_for_exit(child.pid, 5s), 0);
    EXPECT_EQ(screen, transcript);
    EXPECT_EQ(read_file(dir / "etohdsmv.txt"), golden("typical.record"));
}

// Two session-ending signals sent at once: the program dies by the first,
// whichever is handled first by the kernel's order.
TEST(Pipes, OfTwoSignalsSentAtOnceTheFirstIsTheOneTheProgramDiesBy)
{
    const std::size_t first_prompt = waiting_points(golden("typical.stdout"))[0];
    for (int run = 0; run < 20; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        TempDir dir;
        const Child child = start_on_pipes(dir);
        ASSERT_GT(child.pid, 0);
        std::string screen;
        read_screen(child, screen, first_prompt, 5s);
        kill(child.pid, SIGINT);
        kill(child.pid, SIGTERM);
        const std::optional<int> status = wait_for_end(child.pid, 5s);
        EXPECT_TRUE(killed_by(status, SIGINT)) << (status && WIFSIGNALED(*status) ? strsignal(WTERMSIG(*status)) : "");
        close(child.to_child);
        close(child.from_child);
    }
}

// The verdict is the last line also when a signal cuts the session off.
TEST(Pipes, TheVerdictIsTheLastLineUnderASignal)
{
    TempDir dir;
    const Child child = start_on_pipes(dir);
    ASSERT_GT(child.pid, 0);
    type(child, "13/12/2026\nJane\nDoe\n01/02/1980\ny\nyes\n");  // criteria 1 to 4
    std::string screen;
    read_screen(child, screen, waiting_points(golden("typical.stdout"))[8], 5s);  // criterion 5 asked
    std::this_thread::sleep_for(50ms);
    kill(child.pid, SIGTERM);
    EXPECT_TRUE(killed_by(wait_for_end(child.pid, 5s), SIGTERM));
    EXPECT_EQ(read_file(dir / "err.txt"),
              "aud-screen: criterion 3: answer 'e' is neither y nor n and does not count\n"
              "aud-screen: criterion 4: answer 's' is neither y nor n and does not count\n" +
                  interrupted +
                  "aud-screen: 2 answers did not count, so the score and diagnosis are not valid: screen the "
                  "client again\n");
    close(child.to_child);
    close(child.from_child);
}

// A signal that lands after a read has checked for one and before it starts
// to wait must still end that wait.
TEST(StandardInputSignals, ASignalJustBeforeTheWaitEndsTheRead)
{
    int input[2];
    ASSERT_EQ(pipe(input), 0);  // its write end stays open: no input, and no end of it
    const pid_t pid = fork();
    if (pid == 0) {
        aud::catch_session_ending_signals();
        aud::StandardInput source(input[0], [] { raise(SIGTERM); });
        const bool ended = std::char_traits<char>::eq_int_type(source.sgetc(), std::char_traits<char>::eof());
        _exit(ended && source.status().message() == "interrupted before the assessment was complete" ? 0 : 1);
    }
    EXPECT_EQ(wait_for_exit(pid, 3s), 0) << "the read went on waiting after the signal";
    close(input[0]);
    close(input[1]);
}

// Another program holds the record's lock while the first block is due. One
// signal does not end the wait: the report is whole once the lock is given
// back. A second signal gives the wait up, and the block with it.
TEST(Pipes, ASignalWaitsForTheRecordLockAndASecondOneGivesTheWaitUp)
{
    const std::string transcript = golden("typical.stdout");
    const std::size_t diagnosis_shown = transcript.find("\n\nADDITIONAL");
    std::string criteria_answered;
    for (std::size_t read = 0; read < 15; ++read) {
        criteria_answered += typical_keys()[read];
    }
    for (const int signals : {1, 2}) {
        SCOPED_TRACE(std::to_string(signals) + " signal(s)");
        TempDir dir;
        HeldLock lock(dir / "etohdsmv.txt");
        ASSERT_TRUE(lock.locked());
        const Child child = start_on_pipes(dir);
        ASSERT_GT(child.pid, 0);
        type(child, criteria_answered);
        std::string screen;
        read_screen(child, screen, diagnosis_shown, 5s);
        read_screen(child, screen, diagnosis_shown + 1, 200ms);
        ASSERT_EQ(screen, transcript.substr(0, diagnosis_shown)) << "the first block must wait for the lock";

        kill(child.pid, SIGINT);
        std::this_thread::sleep_for(300ms);
        if (signals == 1) {
            int raw = 0;
            ASSERT_EQ(waitpid(child.pid, &raw, WNOHANG), 0) << "one signal must not end the wait";
            lock.release();
            EXPECT_TRUE(killed_by(wait_for_end(child.pid, 5s), SIGINT));
            EXPECT_EQ(read_file(dir / "etohdsmv.txt"), after_block_1_record());
            EXPECT_EQ(read_file(dir / "err.txt"), interrupted);
        } else {
            const auto sent = std::chrono::steady_clock::now();
            kill(child.pid, SIGTERM);
            EXPECT_TRUE(killed_by(wait_for_end(child.pid, 5s), SIGINT)) << "the first signal is kept";
            EXPECT_LT(std::chrono::steady_clock::now() - sent, 2s) << "the wait must end promptly";
            EXPECT_EQ(read_file(dir / "etohdsmv.txt"), "");
            EXPECT_EQ(read_file(dir / "err.txt"),
                      "aud-screen: cannot write record file etohdsmv.txt: interrupted while waiting for the record "
                      "file lock\n"
                      "aud-screen: cannot write record file etohdsmv.txt: the first block of this report was not "
                      "written\n" +
                          interrupted);
        }
        close(child.to_child);
        close(child.from_child);
    }
}

// At a terminal, Ctrl-C while the first block waits for another program's
// lock: once the lock is given back the run ends without asking for the
// hidden early-remission answer, which it will not read.
TEST(Terminal, NoGuidanceOnceASignalHasEndedTheSession)
{
    const std::string transcript = typical_screen(true).text;
    const std::size_t diagnosis_shown = transcript.find("\n\nADDITIONAL");
    TempDir dir;
    HeldLock lock(dir / "etohdsmv.txt");
    ASSERT_TRUE(lock.locked());
    const Child child = start_on_terminal(dir);
    ASSERT_GT(child.pid, 0);
    const std::vector<std::string> keys = typical_keys();
    std::string screen;
    read_screen(child, screen, typical_screen(true).points[0], 5s);  // the terminal is set up
    for (std::size_t read = 0; read < 15; ++read) {
        type(child, keys[read]);
    }
    read_screen(child, screen, diagnosis_shown, 5s);
    read_screen(child, screen, diagnosis_shown + 1, 200ms);
    ASSERT_EQ(screen, transcript.substr(0, diagnosis_shown)) << "the first block must wait for the lock";
    kill(child.pid, SIGINT);
    std::this_thread::sleep_for(200ms);
    lock.release();
    EXPECT_TRUE(killed_by(wait_for_end(child.pid, 5s), SIGINT));
    read_screen(child, screen, 1 << 20, 100ms);
    EXPECT_EQ(screen, transcript.substr(0, diagnosis_shown) + interrupted) << "nothing more of the dialogue";
    EXPECT_EQ(read_file(dir / "etohdsmv.txt"), after_block_1_record());
    close(child.to_child);
}

}  // namespace

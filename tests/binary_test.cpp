// The built program, run as a practitioner's shell would run it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "record/record_file.h"
#include "test_support.h"

namespace {

using aud::testing::golden;
using aud::testing::read_file;
using aud::testing::TempDir;
using aud::testing::write_file;

// The exit code and the two output files of one run, as `run_binary` collects them.
struct BinaryRun {
    int status;
    std::string out;
    std::string err;
};

// Runs the program in `dir` with `input` on standard input.
BinaryRun run_binary(const TempDir& dir, const std::string& input, const std::string& args = "",
                     const std::string& stdout_redirect = "> out.txt")
{
    write_file(dir / "in.txt", input);
    // The run changes into the test folder, so the record file is created there. Standard input,
    // output and error go to files in that folder, and `read_file` reads them back after the shell
    // returns.
    const std::string command = "cd '" + dir.path().string() + "' && '" AUD_SCREEN_BINARY "' " + args +
                                " < in.txt " + stdout_redirect + " 2> err.txt";
    const int raw = std::system(command.c_str());
    // A run ended by a signal is reported here, but its status is still read.
    EXPECT_TRUE(WIFEXITED(raw)) << command;
    return {WEXITSTATUS(raw), read_file(dir / "out.txt"), read_file(dir / "err.txt")};
}

TEST(Binary, TypicalRunWithAnyArgumentsIgnored)
{
    // Neither help, an unknown option nor a file name may change the run: output, record, error
    // and status must all match the run with no arguments.
    for (const std::string args : {"", "--help -x etohdsmv.txt"}) {
        SCOPED_TRACE(args);
        TempDir dir;
        const BinaryRun r = run_binary(dir, golden("typical.stdin"), args);
        EXPECT_EQ(r.out, golden("typical.stdout"));
        EXPECT_EQ(read_file(dir / "etohdsmv.txt"), golden("typical.record"));
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

TEST(Binary, ASecondRunAppendsItsReportDirectlyAfterTheFirst)
{
    TempDir dir;
    run_binary(dir, golden("typical.stdin"));
    const BinaryRun r = run_binary(dir, golden("all_no.stdin"));
    EXPECT_EQ(r.status, 0);
    // The second report follows the first with nothing between or lost, so the record is the two
    // golden records laid end to end.
    EXPECT_EQ(read_file(dir / "etohdsmv.txt"), golden("typical.record") + golden("all_no.record"));
}

TEST(Binary, EndOfInputEndsTheRunWithStatusTwo)
{
    // Input that is empty, stops after the first word, or stops partway through the answers must
    // each give the same error line.
    for (const std::string input : {"", "13/12/2026\n", "13/12/2026 Jane Doe 01/02/1980 y y n\n"}) {
        SCOPED_TRACE(input);
        TempDir dir;
        const BinaryRun r = run_binary(dir, input);
        EXPECT_EQ(r.err, "aud-screen: input ended before the assessment was complete\n");
        EXPECT_EQ(r.status, 2);
        const std::string record = read_file(dir / "etohdsmv.txt");
        // Even a cut-short run leaves a record that starts with the first-name field and holds the
        // closing text.
        EXPECT_EQ(record.rfind("FIRST NAME:  ", 0), 0u);
        EXPECT_NE(record.find("Thank you for completing the DSM V   "), std::string::npos);
    }
}

TEST(Binary, ARecordThatCannotBeWrittenFailsWithStatusOne)
{
    struct Case {
        void (*arrange)(const std::filesystem::path&);
        std::string reason;
    };
    // A folder in the record's place fails when the file is opened. The symbolic link to /dev/full
    // opens but fails on write, so both paths to the error are covered.
    const Case cases[] = {
        {[](const auto& path) { std::filesystem::create_directory(path); }, "Is a directory"},
        // Opening succeeds; the write fails.
        {[](const auto& path) { std::filesystem::create_symlink("/dev/full", path); },
         "No space left on device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        TempDir dir;
        c.arrange(dir / "etohdsmv.txt");
        const BinaryRun r = run_binary(dir, golden("typical.stdin"));
        EXPECT_EQ(r.out, golden("typical.stdout"));
        const std::string line = "aud-screen: cannot write record file etohdsmv.txt: " + c.reason + "\n";
        // The same error line is expected twice, with the console output still complete.
        EXPECT_EQ(r.err, line + line);
        EXPECT_EQ(r.status, 1);
    }
}

// As root, the run drops to the user nobody, for whom the test folder is
// read-only; any other user gets a folder made read-only.
TEST(Binary, AFolderWithoutWritePermissionFailsWithStatusOne)
{
    TempDir dir;
    std::string as_user;
    if (geteuid() == 0) {
        // Root would ignore the folder's permissions, so the run must drop to another user;
        // without setpriv, or when that user cannot reach the program, the test is skipped.
        if (std::system("setpriv --version > /dev/null 2>&1") != 0) {
            GTEST_SKIP() << "running as root without setpriv: cannot run as a user who lacks write permission";
        }
        as_user = "--reuid=nobody --regid=nogroup --clear-groups";
        if (std::system(("setpriv " + as_user + " test -x '" AUD_SCREEN_BINARY "'").c_str()) != 0) {
            GTEST_SKIP() << "the user nobody cannot reach the built program from here";
        }
    }
    write_file(dir / "in.txt", golden("typical.stdin"));
    // Write permission is removed for owner, group and others, so no new file can be made in the
    // folder.
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_write |
                                                 std::filesystem::perms::group_write |
                                                 std::filesystem::perms::others_write,
                                 std::filesystem::perm_options::remove);
    const std::string launcher = as_user.empty() ? "" : "setpriv " + as_user + " ";
    const std::string command = "cd '" + dir.path().string() + "' && " + launcher + "'" AUD_SCREEN_BINARY
                                "' < in.txt 2>&1 > /dev/null";
    std::string errors;
    FILE* run = popen(command.c_str(), "r");
    ASSERT_NE(run, nullptr);
    for (int c; (c = std::fgetc(run)) != EOF;) {
        errors.push_back(static_cast<char>(c));
    }
    const int raw = pclose(run);
    const std::string line = "aud-screen: cannot write record file etohdsmv.txt: Permission denied\n";
    EXPECT_EQ(errors, line + line);
    EXPECT_EQ(WEXITSTATUS(raw), 1);
    // A refused write must leave no record file behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "etohdsmv.txt"));
}

TEST(Binary, ConsoleOutputThatCannotBeWrittenFailsWithStatusOne)
{
    // /dev/full fails every write, and ">&-" runs the program with standard output closed.
    for (const std::string out : {"> /dev/full", ">&-"}) {
        SCOPED_TRACE(out);
        TempDir dir;
        const BinaryRun r = run_binary(dir, golden("typical.stdin"), "", out);
        EXPECT_EQ(read_file(dir / "etohdsmv.txt"), golden("typical.record"));
        // The record is still written in full; only the console output is reported lost.
        EXPECT_EQ(r.err, "aud-screen: cannot write to standard output: the console output was lost\n");
        EXPECT_EQ(r.status, 1);
    }
}

}  // namespace

namespace {

TEST(Binary, RunsStartedTogetherNeverTearEachOthersBlocks)
{
    // Each run writes two blocks, so 48 blocks must come out whole in one record.
    constexpr int runs = 24;
    TempDir dir;
    std::vector<FILE*> sessions;
    std::vector<std::string> blocks;
    std::vector<std::string> inputs;
    for (int i = 0; i < runs; ++i) {
        // Distinct names and distinct specifier answers make every block unique.
        const std::string name = "Client" + std::to_string(i);
        // Runs 0 to 23 answer the specifiers with letters 'a' to 'x', one per run.
        const char a = static_cast<char>('a' + i);
        const std::string input = "13/12/2026 " + name + " Doe 01/02/1980 y y n y n n n n n n n " +
                                  std::string{a, ' ', a, ' ', a} + "\n\n";
        aud::Assessment assessment;
        assessment.client = {"13/12/2026", name, "Doe", "01/02/1980"};
        const std::string answers = "yynynnnnnnn";
        std::copy(answers.begin(), answers.end(), assessment.answers.begin());
        // The answers hold three 'y', so the expected score is 3.
        assessment.score = 3;
        assessment.specifier_answers = {a, a, a};
        blocks.push_back(aud::assessment_block(assessment));
        blocks.push_back(aud::specifier_block(assessment));
        inputs.push_back(input);
    }
    // Every run starts and waits for its first answer; then all are answered
    // at once, so their record writes overlap.
    for (int i = 0; i < runs; ++i) {
        // `exec` makes the program itself the process that the "w" pipe feeds, and the one whose
        // exit `pclose` returns.
        const std::string command =
            "cd '" + dir.path().string() + "' && exec '" + AUD_SCREEN_BINARY + "' > /dev/null";
        sessions.push_back(popen(command.c_str(), "w"));
        ASSERT_NE(sessions.back(), nullptr);
    }
    // The pause lets every run start and wait on its input before any answers arrive.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (int i = 0; i < runs; ++i) {
        std::fputs(inputs[i].c_str(), sessions[i]);
        std::fflush(sessions[i]);
    }
    for (FILE* session : sessions) {
        EXPECT_EQ(pclose(session), 0);
    }

    const std::string record = read_file(dir / "etohdsmv.txt");
    std::size_t total = 0;
    for (const std::string& block : blocks) {
        // Every block is unique and must appear whole. Since the record's size also equals the sum
        // of the blocks, no bytes were added, lost or interleaved.
        EXPECT_NE(record.find(block), std::string::npos) << block.substr(0, 40);
        total += block.size();
    }
    EXPECT_EQ(record.size(), total);
}

}  // namespace

/*
 * Drives `run_assessment` with string streams and a record path inside a `TempDir`. Each run then
 * reports the console text, the error text, the record file's contents, the input left unread and
 * the exit status. The expected status is 0 for a complete run, 2 when input ends early and 1 when
 * the record or the console fails; a record failure takes precedence over incomplete input.
 */
#include "driver.h"

#include <gtest/gtest.h>

#include <sstream>

#include "record/record_file.h"
#include "test_support.h"

namespace aud {
namespace {

using testing::golden;
using testing::read_file;
using testing::TempDir;

// `unread_input` is whatever the run left in the input stream, which shows exactly how far the
// reads went.
struct Session {
    int status;
    std::string console;
    std::string errors;
    std::string record;
    std::string unread_input;
};

// With `console_override` set, the console text goes to that stream and the returned `console`
// field stays empty.
Session run_in(const TempDir& dir, const std::string& input, std::ostream* console_override = nullptr)
{
    std::istringstream in(input);
    std::ostringstream out;
    std::ostringstream errors;
    std::ostream& console = console_override != nullptr ? *console_override : out;
    const int status = run_assessment(in, console, errors, dir / "etohdsmv.txt");
    // The record is read back after the run, while `dir` still exists.
    return {status, out.str(), errors.str(), read_file(dir / "etohdsmv.txt"),
            std::string(std::istreambuf_iterator<char>(in), {})};
}

// The `TempDir` lives until `run_in` returns, so the record is read before the folder is removed.
Session run(const std::string& input)
{
    TempDir dir;
    return run_in(dir, input);
}

constexpr std::string_view input_ended = "aud-screen: input ended before the assessment was complete\n";

class GoldenSession : public ::testing::TestWithParam<std::string> {};

// The typical run, and a score-0 run with all three specifier questions.
INSTANTIATE_TEST_SUITE_P(Fixtures, GoldenSession, ::testing::Values("typical", "all_no"));

// Each parameter names a golden set whose `.stdin`, `.stdout` and `.record` files share that base
// name.
TEST_P(GoldenSession, TranscriptAndRecordMatchByteForByte)
{
    const Session s = run(golden(GetParam() + ".stdin"));
    EXPECT_EQ(s.console, golden(GetParam() + ".stdout"));
    EXPECT_EQ(s.record, golden(GetParam() + ".record"));
    EXPECT_EQ(s.errors, "");
    EXPECT_EQ(s.status, 0);
}

TEST(Session, WordsTypedTogetherFeedTheFollowingReads)
{
    // The four client reads take whole words in the order today, first name, last name and birth
    // date. Each criterion answer takes a single character, so `"02/03/1990"` yields the answers
    // `'0'`, `'2'` and `'/'`.
    const Session s = run("1 Feb\nJane Doe 02/03/1990 yes n\n");
    EXPECT_EQ(s.record.substr(0, s.record.find('\n')),
              "FIRST NAME:  Feb\t LAST NAME:  Jane\tTODAYS DATE:  1\t Clients Date Of Birth:  Doe");
    EXPECT_NE(s.record.find("than was intended. \t Answer:  0\n"), std::string::npos);
    EXPECT_NE(s.record.find("alcohol use.\t Answer:  2\n"), std::string::npos);
    EXPECT_NE(s.record.find("its effects. \t Answer:  /\n"), std::string::npos);
}

TEST(Session, TheClosingPauseTakesTheRestOfTheLastAnswerLineAndNothingMore)
{
    std::string input = golden("typical.stdin");
    // Replaces the last three bytes of the golden input so that the final answer line carries an
    // extra word and more input follows it.
    input.replace(input.size() - 3, 3, "y x\nnext");  // last answer "y x", then more input
    const Session s = run(input);
    EXPECT_EQ(s.unread_input, "\nnext");
    EXPECT_EQ(s.status, 0);
}

TEST(Session, EndOfInputDuringTheClosingPauseIsNoFailure)
{
    std::string input = golden("typical.stdin");
    // Dropping the last two bytes removes the Enter after the last answer and the Enter the
    // closing pause would read.
    input.resize(input.size() - 2);  // no Enter after the last answer, none at the pause
    const Session s = run(input);
    EXPECT_EQ(s.console, golden("typical.stdout"));
    EXPECT_EQ(s.record, golden("typical.record"));
    EXPECT_EQ(s.errors, "");
    EXPECT_EQ(s.status, 0);
}

// The eighteen reads of the typical run, in order: four words, eleven
// criterion answers, three specifier answers.
std::vector<std::string> typical_tokens()
{
    std::istringstream in(golden("typical.stdin"));
    std::vector<std::string> tokens;
    for (std::string word; in >> word;) {
        tokens.push_back(word);
    }
    return tokens;
}

// Builds the assessment the program should record from the given tokens. Answers keep only their
// first character, and the score counts only a lowercase `'y'`.
Assessment assessment_from(const std::vector<std::string>& tokens)
{
    Assessment a;
    std::string* words[] = {&a.client.today, &a.client.first_name, &a.client.last_name,
                            &a.client.date_of_birth};
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (i < 4) {
            *words[i] = tokens[i];
        } else if (i < 4 + criterion_count) {
            a.answers[i - 4] = tokens[i][0];
            a.score += tokens[i][0] == 'y';
        } else {
            a.specifier_answers[i - 4 - criterion_count] = tokens[i][0];
        }
    }
    return a;
}

TEST(Session, EndOfInputBeforeEachReadRecordsWhatWasReadAndEndsWithStatusTwo)
{
    const std::vector<std::string> all = typical_tokens();
    ASSERT_EQ(all.size(), 18u);
    // For each count `read` from 0 to 17, the input holds only the first `read` tokens. The record
    // must still hold both blocks with what was read, followed by the error line, status 2 and the
    // closing pause prompt.
    for (std::size_t read = 0; read < all.size(); ++read) {
        SCOPED_TRACE("input ends before read " + std::to_string(read + 1));
        const std::vector<std::string> given(all.begin(), all.begin() + static_cast<long>(read));
        std::string input;
        for (const std::string& token : given) {
            input += token + "\n";
        }
        const Session s = run(input);
        const Assessment expected = assessment_from(given);
        EXPECT_EQ(s.record, assessment_block(expected) + specifier_block(expected));
        EXPECT_EQ(s.errors, input_ended);
        EXPECT_EQ(s.status, 2);
        const std::string pause = "\n\n\nPlease press ENTER twice to exit...\n\n";
        EXPECT_EQ(s.console.substr(s.console.size() - pause.size()), pause);
    }
}

TEST(Session, AWordRunningIntoEndOfInputIsKeptAndTheRunIsStillIncomplete)
{
    // The date of birth has no whitespace after it, yet it is kept in full; the run still ends
    // with status 2 because the answers are missing.
    const Session s = run("13/12/2026 Jane Doe 01/02/1980");
    EXPECT_EQ(s.record.substr(0, s.record.find('\n')),
              "FIRST NAME:  Jane\t LAST NAME:  Doe\tTODAYS DATE:  13/12/2026\t Clients Date Of Birth:  "
              "01/02/1980");
    EXPECT_EQ(s.status, 2);
}

TEST(Session, AnUnwritableRecordIsReportedAndTheDialogueCarriesOn)
{
    TempDir dir;
    // A folder at the record path makes both blocks fail, giving two identical error lines while
    // the dialogue itself is unchanged.
    std::filesystem::create_directory(dir / "etohdsmv.txt");
    const Session s = run_in(dir, golden("typical.stdin"));
    EXPECT_EQ(s.console, golden("typical.stdout"));
    const std::string line =
        "aud-screen: cannot write record file " + (dir / "etohdsmv.txt").string() + ": Is a directory\n";
    EXPECT_EQ(s.errors, line + line);
    EXPECT_EQ(s.status, 1);
}

TEST(Session, ARecordFailureOutranksIncompleteInput)
{
    TempDir dir;
    std::filesystem::create_symlink("/dev/full", dir / "etohdsmv.txt");
    const Session s = run_in(dir, "13/12/2026\n");
    const std::string line = "aud-screen: cannot write record file " + (dir / "etohdsmv.txt").string() +
                             ": No space left on device\n";
    // The two record errors come before the input-ended line, and the status is 1 rather than 2.
    EXPECT_EQ(s.errors, line + line + std::string(input_ended));
    EXPECT_EQ(s.status, 1);
}

// A console that accepts nothing.
class BrokenConsole : public std::streambuf {
protected:
    // A plain `streambuf` has no put area, so every character goes through `overflow`, and
    // returning `eof` makes each write fail.
    int_type overflow(int_type) override { return traits_type::eof(); }
};

TEST(Session, LostConsoleOutputIsReportedAndTheRecordIsStillWritten)
{
    TempDir dir;
    BrokenConsole broken;
    std::ostream console(&broken);
    // Even with the console lost, the record must match the golden one, and only a single error
    // line is reported.
    const Session s = run_in(dir, golden("typical.stdin"), &console);
    EXPECT_EQ(s.record, golden("typical.record"));
    EXPECT_EQ(s.errors, "aud-screen: cannot write to standard output: the console output was lost\n");
    EXPECT_EQ(s.status, 1);
}

}  // namespace
}  // namespace aud

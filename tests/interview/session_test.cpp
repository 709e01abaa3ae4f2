#include "interview/session.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <sstream>

#include "kit/devices.h"
#include "kit/files.h"
#include "kit/programs.h"

namespace aud {
namespace {

using test::golden;
using test::read_file;
using test::TempDir;

struct Session {
    int status;
    std::string console;
    std::string errors;
    std::string record;
    std::string unread_input;
};

// The day every session here runs on by its clock, whatever the real date:
// after every screening date the fixtures type.
const CalendarDate test_day = std::chrono::year(2027) / 6 / 15;

SessionSetting on_test_day()
{
    SessionSetting setting;
    setting.clock = [] { return test_day; };
    return setting;
}

Session run_in(const TempDir& dir, const std::string& input, std::ostream* console_override = nullptr)
{
    std::istringstream in(input);
    std::ostringstream out;
    std::ostringstream errors;
    std::ostream& console = console_override != nullptr ? *console_override : out;
    const int status = run_assessment(in, console, errors, dir / "etohdsmv.txt", on_test_day());
    return {status, out.str(), errors.str(), read_file(dir / "etohdsmv.txt"),
            std::string(std::istreambuf_iterator<char>(in), {})};
}

Session run(const std::string& input)
{
    TempDir dir;
    return run_in(dir, input);
}

constexpr std::string_view input_ended = "aud-screen: input ended before the assessment was complete\n";

class GoldenSession : public ::testing::TestWithParam<std::string> {};

// The typical run, and a score-0 run with all three specifier questions.
INSTANTIATE_TEST_SUITE_P(Fixtures, GoldenSession, ::testing::Values("typical", "all_no"));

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
    input.replace(input.size() - 3, 3, "y x\nnext");  // last answer "y x", then more input
    const Session s = run(input);
    EXPECT_EQ(s.unread_input, "\nnext");
    EXPECT_EQ(s.status, 0);
}

TEST(Session, EndOfInputDuringTheClosingPauseIsNoFailure)
{
    std::string input = golden("typical.stdin");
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

// The fourteen answers as the record shows them: the character after each
// "Answer:" label and the blanks that follow it.
std::string recorded_answers(const std::string& record)
{
    std::string answers;
    for (std::size_t at = record.find("Answer:"); at != std::string::npos; at = record.find("Answer:", at + 1)) {
        const std::size_t answer = record.find_first_not_of(" \t", at + 7);
        answers.push_back(answer == std::string::npos ? '?' : record[answer]);
    }
    return answers;
}

std::string recorded_client_line(const std::string& record)
{
    return record.substr(0, record.find('\n'));
}

// Input that ends before a read, once the first name was read, leaves the
// words and answers from there on unread: empty words, '-' answers.
TEST(Session, EndOfInputBeforeEachReadRecordsWhatWasReadAndEndsWithStatusTwo)
{
    const std::vector<std::string> all = typical_tokens();
    ASSERT_EQ(all.size(), 18u);
    const std::string typical_answers = "yynynnnnnnnnny";
    for (std::size_t read = 2; read < all.size(); ++read) {
        SCOPED_TRACE("input ends before read " + std::to_string(read + 1));
        std::string input;
        for (std::size_t i = 0; i < read; ++i) {
            input += all[i] + "\n";
        }
        const Session s = run(input);
        auto word = [&](std::size_t i) { return i < read ? all[i] : std::string(); };
        EXPECT_EQ(recorded_client_line(s.record), "FIRST NAME:  " + word(1) + "\t LAST NAME:  " + word(2) +
                                                      "\tTODAYS DATE:  " + word(0) +
                                                      "\t Clients Date Of Birth:  " + word(3));
        std::string answers = typical_answers;
        for (std::size_t i = std::max<std::size_t>(read, 4); i < 18; ++i) {
            answers[i - 4] = '-';
        }
        EXPECT_EQ(recorded_answers(s.record), answers);
        EXPECT_EQ(s.record.find("FIRST NAME:"), s.record.rfind("FIRST NAME:")) << "one report";
        // The credit names the words read, and its first block by a digest
        // (its value: the golden records below).
        const std::string credit = "Thank you for completing the DSM V   (recorded by aud-screen for " + word(1) + " " +
                                   word(2) + ", born " + word(3) + ", screened " + word(0) + ", first block ";
        ASSERT_GT(s.record.size(), credit.size() + 17);
        EXPECT_EQ(s.record.substr(s.record.size() - credit.size() - 17, credit.size()), credit);
        EXPECT_TRUE(std::regex_match(s.record.substr(s.record.size() - 17), std::regex("[0-9a-f]{16}\\)")));
        EXPECT_EQ(s.errors, input_ended);
        EXPECT_EQ(s.status, 2);
        EXPECT_TRUE(s.console.ends_with("\n\n\nPlease press ENTER twice to exit...\n\n"));
    }
}

// One of those runs in full, written out by hand: input ending after
// criterion 3, before the score reaches a band.
TEST(Session, EndOfInputEarlyGivesTheRecordWrittenOutInItsGoldenFile)
{
    const Session s = run(golden("ends_after_criterion_3.stdin"));
    EXPECT_EQ(s.record, golden("ends_after_criterion_3.record"));
    EXPECT_EQ(s.status, 2);
}

// A run that ends before the client's first name is read is no screening of
// anyone: no block, not even an empty record file. The screen shows what it
// always showed (nothing_read.stdout, as earlier versions printed it for no
// input at all); the last line says nothing was recorded, and a date found
// wrong is said under its question but not as something the record keeps.
TEST(Session, EndOfInputBeforeTheFirstNameRecordsNothing)
{
    const std::string nothing_recorded = "aud-screen: nothing was recorded\n";
    struct Case {
        const char* input;
        std::string errors;
    };
    const Case cases[] = {
        {"", std::string(input_ended) + nothing_recorded},
        {" \n\t\n", std::string(input_ended) + nothing_recorded},
        {"13/12/2026\n", std::string(input_ended) + nothing_recorded},
        {"31/02/2026\n", "aud-screen: screening date '31/02/2026' is not a real DD/MM/YYYY date\n" +
                             std::string(input_ended) + nothing_recorded},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        TempDir dir;
        const Session s = run_in(dir, c.input);
        EXPECT_FALSE(std::filesystem::exists(dir / "etohdsmv.txt"));
        EXPECT_FALSE(std::filesystem::exists(dir / "etohdsmv.txt.seal"));
        EXPECT_EQ(s.console, golden("nothing_read.stdout"));
        EXPECT_EQ(s.errors, c.errors);
        EXPECT_EQ(s.status, 2);
    }
}

// The words that come after the first name are no condition: once it is
// read, the run is recorded with what was read.
TEST(Session, TheFirstNameAloneIsEnoughToRecord)
{
    const Session s = run("13/12/2026 Jane");
    EXPECT_EQ(recorded_client_line(s.record),
              "FIRST NAME:  Jane\t LAST NAME:  \tTODAYS DATE:  13/12/2026\t Clients Date Of Birth:  ");
    EXPECT_EQ(s.errors, input_ended);
    EXPECT_EQ(s.status, 2);
}

// A session-ending signal ends the dialogue where it stands: nothing more is
// shown, while the blocks are still written with what was read.
TEST(Session, ASessionEndingSignalEndsTheDialogueButNotTheRecord)
{
    TempDir dir;
    const std::string input = "13/12/2026\nJane\n";
    std::istringstream in(input);
    std::ostringstream out;
    std::ostringstream errors;
    SessionSetting setting = on_test_day();
    // The signal arrives as soon as the first name has been read.
    setting.session_ending = [&in] { return in.rdbuf()->pubseekoff(0, std::ios::cur, std::ios::in) >= 15; };
    setting.input_status = [] { return Status::error("interrupted before the assessment was complete"); };
    bool asked_at_line_start = false;
    setting.line_end_before_errors = [&](bool at_line_start) {
        asked_at_line_start = at_line_start;
        return true;
    };
    const int status = run_assessment(in, out, errors, dir / "etohdsmv.txt", setting);
    const std::string transcript = golden("typical.stdout");
    const std::string first_name_prompt = "please enter client FIRST NAME \n";
    EXPECT_EQ(out.str(), transcript.substr(0, transcript.find(first_name_prompt) + first_name_prompt.size()));
    EXPECT_TRUE(asked_at_line_start);
    EXPECT_EQ(errors.str(), "\naud-screen: interrupted before the assessment was complete\n");
    EXPECT_EQ(recorded_client_line(read_file(dir / "etohdsmv.txt")),
              "FIRST NAME:  Jane\t LAST NAME:  \tTODAYS DATE:  13/12/2026\t Clients Date Of Birth:  ");
    EXPECT_EQ(status, 2);
}

TEST(Session, AWordRunningIntoEndOfInputIsKeptAndTheRunIsStillIncomplete)
{
    const Session s = run("13/12/2026 Jane Doe 01/02/1980");
    EXPECT_EQ(s.record.substr(0, s.record.find('\n')),
              "FIRST NAME:  Jane\t LAST NAME:  Doe\tTODAYS DATE:  13/12/2026\t Clients Date Of Birth:  "
              "01/02/1980");
    EXPECT_EQ(s.status, 2);
}

std::string record_error(const TempDir& dir, const std::string& reason)
{
    return "aud-screen: cannot write record file " + (dir / "etohdsmv.txt").string() + ": " + reason + "\n";
}

const std::string first_block_lost = "the first block of this report was not written";

TEST(Session, AnUnwritableRecordIsReportedAndTheDialogueCarriesOn)
{
    TempDir dir;
    std::filesystem::create_directory(dir / "etohdsmv.txt");
    const Session s = run_in(dir, golden("typical.stdin"));
    EXPECT_EQ(s.console, golden("typical.stdout"));
    EXPECT_EQ(s.errors, record_error(dir, "Is a directory") + record_error(dir, first_block_lost));
    EXPECT_EQ(s.status, 1);
}

TEST(Session, ARecordFailureOutranksIncompleteInput)
{
    TempDir dir;
    AUD_OWN_DEVICE(device, own_full_device, dir, "full");
    std::filesystem::create_symlink(device, dir / "etohdsmv.txt");
    const Session s = run_in(dir, "13/12/2026 Jane\n");
    EXPECT_EQ(s.errors, record_error(dir, "not a regular file") + record_error(dir, first_block_lost) +
                            std::string(input_ended));
    EXPECT_EQ(s.status, 1);
}

// Input handed out in chunks; before a given chunk is handed out, something
// happens to the world.
class InputWithAnEvent : public std::streambuf {
public:
    InputWithAnEvent(std::vector<std::string> chunks, std::size_t event_before, std::function<void()> event)
        : chunks_(std::move(chunks)), event_before_(event_before), event_(std::move(event))
    {
    }

protected:
    int_type underflow() override
    {
        if (next_ == chunks_.size()) {
            return traits_type::eof();
        }
        if (next_ == event_before_) {
            event_();
        }
        current_ = chunks_[next_++];
        setg(current_.data(), current_.data(), current_.data() + current_.size());
        return traits_type::to_int_type(current_[0]);
    }

private:
    std::vector<std::string> chunks_;
    std::size_t event_before_;
    std::function<void()> event_;
    std::string current_;
    std::size_t next_ = 0;
};

// The folder in the way of block 1 is gone by the time block 2 could be
// written: block 2 alone would read as the previous client's specifiers.
TEST(Session, NoSecondBlockIsAppendedWhenTheFirstWasLost)
{
    TempDir dir;
    std::filesystem::create_directory(dir / "etohdsmv.txt");
    InputWithAnEvent input({"13/12/2026 Jane Doe 01/02/1980 y y n y n n n n n n n\n", "n n y\n\n"}, 1,
                           [&] { std::filesystem::remove(dir / "etohdsmv.txt"); });
    std::istream in(&input);
    std::ostringstream out;
    std::ostringstream errors;
    const int status = run_assessment(in, out, errors, dir / "etohdsmv.txt", on_test_day());
    EXPECT_EQ(out.str(), golden("typical.stdout"));
    EXPECT_EQ(errors.str(), record_error(dir, "Is a directory") + record_error(dir, first_block_lost));
    EXPECT_FALSE(std::filesystem::exists(dir / "etohdsmv.txt"));
    EXPECT_EQ(status, 1);
}

// A seal that cannot be written costs no block: the first block stays
// recorded and unsealed, the second is still written, and sealed once the
// seal can be written again: here a new seal, which takes the bytes before
// it as the record's earlier bytes.
TEST(Session, ABlockWhoseSealFailsStaysRecordedAndTheRunEndsWithStatusOne)
{
    TempDir dir;
    const std::filesystem::path seal = dir / "etohdsmv.txt.seal";
    std::filesystem::create_directory(seal);
    InputWithAnEvent input({"13/12/2026 Jane Doe 01/02/1980 y y n y n n n n n n n\n", "n n y\n\n"}, 1,
                           [&] { std::filesystem::remove(seal); });
    std::istream in(&input);
    std::ostringstream out;
    std::ostringstream errors;
    const int status = run_assessment(in, out, errors, dir / "etohdsmv.txt");
    EXPECT_EQ(out.str(), golden("typical.stdout"));
    EXPECT_EQ(errors.str(), "aud-screen: cannot write seal file " + seal.string() +
                                ": Is a directory; the block stays recorded in " + (dir / "etohdsmv.txt").string() +
                                ", unsealed\n");
    EXPECT_EQ(read_file(dir / "etohdsmv.txt"), golden("typical.record"));
    const std::size_t second = golden("typical.record").find("\n\nADDITIONAL SPECIFIERS");
    const std::string lines = read_file(seal);
    EXPECT_TRUE(lines.starts_with("before 0 " + std::to_string(second) + " ")) << lines;
    EXPECT_NE(lines.find("\nsecond " + std::to_string(second) + " "), std::string::npos) << lines;
    EXPECT_EQ(status, 1);
}

// A console that accepts nothing.
class BrokenConsole : public std::streambuf {
protected:
    int_type overflow(int_type) override { return traits_type::eof(); }
};

TEST(Session, LostConsoleOutputIsReportedAndTheRecordIsStillWritten)
{
    TempDir dir;
    BrokenConsole broken;
    std::ostream console(&broken);
    const Session s = run_in(dir, golden("typical.stdin"), &console);
    EXPECT_EQ(s.record, golden("typical.record"));
    EXPECT_EQ(s.errors, "aud-screen: cannot write to standard output: the console output was lost\n");
    EXPECT_EQ(s.status, 1);
}

// Answers that are neither y nor n, typed into the typical session in place
// of some of its answers. Each is named on standard error when it is read,
// and the last line says how many did not count; the screen and the record
// stay as they have always been for that input.
struct OddAnswerCase {
    const char* name;  // also the test's name
    std::size_t first_token;  // the typical answers it replaces, from here
    std::size_t token_count;
    std::string typed;
    std::vector<std::string> error_lines;
    std::string verdict;                                   // the last line
    std::vector<int> notices_gone;                        // criteria no longer answered n
    std::vector<std::pair<std::size_t, char>> recorded;  // (answer 0-13, as recorded)
};

std::string odd_line(const std::string& question, const std::string& shown)
{
    return "aud-screen: " + question + ": answer '" + shown + "' is neither y nor n and does not count\n";
}

std::string verdict(const std::string& answers_not_counted)
{
    return "aud-screen: " + answers_not_counted +
           " did not count, so the score and diagnosis are not valid: screen the client again\n";
}

std::string no_notice(int criterion)
{
    const std::string label = criterion == 3 ? " yyou selected No for Q3" : " you selected No for Q" + std::to_string(criterion);
    return "\n\n" + label + "... \t\t0\n";
}

std::string typical_input_with(const OddAnswerCase& c)
{
    std::vector<std::string> tokens = typical_tokens();
    tokens.erase(tokens.begin() + static_cast<long>(c.first_token),
                 tokens.begin() + static_cast<long>(c.first_token + c.token_count));
    tokens.insert(tokens.begin() + static_cast<long>(c.first_token), c.typed);
    std::string input;
    for (const std::string& token : tokens) {
        input += token + "\n";
    }
    return input + "\n";
}

// The typical record with some of its fourteen answers replaced.
std::string typical_record_with(const std::vector<std::pair<std::size_t, char>>& recorded)
{
    std::string record = golden("typical.record");
    std::vector<std::size_t> at;
    for (std::size_t label = record.find("Answer:"); label != std::string::npos;
         label = record.find("Answer:", label + 1)) {
        at.push_back(record.find_first_not_of(" \t", label + 7));
    }
    for (const auto& [answer, byte] : recorded) {
        record[at.at(answer)] = byte;
    }
    return record;
}

const OddAnswerCase odd_answer_cases[] = {
    {"YesAnswersThreeCriteria", 7, 3, "yes",
     {odd_line("criterion 5", "e"), odd_line("criterion 6", "s")}, verdict("2 answers"), {5, 6},
     {{3, 'y'}, {4, 'e'}, {5, 's'}}},
    {"UpperCaseY", 10, 1, "Y", {odd_line("criterion 7", "Y")}, verdict("1 answer"), {7}, {{6, 'Y'}}},
    {"NoAnswersTwoCriteria", 8, 2, "no", {odd_line("criterion 6", "o")}, verdict("1 answer"), {6},
     {{4, 'n'}, {5, 'o'}}},
    {"AnArrowKey", 11, 3, "\x1b[A",
     {odd_line("criterion 8", "\\x1b"), odd_line("criterion 9", "["), odd_line("criterion 10", "A")},
     verdict("3 answers"), {8, 9, 10}, {{7, '\x1b'}, {8, '['}, {9, 'A'}}},
    {"ANulByte", 14, 1, std::string(1, '\0'), {odd_line("criterion 11", "\\x00")}, verdict("1 answer"), {11},
     {{10, '\0'}}},
    {"AByteAboveAscii", 6, 1, "\xff", {odd_line("criterion 3", "\\xff")}, verdict("1 answer"), {3},
     {{2, '\xff'}}},
    {"TheHiddenEarlyRemissionAnswer", 15, 1, "x", {odd_line("specifier 1", "x")}, verdict("1 answer"), {},
     {{11, 'x'}}},
    // Two odd specifier answers, the hidden one among them.
    {"TwoSpecifierAnswers", 15, 3, "x ? y", {odd_line("specifier 1", "x"), odd_line("specifier 2", "?")},
     verdict("2 answers"), {}, {{11, 'x'}, {12, '?'}}},
};

void PrintTo(const OddAnswerCase& c, std::ostream* os)
{
    *os << c.name;
}

class OddAnswers : public ::testing::TestWithParam<OddAnswerCase> {};

INSTANTIATE_TEST_SUITE_P(Typed, OddAnswers, ::testing::ValuesIn(odd_answer_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(OddAnswers, AreNamedInOrderAndEndTheRunWithStatusThree)
{
    const OddAnswerCase& c = GetParam();
    const Session s = run(typical_input_with(c));
    std::string console = golden("typical.stdout");
    for (const int criterion : c.notices_gone) {
        const std::size_t at = console.find(no_notice(criterion));
        ASSERT_NE(at, std::string::npos) << criterion;
        console.erase(at, no_notice(criterion).size());
    }
    std::string errors;
    for (const std::string& line : c.error_lines) {
        errors += line;
    }
    errors += c.verdict;
    EXPECT_EQ(s.console, console);
    // The credit's digest follows the answers recorded (its value: the
    // golden records).
    const std::string expected = typical_record_with(c.recorded);
    ASSERT_EQ(s.record.size(), expected.size());
    EXPECT_EQ(s.record.substr(0, s.record.size() - 17), expected.substr(0, expected.size() - 17));
    EXPECT_TRUE(std::regex_match(s.record.substr(s.record.size() - 17), std::regex("[0-9a-f]{16}\\)")));
    EXPECT_EQ(s.errors, errors);
    EXPECT_EQ(s.status, 3);
}

// The verdict stays the last line whatever else went wrong.
TEST(OddAnswers, AStrongerFailureDecidesTheStatusAndTheVerdictStaysLast)
{
    const OddAnswerCase& yes = odd_answer_cases[0];
    const std::string odd_lines = yes.error_lines[0] + yes.error_lines[1];
    {
        SCOPED_TRACE("the record cannot be written as well");
        TempDir dir;
        std::filesystem::create_directory(dir / "etohdsmv.txt");
        const Session s = run_in(dir, typical_input_with(yes));
        EXPECT_EQ(s.errors, odd_lines + record_error(dir, "Is a directory") + record_error(dir, first_block_lost) +
                                yes.verdict);
        EXPECT_EQ(s.status, 1);
    }
    {
        SCOPED_TRACE("input ends early as well");
        std::string input = typical_input_with(yes);
        input.resize(input.find("\nn\nn\ny\n") + 1);  // no specifier answers
        const Session s = run(input);
        EXPECT_EQ(s.errors, odd_lines + std::string(input_ended) + yes.verdict);
        EXPECT_EQ(s.status, 2);
    }
    {
        SCOPED_TRACE("the console output is lost as well");
        TempDir dir;
        BrokenConsole broken;
        std::ostream console(&broken);
        const Session s = run_in(dir, typical_input_with(yes), &console);
        EXPECT_EQ(s.errors,
                  odd_lines + "aud-screen: cannot write to standard output: the console output was lost\n" +
                      yes.verdict);
        EXPECT_EQ(s.status, 1);
    }
}

// The closing pause takes any keys: none of them is an answer.
TEST(OddAnswers, KeysAtTheClosingPauseAreNoAnswers)
{
    std::string input = golden("typical.stdin");
    input.replace(input.size() - 1, 1, "x");  // "x" typed at the pause, where an Enter goes
    const Session s = run(input);
    EXPECT_EQ(s.unread_input, "");
    EXPECT_EQ(s.errors, "");
    EXPECT_EQ(s.status, 0);
}

}  // namespace
}  // namespace aud

namespace aud {
namespace {

constexpr std::string_view how_to_answer = "aud-screen: answer each criterion and specifier with y or n, then Enter\n";
constexpr std::string_view hidden_question =
    "aud-screen: the early-remission question is not asked for a score of 1 or more; type n, then Enter\n";

// `text` with `line` put in right after the first `after` found from `from`.
std::string with_line_after(std::string text, std::string_view after, std::string_view line, std::size_t from = 0)
{
    const std::size_t at = text.find(after, from);
    EXPECT_NE(at, std::string::npos) << after;
    return text.insert(at + after.size(), line);
}

// Screen and error stream on one stream, as a terminal shows them: each
// guidance line stands right before the read it concerns, unless input has
// already ended by then: no read waits any more, the session is ending.
TEST(Guidance, EachLineComesRightBeforeItsSilentRead)
{
    struct Case {
        const char* what;
        std::string input;
        std::string screen;
    };
    const std::string criterion_1 = "than was intended. \n";
    const std::string specifiers = "ADDITIONAL SPECIFIERS: \n\n";
    std::string typical_screen = with_line_after(golden("typical.stdout"), criterion_1, how_to_answer);
    typical_screen = with_line_after(typical_screen, specifiers, hidden_question);
    // No specifier answer: the last one's notice is not shown.
    std::string ended_screen = typical_screen;
    const std::string notice = "\n Specify : In a controlled environmnet\n \n";
    ended_screen.erase(ended_screen.find(notice), notice.size());
    ended_screen += input_ended;
    const std::string typical_input = golden("typical.stdin");
    const Case cases[] = {
        {"a score of 3", typical_input, typical_screen},
        {"a score of 0: the question is shown", golden("all_no.stdin"),
         with_line_after(golden("all_no.stdout"), criterion_1, how_to_answer)},
        {"input ended after the criteria", typical_input.substr(0, typical_input.find("\nn\nn\ny\n") + 1),
         ended_screen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::istringstream in(c.input);
        std::ostringstream screen;
        SessionSetting setting = on_test_day();
        setting.guidance = ConsoleDialog::Guidance::on;
        run_assessment(in, screen, screen, dir / "etohdsmv.txt", setting);
        EXPECT_EQ(screen.str(), c.screen);
    }
    // Input that ended during the intake, or right after the last word of
    // it: neither line.
    for (const std::string input : {"", "13/12/2026 Jane", "13/12/2026 Jane Doe 01/02/1980"}) {
        SCOPED_TRACE("input '" + input + "'");
        TempDir dir;
        std::istringstream in(input);
        std::ostringstream screen;
        SessionSetting setting = on_test_day();
        setting.guidance = ConsoleDialog::Guidance::on;
        run_assessment(in, screen, screen, dir / "etohdsmv.txt", setting);
        const std::string shown = screen.str();
        // Input that ended before the first name records nothing, and says so last.
        const std::string ending = std::string(input_ended) + (input.empty() ? "aud-screen: nothing was recorded\n" : "");
        EXPECT_TRUE(shown.ends_with("exit...\n\n" + ending));
        EXPECT_EQ(shown.find("aud-screen: "), shown.size() - ending.size()) << "a line before the last";
    }
}

}  // namespace
}  // namespace aud

namespace aud {
namespace {

// `text` with every `from` replaced by `to`.
// The record with the 16 hex digits of each credit's digest written over,
// once they are seen to be 16 hex digits.
std::string without_digest(std::string record)
{
    const std::string mark = ", first block ";
    for (std::size_t at = record.find(mark); at != std::string::npos; at = record.find(mark, at + 1)) {
        const std::size_t digits = at + mark.size();
        EXPECT_EQ(record.find_first_not_of("0123456789abcdef", digits), digits + 16);
        record.replace(digits, 16, 16, '#');
    }
    return record;
}

std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// The typical session with other dates typed, on 14/12/2026 by the clock.
Session typical_with_dates(const std::string& screened, const std::string& born)
{
    TempDir dir;
    std::istringstream in(replaced(replaced(golden("typical.stdin"), "13/12/2026", screened), "01/02/1980", born));
    std::ostringstream out;
    std::ostringstream errors;
    SessionSetting setting;
    setting.clock = [] { return CalendarDate(std::chrono::year(2026) / 12 / 14); };
    const int status = run_assessment(in, out, errors, dir / "etohdsmv.txt", setting);
    return {status, out.str(), errors.str(), read_file(dir / "etohdsmv.txt"), {}};
}

TEST(Dates, EachFindingIsSaidAsItIsReadAndAgainAtTheEndWithStatusThreeTheRecordAsTyped)
{
    const std::string not_real = "the record keeps a screening date that is not a real date: correct it in the client's chart";
    const std::string born_not_real = "the record keeps a date of birth that is not a real date: correct it in the client's chart";
    const std::string born_after = "the record keeps a date of birth after the screening date: correct the dates in the client's chart";
    const std::string too_old = "the record keeps a date of birth more than 120 years before the screening: correct the dates in the client's chart";
    const std::string future = "the record keeps a screening date after today's date by this computer's clock: correct the date in the client's chart, or this computer's clock";
    const struct {
        std::string screened;
        std::string born;
        std::vector<std::string> said;     // right after the reads, in order
        std::vector<std::string> verdict;  // the closing lines
    } cases[] = {
        {"14/12/2026", "01/02/1980", {}, {}},
        {"15/12/2026", "01/02/1980", {}, {}},  // a day ahead: time zones
        {"29/02/2024", "29/02/2000", {}, {}},
        {"14/12/2026", "14/12/1906", {}, {}},
        {"16/12/2026", "01/02/1980", {"screening date '16/12/2026' is after today's date 14/12/2026 by this computer's clock"}, {future}},
        {"13/12/2062", "01/02/1980", {"screening date '13/12/2062' is after today's date 14/12/2026 by this computer's clock"}, {future}},
        {"31/02/2026", "01/02/1980", {"screening date '31/02/2026' is not a real DD/MM/YYYY date"}, {not_real}},
        {"29/02/2023", "01/02/1980", {"screening date '29/02/2023' is not a real DD/MM/YYYY date"}, {not_real}},
        {"1/1/2026", "1900-01-01",
         {"screening date '1/1/2026' is not a real DD/MM/YYYY date", "date of birth '1900-01-01' is not a real DD/MM/YYYY date"},
         {not_real, born_not_real}},
        {"00/00/0000", "01/02/1980", {"screening date '00/00/0000' is not a real DD/MM/YYYY date"}, {not_real}},
        {"14/12/2026", "29/02/1900", {"date of birth '29/02/1900' is not a real DD/MM/YYYY date"}, {born_not_real}},
        {"14/12/2026", "15/12/2026", {"date of birth '15/12/2026' is after the screening date '14/12/2026'"}, {born_after}},
        {"14/12/2026", "13/12/1906",
         {"date of birth '13/12/1906' is more than 120 years before the screening date '14/12/2026'"}, {too_old}},
        {"14/12/2027", "15/12/2027",
         {"screening date '14/12/2027' is after today's date 14/12/2026 by this computer's clock",
          "date of birth '15/12/2027' is after the screening date '14/12/2027'"},
         {born_after, future}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screened + " " + c.born);
        const Session s = typical_with_dates(c.screened, c.born);
        std::string errors;
        for (const std::string& line : c.said) {
            errors += "aud-screen: " + line + "\n";
        }
        for (const std::string& line : c.verdict) {
            errors += "aud-screen: " + line + "\n";
        }
        EXPECT_EQ(s.errors, errors);
        EXPECT_EQ(s.status, c.said.empty() ? 0 : 3);
        EXPECT_EQ(s.console, golden("typical.stdout"));
        // The credit's digest follows the dates; its own tests check its value.
        EXPECT_EQ(without_digest(s.record),
                  without_digest(replaced(replaced(golden("typical.record"), "13/12/2026", c.screened), "01/02/1980", c.born)));
    }
}

// On a terminal each line stands right under the prompt it concerns.
TEST(Dates, EachLineStandsUnderItsQuestion)
{
    TempDir dir;
    std::istringstream in("13/12/2062\nJane\nDoe\n31/02/2030\n");
    std::ostringstream screen;
    SessionSetting setting;
    setting.clock = [] { return CalendarDate(std::chrono::year(2026) / 12 / 14); };
    run_assessment(in, screen, screen, dir / "etohdsmv.txt", setting);
    EXPECT_TRUE(screen.str().starts_with(
        "The following questions  derive from the DSM V \n Please enter TODAYS DATE  DD/MM/YYYY \n"
        "aud-screen: screening date '13/12/2062' is after today's date 14/12/2026 by this computer's clock\n"
        "please enter client FIRST NAME \nplease enter client LAST NAME \n"
        "\n Please enter the clients Date Of Birth DD/MM/YYYY \n"
        "aud-screen: date of birth '31/02/2030' is not a real DD/MM/YYYY date\n"))
        << screen.str();
}

// The early-remission answer is read at every score, its question shown at 0 only.
TEST(HiddenEarlyRemission, AYesWhereTheQuestionWasNotAskedIsSaidAtOnceAndEndsWithStatusThree)
{
    const std::string verdict =
        "aud-screen: the record keeps a 'y' for early remission, which was not asked: it does not count as a remission\n";
    const struct {
        std::string criteria;
        int score;
    } cases[] = {{"n n n n n n n n n n n", 0}, {"y n n n n n n n n n n", 1}, {"y y y y y y y n n n n", 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.score);
        TempDir dir;
        const Session s = run_in(dir, "13/12/2026 Jane Doe 01/02/1980 " + c.criteria + " y n n\n\n");
        const std::string said = "aud-screen: early remission was not asked for a score of " + std::to_string(c.score) +
                                 "; the 'y' typed for it does not count\n";
        EXPECT_EQ(s.errors, c.score == 0 ? "" : said + verdict);
        EXPECT_EQ(s.status, c.score == 0 ? 0 : 3);
        // The screen and the record keep what was typed, the notice included.
        EXPECT_NE(s.console.find("ADDITIONAL SPECIFIERS: \n\n" + std::string(c.score == 0 ? "\n If full" : "\n Specify : In Early remission")),
                  std::string::npos);
        EXPECT_NE(s.record.find("       Answer: \ty\n\n\n Specify : In Early remission \n"), std::string::npos);
    }
    // Said at once: before the notice and the next question.
    TempDir dir;
    std::istringstream in("13/12/2026 Jane Doe 01/02/1980 y y y y y y y n n n n y n n\n\n");
    std::ostringstream screen;
    run_assessment(in, screen, screen, dir / "etohdsmv.txt", on_test_day());
    EXPECT_NE(screen.str().find("ADDITIONAL SPECIFIERS: \n\naud-screen: early remission was not asked for a score of 7; "
                                "the 'y' typed for it does not count\n\n Specify : In Early remission \n"),
              std::string::npos);
}

}  // namespace
}  // namespace aud

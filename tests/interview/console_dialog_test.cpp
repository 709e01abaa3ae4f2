/*
 * Checks ConsoleDialog over string streams and hand-built stream buffers. read_word skips leading
 * whitespace and takes a run of non-whitespace, read_answer takes the single character after
 * whitespace, and discard_input consumes an exact count of characters of any kind. The custom
 * buffers count or record each underflow, which shows that the dialog never asks a source that has
 * ended for more input and that it flushes its output before every wait for input.
 */
#include "interview/console_dialog.h"

#include <gtest/gtest.h>

#include "console_kit.h"

#include <sstream>
#include <streambuf>

namespace aud {
namespace {

// A dialogue over string streams.
using test::StringConsole;

// The six are space, tab, newline, carriage return, vertical tab and form feed.
TEST(ConsoleDialogReads, SkipAllSixWhitespaceCharactersBeforeAWord)
{
    StringConsole console(" \t\n\r\v\fJane\tDoe");
    ConsoleDialog& dialog = console.dialog;
    EXPECT_EQ(dialog.read_word(), "Jane");
    // Peeking at the raw stream shows that read_word consumed only the word.
    EXPECT_EQ(console.in.peek(), '\t') << "the whitespace that ends a word stays unread";
    EXPECT_EQ(dialog.read_word(), "Doe");
}

// The word reaches the end of the stream yet still counts as a successful read; read_failed turns
// true only once a read finds nothing at all.
TEST(ConsoleDialogReads, AWordRunningIntoEndOfInputIsTakenWholeAndTheNextReadFails)
{
    StringConsole console("01/02/1980");
    ConsoleDialog& dialog = console.dialog;
    EXPECT_EQ(dialog.read_word(), "01/02/1980");
    EXPECT_FALSE(dialog.read_failed());
    EXPECT_EQ(dialog.read_answer(), std::nullopt);
    EXPECT_TRUE(dialog.read_failed());
}

// read_answer skips the two newlines and the space to reach 'y', the next call takes 'e', and
// read_word then takes "s" and stops at the final newline.
TEST(ConsoleDialogReads, AnAnswerIsOneCharacterAndLeavesTheRestUnread)
{
    StringConsole console("\n\n yes\n");
    ConsoleDialog& dialog = console.dialog;
    EXPECT_EQ(dialog.read_answer(), 'y');
    EXPECT_EQ(dialog.read_answer(), 'e');
    EXPECT_EQ(dialog.read_word(), "s");
}

// No multibyte decoding happens, so each byte of a two-byte letter is a separate answer.
TEST(ConsoleDialogReads, BytesAboveAsciiAreSingleCharacters)
{
    StringConsole console("\xc3\xa9");  // one letter sent as two bytes
    ConsoleDialog& dialog = console.dialog;
    EXPECT_EQ(dialog.read_answer(), '\xc3');
    EXPECT_EQ(dialog.read_answer(), '\xa9');
}

// Whitespace is skipped until the end, so there is no word, and the read counts as failed.
TEST(ConsoleDialogReads, OnlyWhitespaceLeftFailsTheRead)
{
    StringConsole console(" \n\n");
    ConsoleDialog& dialog = console.dialog;
    EXPECT_EQ(dialog.read_word(), std::nullopt);
    EXPECT_TRUE(dialog.read_failed());
}

// A stream that hands out one chunk per underflow and then reports end of
// input once; a second underflow after that would mean the dialog went back
// to a source that had already ended, as a terminal after Ctrl-D would wait.
class ChunkedInput : public std::streambuf {
public:
    explicit ChunkedInput(std::vector<std::string> chunks) : chunks_(std::move(chunks)) {}
    int underflows_after_end = 0;

protected:
    // Each call after the last chunk returns end of input; the first such call only sets ended_,
    // and every later one adds to underflows_after_end.
    int_type underflow() override
    {
        if (next_ == chunks_.size()) {
            if (ended_) {
                ++underflows_after_end;
            }
            ended_ = true;
            return traits_type::eof();
        }
        // The chunk is copied into current_ so that the get area points into storage this buffer
        // owns; gptr stays at the chunk's start, so the returned character is not yet consumed.
        current_ = chunks_[next_++];
        setg(current_.data(), current_.data(), current_.data() + current_.size());
        return traits_type::to_int_type(current_[0]);
    }

private:
    std::vector<std::string> chunks_;
    std::size_t next_ = 0;
    std::string current_;
    bool ended_ = false;
};

// 'n' ends the second chunk, so only read_word meets the first end of input; the read_answer and
// discard_input after it must fail from the dialog's own memory of that end, or the counter would
// rise.
TEST(ConsoleDialogReads, AfterEndOfInputEveryReadFailsWithoutTouchingTheStream)
{
    ChunkedInput source({"y\n", "n"});
    std::istream in(&source);
    std::ostringstream out;
    std::ostringstream errors;
    ConsoleDialog dialog(in, out, errors);
    EXPECT_EQ(dialog.read_answer(), 'y');
    EXPECT_EQ(dialog.read_answer(), 'n');
    EXPECT_EQ(dialog.read_word(), std::nullopt);
    EXPECT_EQ(dialog.read_answer(), std::nullopt);
    dialog.discard_input(2);
    EXPECT_EQ(source.underflows_after_end, 0);
}

// The two newlines come from two chunks, and the source has not yet reported an end when
// discarding stops.
TEST(ConsoleDialogDiscard, TakesExactlyTheCountAndNeverLooksFurther)
{
    ChunkedInput source({"\n", "\n"});
    std::istream in(&source);
    std::ostringstream out;
    std::ostringstream errors;
    ConsoleDialog dialog(in, out, errors);
    dialog.discard_input(2);
    // Had the dialog peeked for a third character, the source would have
    // reported end of input already.
    EXPECT_EQ(in.rdbuf()->sgetc(), std::char_traits<char>::eof());
    EXPECT_EQ(source.underflows_after_end, 0);
}

TEST(ConsoleDialogDiscard, ThrowsAwayWhitespaceAndOtherCharactersAlikeAndStopsAtEnd)
{
    // Discarding 2 removes the space and the 'x', leaving '!'; discarding 5 then runs out after
    // one character without marking a failed read.
    StringConsole console(" x!");
    ConsoleDialog& dialog = console.dialog;
    dialog.discard_input(2);
    EXPECT_EQ(console.in.rdbuf()->sgetc(), '!');
    dialog.discard_input(5);
    EXPECT_FALSE(dialog.read_failed()) << "the pause running out of input is no failed read";
}

// Output that only becomes visible when flushed, and input that records what
// was visible each time it had to be asked for more.
class HeldOutput : public std::stringbuf {
public:
    std::string visible;

protected:
    // Each flush makes the whole buffer so far visible, so a snapshot holds every earlier write as
    // well.
    int sync() override
    {
        visible = str();
        return 0;
    }
};

class WatchingInput : public std::streambuf {
public:
    WatchingInput(std::string text, const HeldOutput& screen) : text_(std::move(text)), screen_(screen) {}
    std::vector<std::string> seen_before_each_wait;

protected:
    // One character is handed out per call, so every character read means a fresh wait, and the
    // screen is recorded before each one; reaching the end records nothing.
    int_type underflow() override
    {
        if (pos_ == text_.size()) {
            return traits_type::eof();
        }
        seen_before_each_wait.push_back(screen_.visible);
        setg(&text_[pos_], &text_[pos_], &text_[pos_] + 1);
        ++pos_;
        return traits_type::to_int_type(text_[pos_ - 1]);
    }

private:
    std::string text_;
    const HeldOutput& screen_;
    std::size_t pos_ = 0;
};

TEST(ConsoleDialogWrites, OutputIsFlushedBeforeEveryRead)
{
    HeldOutput screen;
    std::ostream out(&screen);
    WatchingInput source("ab\n", screen);
    std::istream in(&source);
    std::ostringstream errors;
    ConsoleDialog dialog(in, out, errors);

    dialog.write_text("first? ");
    dialog.read_answer();
    dialog.write_text("second? ");
    dialog.read_answer();
    dialog.write_text("bye");
    dialog.discard_input(1);

    // The two answers and the newline discarded after them make three waits, each preceded by a
    // flush of all the text written up to that point.
    ASSERT_EQ(source.seen_before_each_wait.size(), 3u);
    EXPECT_EQ(source.seen_before_each_wait[0], "first? ");
    EXPECT_EQ(source.seen_before_each_wait[1], "first? second? ");
    EXPECT_EQ(source.seen_before_each_wait[2], "first? second? bye");
}

// write_line adds a newline, while write_number writes a minus sign and digits with no separators
// and no newline.
TEST(ConsoleDialogWrites, TextsAreWrittenUnchangedAndNumbersInPlainDecimal)
{
    StringConsole console;
    ConsoleDialog& dialog = console.dialog;
    dialog.write_text(" a\tb \n");
    dialog.write_line("line");
    dialog.write_number(0);
    dialog.write_number(-7);
    dialog.write_number(1234567);
    EXPECT_EQ(console.out.str(), " a\tb \nline\n0-71234567");
}

}  // namespace
}  // namespace aud

#pragma once

#include <cstddef>
#include <functional>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace aud {

// The console as the interview sees it: texts out, words and answer
// characters in. Characters are single bytes. Output is flushed before every
// read, so a prompt is always on screen before the program waits.
//
// Once input has ended, every later read fails at once without touching the
// stream again: a terminal that delivered end of input once would otherwise
// wait for the operator a second time.
class ConsoleDialog {
public:
    // Whether the operator is told what to type where the screen is silent
    // about it: only for a person typing at a terminal and reading its
    // error stream there, never for a script.
    enum class Guidance { off, on };

    // True once the session is ending (a session-ending signal arrived), so
    // that no read will wait for the operator any more.
    using SessionEnding = std::function<bool()>;

    // Asked before the first error line once the session is ending, with
    // whether the console's last byte was a line end: true when the screen
    // the error stream shares has its cursor in the middle of a line (after
    // a prompt, or after the ^C the terminal echoed), so that a line end
    // comes first.
    using LineEndBeforeErrors = std::function<bool(bool console_at_line_start)>;

    // `errors` takes what the operator must be told about the session itself.
    ConsoleDialog(std::istream& in, std::ostream& out, std::ostream& errors,
                  Guidance guidance = Guidance::off, SessionEnding session_ending = {},
                  LineEndBeforeErrors line_end_before_errors = {});

    // The dialogue's output. Once the session is ending, nothing more of it
    // is written: the dialogue is over.
    void write_text(std::string_view text);
    void write_line(std::string_view text);
    void write_number(long number);

    // Skips whitespace and collects up to the next whitespace, which stays
    // unread. A word that runs up to the end of input is taken whole.
    // Empty when input ended before a word began.
    std::optional<std::string> read_word();

    // Skips whitespace and takes exactly one character.
    // Empty when input ended before one arrived.
    std::optional<char> read_answer();

    // Reads and drops up to `count` characters of any kind. Returns as soon
    // as the last of them arrives, never waiting for one more.
    void discard_input(std::size_t count);

    // One line on the error stream, "aud-screen: " in front. The console is
    // flushed first, so on a terminal the line shows under what it concerns.
    void write_error_line(std::string_view text);

    // A write_error_line when guidance is on, unless input has ended or the
    // session is ending: then no read waits for the operator any more.
    void write_guidance_line(std::string_view text);

    // True once a word or answer read has failed because input ended.
    bool read_failed() const { return read_failed_; }

    // True once anything written to the console could not be written.
    bool output_failed() const { return out_.fail(); }

    // True once a session-ending signal has arrived.
    bool session_ending() const { return session_ending_ && session_ending_(); }

private:
    enum class Advance { take, peek };
    int next(Advance advance);
    int take();
    int peek();
    int take_non_space();

    std::istream& in_;
    std::ostream& out_;
    std::ostream& errors_;
    Guidance guidance_;
    SessionEnding session_ending_;
    LineEndBeforeErrors line_end_before_errors_;
    bool at_line_start_ = true;  // the last byte written to the console was a line end
    bool line_end_asked_ = false;
    bool input_ended_ = false;
    bool read_failed_ = false;
};

}  // namespace aud

/*
 * Wraps three streams for the interview: dialogue text goes to `out`, error and guidance lines go
 * to `errors`, and reads come byte by byte from the buffer of `in`. Every read flushes `out`
 * first. Every read goes through next, which records end of input, so later reads return end of
 * file without calling the buffer. Writes are dropped once the session-ending callback returns
 * true. From then on, the first error line may be preceded by a line end, as the second callback
 * decides from whether the last text written ended with '\n'.
 */
#include "interview/console_dialog.h"

#include <charconv>
#include <utility>
#include <streambuf>

#include "util/program.h"
#include "util/text.h"

namespace aud {
namespace {

using Traits = std::char_traits<char>;

bool is_whitespace(int c)
{
    // End of file is checked first, since eof() has no char value to classify.
    return !Traits::eq_int_type(c, Traits::eof()) && aud::is_space(Traits::to_char_type(c));
}

}  // namespace

ConsoleDialog::ConsoleDialog(std::istream& in, std::ostream& out, std::ostream& errors, Guidance guidance,
                             SessionEnding session_ending, LineEndBeforeErrors line_end_before_errors)
    : in_(in),
      out_(out),
      errors_(errors),
      guidance_(guidance),
      session_ending_(std::move(session_ending)),
      line_end_before_errors_(std::move(line_end_before_errors))
{
}

void ConsoleDialog::write_text(std::string_view text)
{
    // Empty text returns early, which leaves at_line_start_ unchanged and keeps text.back() from
    // reading an empty view.
    if (text.empty() || session_ending()) {
        return;
    }
    out_.write(text.data(), static_cast<std::streamsize>(text.size()));
    at_line_start_ = text.back() == '\n';
}

void ConsoleDialog::write_line(std::string_view text)
{
    write_text(text);
    write_text("\n");
    out_.flush();
}

void ConsoleDialog::write_number(long number)
{
    char digits[24];
    auto result = std::to_chars(std::begin(digits), std::end(digits), number);
    write_text(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
}

void ConsoleDialog::write_error_line(std::string_view text)
{
    out_.flush();
    // line_end_asked_ makes the callback run at most once per dialog, and only after the session
    // has started ending.
    if (!line_end_asked_ && line_end_before_errors_ && session_ending()) {
        line_end_asked_ = true;
        if (line_end_before_errors_(at_line_start_)) {
            errors_ << '\n';
        }
    }
    errors_ << program_line("aud-screen", text) << std::flush;
}

void ConsoleDialog::write_guidance_line(std::string_view text)
{
    const bool ending = input_ended_ || session_ending();
    if (guidance_ == Guidance::on && !ending) {
        write_error_line(text);
    }
}

// The stream buffer is used directly: each read consumes exactly the
// characters it needs and never looks ahead further than the one character
// that ends a word.
int ConsoleDialog::next(Advance advance)
{
    std::streambuf* source = in_.rdbuf();
    int c = Traits::eof();
    // A null buffer counts as end of input. Once input_ended_ is set, the buffer is never called
    // again.
    if (!input_ended_ && source != nullptr) {
        c = advance == Advance::take ? source->sbumpc() : source->sgetc();
    }
    // A peek that sees end of file also ends input, so read_word's loop stops on a word that runs
    // up to the end.
    input_ended_ = Traits::eq_int_type(c, Traits::eof());
    return c;
}

int ConsoleDialog::take()
{
    return next(Advance::take);
}

int ConsoleDialog::peek()
{
    return next(Advance::peek);
}

// The first character that is not whitespace, or end of file, which marks
// the read as failed.
int ConsoleDialog::take_non_space()
{
    out_.flush();
    int c = take();
    while (is_whitespace(c)) {
        c = take();
    }
    if (Traits::eq_int_type(c, Traits::eof())) {
        // Only these whitespace-skipping reads set read_failed_. A peek or a discard that reaches
        // the end does not.
        read_failed_ = true;
    }
    return c;
}

std::optional<std::string> ConsoleDialog::read_word()
{
    int c = take_non_space();
    if (Traits::eq_int_type(c, Traits::eof())) {
        return std::nullopt;
    }
    std::string word(1, Traits::to_char_type(c));
    // Whitespace is only peeked, never taken, so the character after the word stays in the stream.
    for (c = peek(); !input_ended_ && !is_whitespace(c); c = peek()) {
        word.push_back(Traits::to_char_type(take()));
    }
    return word;
}

std::optional<char> ConsoleDialog::read_answer()
{
    int c = take_non_space();
    if (Traits::eq_int_type(c, Traits::eof())) {
        return std::nullopt;
    }
    return Traits::to_char_type(c);
}

void ConsoleDialog::discard_input(std::size_t count)
{
    out_.flush();
    // Stops early at end of input, so fewer than count characters may be dropped.
    for (std::size_t i = 0; i < count && !input_ended_; ++i) {
        take();
    }
}

}  // namespace aud

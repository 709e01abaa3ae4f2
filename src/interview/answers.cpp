#include "interview/answers.h"

namespace aud {

std::string shown_answer(char answer)
{
    const auto byte = static_cast<unsigned char>(answer);
    if (byte >= 0x21 && byte <= 0x7e) {
        return std::string(1, answer);
    }
    constexpr char hex[] = "0123456789abcdef";
    return {'\\', 'x', hex[byte >> 4], hex[byte & 0xf]};
}

std::optional<char> read_checked_answer(std::string_view question, Assessment& assessment,
                                        ConsoleDialog& dialog)
{
    const std::optional<char> answer = dialog.read_answer();
    if (answer && *answer != yes_answer && *answer != no_answer) {
        ++assessment.uncounted_answers;
        dialog.write_error_line(std::string(question) + ": answer '" + shown_answer(*answer) +
                                "' is neither y nor n and does not count");
    }
    return answer;
}

}  // namespace aud

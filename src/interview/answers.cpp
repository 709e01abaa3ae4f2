/*
 * Reads one answer through the dialog and, when it is neither yes_answer nor no_answer, counts it
 * as uncounted and reports it before returning it unchanged.
 */
#include "interview/answers.h"

namespace aud {

std::optional<char> read_checked_answer(std::string_view question, Assessment& assessment,
                                        ConsoleDialog& dialog)
{
    const std::optional<char> answer = dialog.read_answer();
    // End of input, an empty answer, is neither counted nor reported.
    if (answer && *answer != yes_answer && *answer != no_answer) {
        ++assessment.uncounted_answers;
        dialog.write_error_line(std::string(question) + ": answer '" + shown_answer(*answer) +
                                "' is neither y nor n and does not count");
    }
    return answer;
}

}  // namespace aud

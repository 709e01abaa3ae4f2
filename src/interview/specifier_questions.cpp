#include "interview/specifier_questions.h"

#include <string>

#include "dsm5/specifiers.h"
#include "interview/answers.h"
#include "record/screening_checks.h"

namespace aud {

void ask_specifiers(Assessment& assessment, ConsoleDialog& dialog)
{
    dialog.write_text("\n\nADDITIONAL SPECIFIERS: \n\n");
    for (std::size_t i = 0; i < specifier_count; ++i) {
        const Specifier& specifier = specifier_table()[i];
        if (question_shown(specifier, assessment.score)) {
            dialog.write_text(specifier.console_question);
        } else {
            // The answer is read all the same, with nothing on screen to ask for it.
            dialog.write_guidance_line(
                "the early-remission question is not asked for a score of 1 or more; type n, then Enter");
        }
        const std::string question = "specifier " + std::to_string(specifier.number);
        if (auto answer = read_checked_answer(question, assessment, dialog)) {
            assessment.specifier_answers[i] = *answer;
        }
        if (i == 0) {
            // A 'y' where the question was hidden: no date enters its line.
            const Findings found = specifier_findings(assessment);
            found.for_each([&](Finding f) { dialog.write_error_line(finding_line(f, assessment, CalendarDate{})); });
            assessment.findings.add(found);
        }
        if (assessment.specifier_answers[i] == yes_answer) {
            dialog.write_line(specifier.notice);
        }
    }
}

}  // namespace aud

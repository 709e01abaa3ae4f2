#pragma once

#include <array>
#include <string_view>

#include "assessment.h"
#include "console_dialog.h"

namespace aud {

enum class QuestionShown { only_when_score_below_one, always };

struct Specifier {
    int number;
    std::string_view console_question;
    QuestionShown shown;
    std::string_view notice;           // shown and recorded when the answer is 'y'
    std::string_view record_question;  // the question's words on one line
    std::string_view name;             // what an export calls the specifier
};

using SpecifierTable = std::array<Specifier, specifier_count>;

const SpecifierTable& specifier_table();

// Whether the question of a specifier is shown (and recorded) for a score.
// Its answer is read either way.
bool question_shown(const Specifier& specifier, int score);

// Writes the heading and the questions, reads the three answers, and writes
// the notice of each 'y'.
void ask_specifiers(Assessment& assessment, ConsoleDialog& dialog);

}  // namespace aud

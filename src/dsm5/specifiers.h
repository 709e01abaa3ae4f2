#pragma once

#include <array>
#include <string>
#include <string_view>

#include "dsm5/assessment.h"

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

// The three specifiers in order. The texts, "prevoiusly", "controled",
// "environmnet" and "prvents" included, stay exactly as stored records and
// operators know them: the record reader matches them.

const SpecifierTable& specifier_table();

// Whether the question of a specifier is shown (and recorded) for a score.
// Its answer is read either way.
bool question_shown(const Specifier& specifier, int score);

// Whether the answer to specifier `index` (0 to 2) counts as a yes: a 'y'
// to a question that was shown. The 'y' typed at the hidden early-remission
// read is a slip, never a remission.
bool answered_yes(const Assessment& assessment, std::size_t index);

// Whether the disorder is coded as in remission (with the band's remission
// codes): sustained remission answered y. Early remission is not coded so:
// its question is asked only where no criterion is met, when there is no
// disorder to code.
bool coded_in_remission(const Assessment& assessment);

// The names of the specifiers that count as answered y, in table order, joined by ";";
// empty when there is none.
std::string_view specifiers_answered_yes(const Assessment& assessment);

}  // namespace aud

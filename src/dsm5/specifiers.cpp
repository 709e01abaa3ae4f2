/*
 * Holds the three specifiers and decides which answers count: an answer counts as yes only when it
 * is 'y' and its question was shown for the assessment's score. coded_in_remission and
 * specifiers_answered_yes both rest on answered_yes.
 */
#include "dsm5/specifiers.h"

#include <string>

namespace aud {
namespace {

// Order matters: answered_yes, coded_in_remission (index 1, sustained remission) and the bit
// positions in specifiers_answered_yes all go by position in this table.
constexpr SpecifierTable specifiers{{
    {1,
     "\n If full criteria has previously been met, and NO Criteria for alcohol\n disorder have "
     "been met for 3 MONTHS but LESS THAN 12 Months \n",
     QuestionShown::only_when_score_below_one, "\n Specify : In Early remission \n",
     "\n (1) If full criteria has previously been met, and NO Criteria for alcohol disorder "
     "have been met for 3 MONTHS but LESS THAN 12 Months \n",
     "early remission"},
    {2,
     "\n If full criteria has prevoiusly been met, and NO Criteria for alcohol disorder \nhave "
     "been met for 12 MONTHS OR LONGER \n",
     QuestionShown::always, "\n Specify : In Sustained remission \n",
     "\n (2) If full criteria has prevoiusly been met, and NO Criteria for alcohol disorder "
     "have been met for 12 MONTHS OR LONGER \n",
     "sustained remission"},
    {3,
     "\n Is the client in a controled environmnet?. e.g Rehab, Hospital or other "
     "program\nwhich prvents access to general public \n",
     QuestionShown::always, "\n Specify : In a controlled environmnet\n ",
     "\n (3) Is the client in a controled environmnet?. e.g Rehab, Hospital or other program "
     "which prvents access to general public \n",
     "controlled environment"},
}};

}  // namespace

const SpecifierTable& specifier_table()
{
    return specifiers;
}

bool question_shown(const Specifier& specifier, int score)
{
    // Only early remission depends on the score: at score 0 it is shown, at score 3 it is hidden,
    // so a 'y' read there does not count.
    return specifier.shown == QuestionShown::always || score < 1;
}

bool answered_yes(const Assessment& assessment, std::size_t index)
{
    return assessment.specifier_answers[index] == yes_answer && question_shown(specifiers[index], assessment.score);
}

bool coded_in_remission(const Assessment& assessment)
{
    return answered_yes(assessment, 1);
}

// One text for each combination of answers, made once.
std::string_view specifiers_answered_yes(const Assessment& assessment)
{
    // Built once on the first call: entry k joins the names whose bit is set in k, so 5 (bits 0
    // and 2) gives "early remission;controlled environment" and 0 gives an empty text.
    static const std::array<std::string, 1 << specifier_count> joined = [] {
        std::array<std::string, 1 << specifier_count> texts;
        for (std::size_t combination = 0; combination < texts.size(); ++combination) {
            for (std::size_t i = 0; i < specifier_count; ++i) {
                if ((combination >> i) & 1) {
                    texts[combination] += texts[combination].empty() ? "" : ";";
                    texts[combination] += specifiers[i].name;
                }
            }
        }
        return texts;
    }();
    std::size_t combination = 0;
    for (std::size_t i = 0; i < specifier_count; ++i) {
        combination |= static_cast<std::size_t>(answered_yes(assessment, i)) << i;
    }
    // The view points into the static array, so it stays valid after the call returns.
    return joined[combination];
}

}  // namespace aud

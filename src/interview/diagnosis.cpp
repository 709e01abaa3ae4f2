#include "interview/diagnosis.h"

#include <array>
#include <string_view>

#include "dsm5/severity.h"

namespace aud {
namespace {

// The console's notice for each criterion answered 'n'. Kept exactly as
// operators know them, "yyou" and the irregular dots included.
constexpr std::array<std::string_view, criterion_count> no_notices{
    "\n\n you selected No for Q: 1.. \t\t",
    " \n\n you selected No for Q2... \t\t",
    "\n\n yyou selected No for Q3... \t\t",
    "\n\n you selected No for Q4... \t\t",
    "\n\n you selected No for Q5... \t\t",
    "\n\n you selected No for Q6... \t\t",
    "\n\n you selected No for Q7... \t\t",
    "\n\n you selected No for Q8... \t\t",
    "\n\n you selected No for Q9... \t\t",
    "\n\n you selected No for Q10... \t\t",
    "\n\n you selected No for Q11... \t\t",
};

constexpr std::size_t last_criterion_index = criterion_count - 1;

}  // namespace

void score_answers(Assessment& assessment, ConsoleDialog& dialog)
{
    for (std::size_t i = 0; i < criterion_count; ++i) {
        const char answer = assessment.answers[i];
        if (answer == yes_answer) {
            ++assessment.score;
            // The last criterion shows the score before and after it counted,
            // run together.
            if (i == last_criterion_index) {
                dialog.write_number(assessment.score - 1);
                dialog.write_number(assessment.score);
            }
        } else if (answer == no_answer) {
            dialog.write_text(no_notices[i]);
            dialog.write_number(0);
            dialog.write_text("\n");
        }
    }
}

void show_diagnosis(const Assessment& assessment, ConsoleDialog& dialog)
{
    dialog.write_text("\n\n The final diagnosis:\n\n");
    if (auto band = band_for(assessment.score)) {
        dialog.write_line(band->text);
    }
}

}  // namespace aud

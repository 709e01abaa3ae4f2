#pragma once

#include "dsm5/assessment.h"
#include "interview/console_dialog.h"

namespace aud {

// Counts the 'y' answers into the score and writes a notice for each 'n'.
void score_answers(Assessment& assessment, ConsoleDialog& dialog);

// Writes the diagnosis heading and the text of the score's band.
void show_diagnosis(const Assessment& assessment, ConsoleDialog& dialog);

}  // namespace aud

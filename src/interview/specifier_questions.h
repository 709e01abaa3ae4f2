#pragma once

#include "dsm5/assessment.h"
#include "interview/console_dialog.h"

namespace aud {

// Writes the heading and the questions, reads the three answers, and writes
// the notice of each 'y'. A 'y' read where the early-remission question was
// hidden is said at once and kept in `assessment.findings`.
void ask_specifiers(Assessment& assessment, ConsoleDialog& dialog);

}  // namespace aud

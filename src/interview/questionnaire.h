#pragma once

#include "dsm5/assessment.h"
#include "interview/console_dialog.h"

namespace aud {

// Writes the eleven criterion blocks, reading one answer after each.
void ask_criteria(Assessment& assessment, ConsoleDialog& dialog);

}  // namespace aud

#pragma once

#include <optional>
#include <string_view>

#include "dsm5/assessment.h"
#include "interview/console_dialog.h"

namespace aud {

// Reads the answer to one question ("criterion 4", "specifier 1"), or none
// when input ended. An answer that is neither 'y' nor 'n' counts for nothing,
// so it is named on the error stream as soon as it is read and counted in
// `assessment.uncounted_answers`.
std::optional<char> read_checked_answer(std::string_view question, Assessment& assessment,
                                        ConsoleDialog& dialog);

}  // namespace aud

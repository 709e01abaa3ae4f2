#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "assessment.h"
#include "console_dialog.h"

namespace aud {

struct SeverityBand {
    std::optional<int> lowest;  // none: no lower bound
    int highest;
    std::string_view text;
    std::string_view name;  // what an export calls the band
};

using SeverityBandTable = std::array<SeverityBand, 4>;

// The first band, in table order, whose range holds the score; none above 11.
std::optional<SeverityBand> band_for(int score);

// Counts the 'y' answers into the score and writes a notice for each 'n'.
void score_answers(Assessment& assessment, ConsoleDialog& dialog);

// Writes the diagnosis heading and the text of the score's band.
void show_diagnosis(const Assessment& assessment, ConsoleDialog& dialog);

}  // namespace aud

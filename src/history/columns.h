#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace aud {

// A recorded word as a person is shown it: as recorded, but a control byte
// (0x00-0x1f, 0x7f) as \xNN with two lower-case hex digits, so that no word
// can move the cursor or recolour a terminal.
std::string shown_word(std::string_view word);

enum class Align { left, right };

// Rows of cells as aligned columns, one line each: two spaces between
// columns, every cell padded to its column's width (counted in characters of
// UTF-8 text), no space at the end of a line.
std::string aligned_columns(const std::vector<std::vector<std::string>>& rows, const std::vector<Align>& align);

}  // namespace aud

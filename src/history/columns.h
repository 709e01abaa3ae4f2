#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace aud {

enum class Align { left, right };

// Rows of cells as aligned columns, one line each: two spaces between
// columns, every cell padded to its column's width (counted in characters of
// UTF-8 text), no space at the end of a line.
std::string aligned_columns(const std::vector<std::vector<std::string>>& rows, const std::vector<Align>& align);

}  // namespace aud

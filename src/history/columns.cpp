/*
 * Lays text out in columns whose widths are counted in UTF-8 characters. The first pass finds each
 * column's widest cell, and the second pads every cell to that width.
 */
#include "history/columns.h"

#include <algorithm>

namespace aud {
namespace {

// Characters of UTF-8 text: every byte but a continuation byte starts one.
std::size_t width(std::string_view text)
{
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xc0) != 0x80;
    }));
}

}  // namespace

std::string aligned_columns(const std::vector<std::vector<std::string>>& rows, const std::vector<Align>& align)
{
    std::vector<std::size_t> widths(align.size(), 0);
    for (const auto& row : rows) {
        // Cells past the number of alignments are dropped, and a short row simply ends early.
        for (std::size_t i = 0; i < row.size() && i < widths.size(); ++i) {
            widths[i] = std::max(widths[i], width(row[i]));
        }
    }
    std::string text;
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t i = 0; i < row.size() && i < widths.size(); ++i) {
            if (i > 0) {
                line += "  ";
            }
            // The first pass made widths[i] at least this cell's width, so the subtraction cannot
            // wrap.
            const std::string padding(widths[i] - width(row[i]), ' ');
            line += align[i] == Align::right ? padding + row[i] : row[i] + padding;
        }
        // This also trims the padding of a left-aligned last cell; on a line of only spaces, npos
        // + 1 is 0 and the whole line is erased.
        line.erase(line.find_last_not_of(' ') + 1);
        text += line;
        text += '\n';
    }
    return text;
}

}  // namespace aud

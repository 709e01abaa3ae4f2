#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "history/summary.h"

namespace aud {

// The summary's counts of one line, in the table's column order:
// screenings, clients, first time, one per severity band, not sound.
inline constexpr std::size_t summary_count_columns = 3 + std::tuple_size_v<SeverityBandTable> + 1;
std::array<std::uint64_t, summary_count_columns> count_cells(const PeriodCounts& counts);

// The smallest and largest N of a summary whose counts below N are withheld:
// below 3, "<N" would name the count itself.
inline constexpr std::uint64_t fewest_below = 3;
inline constexpr std::uint64_t most_below = 1000000;

// How a count of a summary is shown.
enum class CountShown : std::uint8_t {
    exact,
    small,       // a count from 1 to N-1, shown as "<N"
    protecting,  // a count of N or more withheld so that no small count can be
                 // worked out from a sum, shown as "*"
};

// How each count of a summary is shown: one line per line of the table, in
// its order (the periods, the total, date?, future), the future line there
// even when the table leaves it out. Without lines, every count is exact.
struct CountMarks {
    std::uint64_t below = 0;  // N
    std::vector<std::array<CountShown, summary_count_columns>> lines{};
    // The sums of the table from which a withheld count can still be worked
    // out even so, as a reader would name them ("severe column", "2026-03
    // line", "total clients"); none when the table is fully protected.
    std::vector<std::string> still_known{};

    CountShown shown(std::size_t line, std::size_t column) const
    {
        return lines.empty() ? CountShown::exact : lines.at(line).at(column);
    }
    // The count as the summary shows it: its digits, "<N" or "*".
    std::string text(std::size_t line, std::size_t column, std::uint64_t count) const;
};

// The lines of a table as CountMarks number them.
inline std::size_t total_line(const SummaryTable& table) { return table.periods.size(); }
inline std::size_t date_not_real_line(const SummaryTable& table) { return table.periods.size() + 1; }
inline std::size_t future_line(const SummaryTable& table) { return table.periods.size() + 2; }

// The marks that withhold every count from 1 to below-1 of a table (zero is
// shown: it tells nothing about anyone), and then, so that none of them can
// be worked out from one sum the table shows, further counts: in each sum
// (a line's screenings, the sum of its severity columns; each column but the
// clients, summed by the total line; the total's clients, its first-time
// clients) where a withheld count could have one value only, given the
// other counts and what the marks say, the smallest count shown that is not
// zero is withheld too, until no sum pins one down.
//
// One case is beyond any mark that keeps zero: a total below N made of N-1
// counts of 1, all else zero; each of those is then known to be 1. The
// sums that still pin a withheld count down are named in still_known.
CountMarks suppress_small_counts(const SummaryTable& table, std::uint64_t below);

}  // namespace aud

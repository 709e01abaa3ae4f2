#include "history/summary_suppression.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "dsm5/severity.h"

namespace aud {
namespace {

using Line = std::array<std::uint64_t, summary_count_columns>;

constexpr std::size_t screenings_column = 0;
constexpr std::size_t clients_column = 1;
constexpr std::size_t first_time_column = 2;
constexpr std::size_t first_band_column = 3;
constexpr std::size_t band_columns = std::tuple_size_v<SeverityBandTable>;

// A column as the table heads it.
std::string column_name(std::size_t column)
{
    switch (column) {
    case screenings_column: return "screenings";
    case clients_column: return "clients";
    case first_time_column: return "first time";
    default: break;
    }
    if (column < first_band_column + band_columns) {
        return std::string(severity_band_table()[column - first_band_column].name);
    }
    return "not sound";
}

// Counts as a reader of the table may bound them; far below any overflow
// when summed, far above any count of reports.
constexpr std::int64_t unbounded = std::numeric_limits<std::int64_t>::max() / 4;

struct Range {
    std::int64_t low;
    std::int64_t high;
};

struct Cell {
    std::size_t line;
    std::size_t column;
};

// total = the parts + `unseen`: a count the table does not show (the
// screenings of a score no band holds, from a damaged record), taken as
// known to a reader, who may well guess it.
struct Sum {
    Cell total;
    std::vector<Cell> parts;
    std::int64_t unseen = 0;
    std::string name{};  // as a reader of the table would say it
};

class Grid {
public:
    Grid(const SummaryTable& table, std::uint64_t below) : below_(static_cast<std::int64_t>(below))
    {
        for (const PeriodRow& row : table.periods) {
            counts_.push_back(count_cells(row.counts));
            line_names_.push_back(row.period);
        }
        line_names_.insert(line_names_.end(), {"total", "date?", "future"});
        counts_.push_back(count_cells(table.total));
        counts_.push_back(count_cells(table.date_not_real));
        counts_.push_back(count_cells(table.future));
        marks_.lines.assign(counts_.size(), {});
        marks_.below = below;
        for (std::size_t line = 0; line < counts_.size(); ++line) {
            for (std::size_t column = 0; column < summary_count_columns; ++column) {
                const std::uint64_t count = counts_[line][column];
                marks_.lines[line][column] = count > 0 && count < below ? CountShown::small : CountShown::exact;
            }
        }
    }

    std::int64_t count(Cell cell) const { return static_cast<std::int64_t>(counts_[cell.line][cell.column]); }
    CountShown& mark(Cell cell) { return marks_.lines[cell.line][cell.column]; }
    CountShown mark(Cell cell) const { return marks_.lines[cell.line][cell.column]; }

    // What a reader knows of a count from its mark alone.
    Range range(Cell cell) const
    {
        switch (mark(cell)) {
        case CountShown::small: return {1, below_ - 1};
        case CountShown::protecting: return {below_, unbounded};
        case CountShown::exact: break;
        }
        return {count(cell), count(cell)};
    }

    // Whether a withheld count of the sum has one value only, given the
    // ranges of the others.
    bool pins_one_down(const Sum& sum) const
    {
        // The parts' lows summed, their highs summed apart from the
        // unbounded ones, and how many are unbounded.
        std::int64_t lows = sum.unseen, highs = sum.unseen;
        std::size_t unbounded_parts = 0;
        for (const Cell part : sum.parts) {
            const Range r = range(part);
            lows += r.low;
            if (r.high == unbounded) {
                ++unbounded_parts;
            } else {
                highs += r.high;
            }
        }
        const auto pinned = [](Range own, std::int64_t low, std::int64_t high) {
            return std::max(own.low, low) >= std::min(own.high, high);
        };
        const Range total = range(sum.total);
        if (mark(sum.total) != CountShown::exact &&
            pinned(total, lows, unbounded_parts > 0 ? unbounded : highs)) {
            return true;
        }
        for (const Cell part : sum.parts) {
            if (mark(part) == CountShown::exact) {
                continue;
            }
            const Range own = range(part);
            const bool own_unbounded = own.high == unbounded;
            const std::int64_t others_low = lows - own.low;
            const std::int64_t others_high = unbounded_parts > (own_unbounded ? 1U : 0U) ? unbounded
                                             : own_unbounded                             ? highs
                                                                                         : highs - own.high;
            if (pinned(own, total.low - others_high, total.high - others_low)) {
                return true;
            }
        }
        return false;
    }

    // The smallest count of the sum that is shown and not zero, if any.
    std::optional<Cell> next_to_withhold(const Sum& sum) const
    {
        std::optional<Cell> best;
        const auto consider = [&](Cell cell) {
            if (mark(cell) == CountShown::exact && count(cell) > 0 && (!best || count(cell) < count(*best))) {
                best = cell;
            }
        };
        consider(sum.total);
        for (const Cell part : sum.parts) {
            consider(part);
        }
        return best;
    }

    std::vector<Sum> sums() const
    {
        std::vector<Sum> sums;
        const std::size_t periods = counts_.size() - 3;
        for (std::size_t line = 0; line < counts_.size(); ++line) {
            Sum sum{.total = {line, screenings_column}, .parts = {}, .name = line_names_[line] + " line"};
            std::uint64_t banded = 0;
            for (std::size_t band = 0; band < band_columns; ++band) {
                sum.parts.push_back({line, first_band_column + band});
                banded += counts_[line][first_band_column + band];
            }
            sum.unseen = static_cast<std::int64_t>(counts_[line][screenings_column] - banded);
            sums.push_back(sum);
        }
        for (std::size_t column = 0; column < summary_count_columns; ++column) {
            if (column == clients_column || periods == 0) {
                continue;
            }
            Sum sum{.total = {periods, column}, .parts = {}, .name = column_name(column) + " column"};
            for (std::size_t line = 0; line < periods; ++line) {
                sum.parts.push_back({line, column});
            }
            sums.push_back(sum);
        }
        // Every client of the total is first screened in one of its periods.
        sums.push_back(
            {.total = {periods, clients_column}, .parts = {{periods, first_time_column}}, .name = "total clients"});
        return sums;
    }

    CountMarks marks() && { return std::move(marks_); }

private:
    std::int64_t below_;
    std::vector<Line> counts_;
    std::vector<std::string> line_names_;
    CountMarks marks_;
};

}  // namespace

std::array<std::uint64_t, summary_count_columns> count_cells(const PeriodCounts& counts)
{
    Line cells{counts.screenings, counts.clients, counts.first_time};
    for (std::size_t band = 0; band < band_columns; ++band) {
        cells[first_band_column + band] = counts.by_band[band];
    }
    cells.back() = counts.not_sound;
    return cells;
}

std::string CountMarks::text(std::size_t line, std::size_t column, std::uint64_t count) const
{
    switch (shown(line, column)) {
    case CountShown::small: return std::string("<").append(std::to_string(below));
    case CountShown::protecting: return "*";
    case CountShown::exact: break;
    }
    return std::to_string(count);
}

CountMarks suppress_small_counts(const SummaryTable& table, std::uint64_t below)
{
    Grid grid(table, below);
    const std::vector<Sum> sums = grid.sums();
    // Each round withholds one more count, so this ends.
    for (bool withheld = true; withheld;) {
        withheld = false;
        for (const Sum& sum : sums) {
            if (!grid.pins_one_down(sum)) {
                continue;
            }
            if (const std::optional<Cell> next = grid.next_to_withhold(sum)) {
                grid.mark(*next) = CountShown::protecting;
                withheld = true;
            }
        }
    }
    // What no mark that keeps zero can hide (see the header).
    std::vector<std::string> still_known;
    for (const Sum& sum : sums) {
        if (grid.pins_one_down(sum)) {
            still_known.push_back(sum.name);
        }
    }
    CountMarks marks = std::move(grid).marks();
    marks.still_known = std::move(still_known);
    return marks;
}

}  // namespace aud

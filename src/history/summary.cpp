/*
 * Counts screenings into calendar periods and lays the counts out as a table. PeriodSummary::add
 * files each report under a period number, or under the date-not-real or future counts, and keeps
 * for each client the sorted periods it was screened in. table() derives the client and first-time
 * counts from those lists, fills every period from the first to the last, and totals them.
 * summary_text and summary_csv both render the rows that summary_rows builds, so the two formats
 * share one header, one line order and one set of marks.
 */
#include "history/summary.h"

#include <algorithm>
#include <cstdio>

#include "history/columns.h"
#include "history/summary_suppression.h"
#include "record/calendar_date.h"

namespace aud {
namespace {

// A period as a number that counts periods since year 0, so that the periods
// between two are the numbers between them.
std::int32_t period_number(PeriodLength length, const CalendarDate& date)
{
    const auto year = static_cast<std::int32_t>(static_cast<int>(date.year()));
    const auto month = static_cast<std::int32_t>(static_cast<unsigned>(date.month()));
    // Periods are counted from year 0, so consecutive periods differ by one even across a year's
    // end. For 2026-03 the month number is 2026*12+2 = 24314 and the quarter number is 2026*4+0 =
    // 8104.
    switch (length) {
    case PeriodLength::month: return year * 12 + (month - 1);
    case PeriodLength::quarter: return year * 4 + (month - 1) / 3;
    case PeriodLength::year: break;
    }
    return year;
}

std::string period_name(PeriodLength length, std::int32_t period)
{
    char text[32];
    switch (length) {
    // Inverts period_number. 24314 gives 24314/12 = 2026 and 24314%12+1 = 3, so "2026-03"; the
    // quarter 8104 gives "2026-Q1".
    case PeriodLength::month: std::snprintf(text, sizeof text, "%04d-%02d", period / 12, period % 12 + 1); break;
    case PeriodLength::quarter: std::snprintf(text, sizeof text, "%04d-Q%d", period / 4, period % 4 + 1); break;
    case PeriodLength::year: std::snprintf(text, sizeof text, "%04d", period); break;
    }
    return text;
}

void count_screening(PeriodCounts& counts, const Report& report)
{
    ++counts.screenings;
    // A score that band_index places in no band still counts as a screening, so the band columns
    // need not add up to the screenings.
    if (const std::optional<std::size_t> band = band_index(report.assessment.score)) {
        ++counts.by_band[*band];
    }
    if (!sound(report)) {
        ++counts.not_sound;
    }
}

void add_counts(PeriodCounts& sum, const PeriodCounts& counts)
{
    // Every field is summed, clients included; for the total, table() afterwards replaces the
    // summed clients with a recount.
    sum.screenings += counts.screenings;
    sum.clients += counts.clients;
    sum.first_time += counts.first_time;
    for (std::size_t i = 0; i < sum.by_band.size(); ++i) {
        sum.by_band[i] += counts.by_band[i];
    }
    sum.not_sound += counts.not_sound;
}

// The table's lines as cells: the header, every period, the total, the
// screenings whose date is not real and, when there are any, those dated in
// the future; each count as the marks show it.
std::vector<std::vector<std::string>> summary_rows(const SummaryTable& table, const CountMarks& marks)
{
    std::vector<std::string> header = {"period", "screenings", "clients", "first time"};
    for (const SeverityBand& band : severity_band_table()) {
        header.emplace_back(band.name);
    }
    header.emplace_back("not sound");
    std::vector<std::vector<std::string>> rows = {header};
    // Each cell's mark is looked up by line and column. The line is the period's index for period
    // rows, and otherwise the line that total_line, date_not_real_line or future_line gives for
    // this table.
    const auto row = [&](const std::string& period, std::size_t line, const PeriodCounts& counts) {
        std::vector<std::string> cells = {period};
        const auto values = count_cells(counts);
        for (std::size_t column = 0; column < values.size(); ++column) {
            cells.push_back(marks.text(line, column, values[column]));
        }
        return cells;
    };
    for (std::size_t line = 0; line < table.periods.size(); ++line) {
        rows.push_back(row(table.periods[line].period, line, table.periods[line].counts));
    }
    rows.push_back(row("total", total_line(table), table.total));
    // The date? row is written even when all its counts are zero; the future row only when some
    // screening is dated in the future.
    rows.push_back(row("date?", date_not_real_line(table), table.date_not_real));
    if (table.future.screenings > 0) {
        rows.push_back(row("future", future_line(table), table.future));
    }
    return rows;
}

}  // namespace

std::optional<PeriodLength> period_length(std::string_view name)
{
    // The match is exact and case-sensitive, and the cast relies on period_lengths listing the
    // names in PeriodLength's order.
    for (std::size_t i = 0; i < period_lengths.size(); ++i) {
        if (name == period_lengths[i]) {
            return static_cast<PeriodLength>(i);
        }
    }
    return std::nullopt;
}

std::string_view period_word(PeriodLength length)
{
    return period_lengths.at(static_cast<std::size_t>(length));
}

void PeriodSummary::add(const Report& report)
{
    // Indexing creates the client's entry on its first report. A client whose only screenings have
    // bad or future dates is therefore still counted by table().
    ClientPeriods& client = clients_[report.assessment.client];
    const std::optional<CalendarDate> date = calendar_date(report.assessment.client.today);
    if (!date) {
        count_screening(date_not_real_, report);
        client.date_not_real = true;
        return;
    }
    // A future screening stays out of every period and out of the client's period list, so it can
    // never be taken as the client's first period.
    if (report.problems.findings.has(Finding::screening_date_in_future)) {
        count_screening(future_, report);
        client.future = true;
        return;
    }
    const std::int32_t period = period_number(length_, *date);
    count_screening(periods_[period], report);
    // lower_bound keeps the list sorted and without duplicates, so table() can take front() as the
    // earliest period and count a client once per period. Inserting 24314 into {24313, 24316}
    // gives {24313, 24314, 24316}.
    const auto at = std::lower_bound(client.periods.begin(), client.periods.end(), period);
    if (at == client.periods.end() || *at != period) {
        client.periods.insert(at, period);
    }
}

SummaryTable PeriodSummary::table() const
{
    // table() works on copies, so it can be called again after more reports have been added.
    std::unordered_map<std::int32_t, PeriodCounts> periods = periods_;
    PeriodCounts date_not_real = date_not_real_;
    PeriodCounts future = future_;
    clients_.for_each([&](const ClientKey&, const ClientPeriods& client) {
        for (const std::int32_t period : client.periods) {
            ++periods[period].clients;
        }
        // A client's first screening in time order: the earliest real date
        // up to the clock's, or one dated later, or one whose date is not
        // real when none is.
        ++(!client.periods.empty() ? periods[client.periods.front()]
           : client.future         ? future
                                   : date_not_real)
              .first_time;
        if (client.future) {
            ++future.clients;
        }
        if (client.date_not_real) {
            ++date_not_real.clients;
        }
    });

    SummaryTable table;
    table.date_not_real = date_not_real;
    table.future = future;
    // With no dated screening, the table has no period rows and a zero total; only the date? and
    // future counts remain.
    if (periods.empty()) {
        return table;
    }
    // The map is unordered, so the first and last periods come from a full scan.
    std::int32_t first = periods.begin()->first, last = first;
    for (const auto& [period, counts] : periods) {
        first = std::min(first, period);
        last = std::max(last, period);
    }
    // Every period between the first and the last gets a row, a missing one as zeros. Screenings
    // in 24314 and 24317 give 2026-03 to 2026-06, with the middle two empty.
    for (std::int32_t period = first; period <= last; ++period) {
        const auto found = periods.find(period);
        table.periods.push_back({period_name(length_, period), found == periods.end() ? PeriodCounts{} : found->second});
        add_counts(table.total, table.periods.back().counts);
    }
    // A client screened in several periods is one client of the total.
    table.total.clients = 0;
    clients_.for_each([&](const ClientKey&, const ClientPeriods& client) {
        if (!client.periods.empty()) {
            ++table.total.clients;
        }
    });
    return table;
}

std::string summary_text(const SummaryTable& table)
{
    return summary_text(table, CountMarks{});
}

std::string summary_text(const SummaryTable& table, const CountMarks& marks)
{
    std::vector<Align> align(summary_count_columns + 1, Align::right);
    align.front() = Align::left;
    return aligned_columns(summary_rows(table, marks), align);
}

std::string summary_csv(const SummaryTable& table)
{
    return summary_csv(table, CountMarks{});
}

std::string summary_csv(const SummaryTable& table, const CountMarks& marks)
{
    // Period names, numbers, marks ("<11", "*") and the header's words: no
    // field needs quotes.
    std::string csv;
    for (const std::vector<std::string>& row : summary_rows(table, marks)) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            csv += (i ? "," : "") + row[i];
        }
        csv += '\n';
    }
    return csv;
}

}  // namespace aud

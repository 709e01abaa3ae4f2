#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dsm5/severity.h"
#include "history/client_index.h"
#include "record/report_reader.h"

namespace aud {

// The length of the periods a summary counts screenings by.
enum class PeriodLength { month, quarter, year };

// The periods' names, in the order of PeriodLength.
inline constexpr std::array<std::string_view, 3> period_lengths = {"month", "quarter", "year"};

// The length a name names ("month", "quarter" or "year"); none for anything
// else.
std::optional<PeriodLength> period_length(std::string_view name);

// The name of a length.
std::string_view period_word(PeriodLength length);

// What a summary counts over one period (or all of them).
struct PeriodCounts {
    std::uint64_t screenings = 0;
    std::uint64_t clients = 0;     // distinct clients screened
    std::uint64_t first_time = 0;  // clients whose first screening in the record falls here
    std::array<std::uint64_t, std::tuple_size_v<SeverityBandTable>> by_band{};  // screenings, in band table order
    std::uint64_t not_sound = 0;   // screenings that are not complete and without problems
};

struct PeriodRow {
    std::string period;  // "2026-03", "2026-Q1", "2026"
    PeriodCounts counts;
};

// A summary's table: every period from the first screening's to the last
// one's, in time order, those without a screening as zeros; the total of
// those periods; the screenings whose date is not a real date, and those
// dated in the future (after the clock's date, beyond a day's grace: a typo
// in the year, most often), which no period holds.
struct SummaryTable {
    std::vector<PeriodRow> periods{};
    PeriodCounts total{};
    PeriodCounts date_not_real{};
    PeriodCounts future{};
};

// Screenings counted by period as reports arrive, in any order. Memory grows
// with the number of clients and periods, not of reports.
class PeriodSummary {
public:
    explicit PeriodSummary(PeriodLength length) : length_(length) {}

    void add(const Report& report);

    SummaryTable table() const;

private:
    // The periods a client was screened in, sorted, and whether one of its
    // screenings is dated in the future, or has a date that is not real.
    struct ClientPeriods {
        std::vector<std::int32_t> periods;
        bool future = false;
        bool date_not_real = false;
    };

    PeriodLength length_;
    ClientIndex<ClientPeriods> clients_;
    std::unordered_map<std::int32_t, PeriodCounts> periods_;
    PeriodCounts date_not_real_;
    PeriodCounts future_;
};

struct CountMarks;

// The table as aligned columns under a header line: period, screenings,
// clients, first time, one column per severity band, not sound; then the
// "total" line, the "date?" line and, when a screening is dated in the
// future, the "future" line. Each count as the marks show it.
std::string summary_text(const SummaryTable& table);
std::string summary_text(const SummaryTable& table, const CountMarks& marks);

// The same as CSV: a header row, then a row per line, line feeds ending them.
std::string summary_csv(const SummaryTable& table);
std::string summary_csv(const SummaryTable& table, const CountMarks& marks);

}  // namespace aud

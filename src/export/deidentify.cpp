/*
 * Turns a report into one de-identified row of CSV or JSON Lines. A single column walk,
 * for_each_column, decides every column's name, order and value. CsvHeader, CsvRow and JsonRow are
 * visitors it calls once per column, so the header and the rows cannot drift apart. Ages are cut
 * to whole years with a top bucket, and dates are shifted per client only when asked. Problems are
 * reported by name alone.
 */
#include "export/deidentify.h"

#include <array>
#include <cstdint>

#include "dsm5/severity.h"
#include "dsm5/specifiers.h"
#include "export/json_writer.h"
#include "export/pseudonym.h"
#include "record/screening_checks.h"

namespace aud {
namespace {

using Text = std::optional<std::string_view>;  // none: empty in CSV, null in JSON

// Ages above this show as "90+" in shown_age.
constexpr int oldest_shown_age = 89;

// Every column of a de-identified row, in order: `column(name, value)` with
// a number or an optional text. The header is the same walk over an empty
// report.
template <typename Column>
void for_each_column(const Report& report, const Deidentified& how, Column&& column)
{
    using namespace std::string_view_literals;
    const Assessment& a = report.assessment;
    // Specifier answers are written only for a complete report; otherwise their columns and the
    // joined names are empty.
    const bool specifiers_known = report.status == ReportStatus::complete;
    const std::optional<SeverityBand> band = band_for(a.score);

    const std::string client = client_pseudonym(how.key, a.client);
    std::optional<CalendarDate> screened = calendar_date(a.client.today);
    // Shifting moves the date back by the client's own number of days before the year is taken, so
    // 05/01/2024 moved back 10 days gives 26/12/2023 and year 2023.
    if (screened && how.shift_dates) {
        screened = CalendarDate(std::chrono::sys_days(*screened) - std::chrono::days(client_date_shift(how.key, a.client)));
    }
    const std::string age = shown_age(a.client.date_of_birth, a.client.today);
    const std::string date = screened ? recorded_form(*screened) : std::string();

    column("client"sv, Text(client));
    column("year"sv, screened ? std::optional<std::int64_t>(static_cast<int>(screened->year())) : std::nullopt);
    column("age"sv, age.empty() ? Text() : Text(age));
    // The date column exists only with shift_dates; the header is walked with the same settings,
    // so its columns still line up.
    if (how.shift_dates) {
        column("date"sv, screened ? Text(date) : Text());
    }
    static constexpr std::array<std::string_view, criterion_count> criterion_columns = {
        "c1"sv, "c2"sv, "c3"sv, "c4"sv, "c5"sv, "c6"sv, "c7"sv, "c8"sv, "c9"sv, "c10"sv, "c11"sv};
    for (std::size_t i = 0; i < criterion_count; ++i) {
        column(criterion_columns[i], Text(shown_answer(a.answers[i])));
    }
    column("score"sv, std::optional<std::int64_t>(a.score));
    // An empty code from the band becomes no value, so CSV leaves the field blank and JSON writes
    // null rather than "".
    const auto code = [](std::string_view field) { return field.empty() ? Text() : Text(field); };
    column("severity"sv, band ? Text(band->name) : Text());
    column("dsm5_code"sv, band ? code(band->dsm5_code) : Text());
    column("icd10cm_code"sv, band ? code(band->icd10cm_code) : Text());
    static constexpr std::array<std::string_view, specifier_count> specifier_columns = {"s1"sv, "s2"sv, "s3"sv};
    for (std::size_t i = 0; i < specifier_count; ++i) {
        column(specifier_columns[i], specifiers_known ? Text(shown_answer(a.specifier_answers[i])) : Text());
    }
    column("specifiers"sv, specifiers_known ? Text(specifiers_answered_yes(a)) : Text());
    column("status"sv, Text(status_name(report.status)));
    // The problems by their names alone: the lines said about them quote
    // the dates typed.
    const std::string problems = problem_names(report.problems);
    column("problems"sv, problems.empty() ? Text() : Text(problems));
}

struct CsvRow {
    std::string& out;
    bool first = true;

    // A comma goes before every field but the first, so an absent value still keeps its place as
    // an empty field.
    void separate()
    {
        if (!first) {
            out += ',';
        }
        first = false;
    }
    void operator()(std::string_view, std::optional<std::int64_t> number)
    {
        separate();
        if (number) {
            out += std::to_string(*number);
        }
    }
    void operator()(std::string_view, const Text& text)
    {
        separate();
        if (text) {
            append_csv_field(out, *text);
        }
    }
};

struct CsvHeader {
    std::string& out;
    bool first = true;

    template <typename Value>
    void operator()(std::string_view name, const Value&)
    {
        out += first ? "" : ",";
        out += name;
        first = false;
    }
};

struct JsonRow {
    std::string& out;
    bool first = true;

    void member(std::string_view name)
    {
        // The first member opens the object; append_deidentified_row writes the closing brace
        // after the walk.
        out += first ? "{\"" : ",\"";
        out += name;
        out += "\":";
        first = false;
    }
    void operator()(std::string_view name, std::optional<std::int64_t> number)
    {
        member(name);
        out += number ? std::to_string(*number) : "null";
    }
    void operator()(std::string_view name, const Text& text)
    {
        member(name);
        if (text) {
            append_json_string(out, *text);
        } else {
            out += "null";
        }
    }
};

}  // namespace

std::string deidentified_header(const Deidentified& how)
{
    std::string header;
    if (how.format == ExportFormat::csv) {
        // The empty report only supplies the walk; CsvHeader ignores values and writes names. JSON
        // Lines has no header, so the result is empty for it.
        for_each_column(Report{}, how, CsvHeader{header});
        header += '\n';
    }
    return header;
}

void append_deidentified_row(std::string& out, const Report& report, const Deidentified& how)
{
    if (how.format == ExportFormat::csv) {
        for_each_column(report, how, CsvRow{out});
    } else {
        for_each_column(report, how, JsonRow{out});
        out += '}';
    }
    out += '\n';
}

std::optional<int> age_in_years(CalendarDate born, CalendarDate screened)
{
    if (born > screened) {
        return std::nullopt;
    }
    int years = static_cast<int>(screened.year()) - static_cast<int>(born.year());
    // Not yet the birthday this year: 29/02 sorts after 28/02, so in a
    // common year the birthday comes on 01/03.
    if (std::pair(screened.month(), screened.day()) < std::pair(born.month(), born.day())) {
        --years;
    }
    return years;
}

std::string shown_age(std::string_view date_of_birth, std::string_view screening_date)
{
    const std::optional<CalendarDate> born = calendar_date(date_of_birth);
    const std::optional<CalendarDate> screened = calendar_date(screening_date);
    const std::optional<int> years = born && screened ? age_in_years(*born, *screened) : std::nullopt;
    if (!years) {
        return {};
    }
    // Here 89 shows as "89" and 90 as "90+"; a missing or unreal date, or a birth after the
    // screening, gives an empty text.
    return *years > oldest_shown_age ? "90+" : std::to_string(*years);
}

std::vector<std::string> deidentified_problem_lines(const Report& report)
{
    std::vector<std::string> lines;
    const std::string start = "report " + std::to_string(report.number) + ": ";
    const ReportProblems& problems = report.problems;
    if (problems.answers_neither_y_nor_n > 0) {
        const int odd = problems.answers_neither_y_nor_n;
        // One answer reads "report 3: 1 answer is neither y nor n", and two read "2 answers are".
        lines.push_back(start + std::to_string(odd) + (odd == 1 ? " answer is" : " answers are") + " neither y nor n");
    }
    if (problems.score_differs_from_answers) {
        lines.push_back(start + "score differs from answers");
    }
    problems.findings.for_each([&](Finding finding) { lines.push_back(start + std::string(finding_name(finding))); });
    // A status other than complete is itself listed; a complete report with no problems gives an
    // empty list.
    if (report.status != ReportStatus::complete) {
        lines.push_back(start + std::string(status_name(report.status)));
    }
    return lines;
}

}  // namespace aud

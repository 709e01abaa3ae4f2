#include "export/formats.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>

#include "dsm5/severity.h"
#include "dsm5/specifiers.h"

namespace aud {
namespace {

using Text = std::optional<std::string_view>;  // none: absent

// Every column of a report, in order: `column(name, value)` with a number
// or an optional text.
template <typename Column>
void for_each_column(const Report& report, Column&& column)
{
    const Assessment& a = report.assessment;
    const bool specifiers_known = report.status == ReportStatus::complete;
    const std::optional<SeverityBand> band = band_for(a.score);
    std::array<std::string, criterion_count> criteria;
    std::transform(a.answers.begin(), a.answers.end(), criteria.begin(), shown_answer);
    std::array<std::string, specifier_count> specifiers;
    std::transform(a.specifier_answers.begin(), a.specifier_answers.end(), specifiers.begin(), shown_answer);
    const std::string specifiers_yes = specifiers_known ? specifiers_answered_yes(a) : std::string();

    column("report", static_cast<std::int64_t>(report.number));
    column("offset", static_cast<std::int64_t>(report.offset));
    column("date", Text(a.client.today));
    column("first_name", Text(a.client.first_name));
    column("last_name", Text(a.client.last_name));
    column("date_of_birth", Text(a.client.date_of_birth));
    static constexpr std::array<const char*, criterion_count> criterion_columns = {
        "c1", "c2", "c3", "c4", "c5", "c6", "c7", "c8", "c9", "c10", "c11"};
    for (std::size_t i = 0; i < criterion_count; ++i) {
        column(criterion_columns[i], Text(criteria[i]));
    }
    column("score", static_cast<std::int64_t>(a.score));
    column("severity", band ? Text(band->name) : Text());
    const auto code = [](std::string_view field) { return field.empty() ? Text() : Text(field); };
    column("dsm5_code", band ? code(band->dsm5_code) : Text());
    column("icd10cm_code", band ? code(band->icd10cm_code) : Text());
    static constexpr std::array<const char*, specifier_count> specifier_columns = {"s1", "s2", "s3"};
    for (std::size_t i = 0; i < specifier_count; ++i) {
        column(specifier_columns[i], specifiers_known ? Text(specifiers[i]) : Text());
    }
    column("specifiers", specifiers_known ? Text(specifiers_yes) : Text());
    column("status", Text(status_name(report.status)));
    const std::string problems = problem_names(report.problems);
    column("problems", problems.empty() ? Text() : Text(problems));
}

// A field holding a comma, double quote or line break is put in double
// quotes, and its double quotes doubled.
void append_csv_field(std::string& out, std::string_view field)
{
    const auto needs_quotes = [](char c) { return c == ',' || c == '"' || c == '\r' || c == '\n'; };
    if (std::none_of(field.begin(), field.end(), needs_quotes)) {
        out += field;
        return;
    }
    out += '"';
    for (const char c : field) {
        out += c;
        if (c == '"') {
            out += '"';
        }
    }
    out += '"';
}

// Columns as one CSV row; its header row is the same row of column names.
struct CsvRow {
    std::string& out;
    bool first = true;

    void separate()
    {
        if (!first) {
            out += ',';
        }
        first = false;
    }
    void operator()(const char*, std::int64_t number)
    {
        separate();
        out += std::to_string(number);
    }
    void operator()(const char*, const Text& text)
    {
        separate();
        if (text) {
            append_csv_field(out, *text);
        }
    }
};

struct CsvHeader {
    CsvRow names;

    template <typename Value>
    void operator()(const char* name, const Value&)
    {
        names.separate();
        names.out += name;
    }
};

// One JSON object, written member by member in column order; the library
// writes each string, so what is not UTF-8 becomes U+FFFD.
struct JsonRow {
    std::string& out;
    bool first = true;

    void member(const char* name)
    {
        out += first ? "{\"" : ",\"";
        out += name;
        out += "\":";
        first = false;
    }
    void operator()(const char* name, std::int64_t number)
    {
        member(name);
        out += std::to_string(number);
    }
    void operator()(const char* name, const Text& text)
    {
        member(name);
        if (!text) {
            out += "null";
            return;
        }
        out += nlohmann::json(std::string(*text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
};

}  // namespace

std::string export_header(ExportFormat format)
{
    std::string header;
    if (format == ExportFormat::csv) {
        for_each_column(Report{}, CsvHeader{{header}});
        header += '\n';
    }
    return header;
}

void append_export_row(std::string& out, const Report& report, ExportFormat format)
{
    if (format == ExportFormat::csv) {
        for_each_column(report, CsvRow{out});
    } else {
        for_each_column(report, JsonRow{out});
        out += '}';
    }
    out += '\n';
}

}  // namespace aud

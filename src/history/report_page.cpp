/*
 * Builds one report as a complete HTML page to print and returns it as a string. The head holds a
 * content policy that allows only the inline style, and a page rule sized for the chosen paper.
 * The body holds the client's fields, a banner of problems when the screening is not sound, the
 * criteria with their answers, the result with its severity band and codes, the report's place and
 * seal, the printing date and signature lines. Each recorded word is escaped and cut to the width
 * its cell has, using the measures below, which match the style sheet.
 */
#include "history/report_page.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "dsm5/criteria.h"
#include "dsm5/severity.h"
#include "dsm5/specifiers.h"
#include "history/svg.h"
#include "record/screening_checks.h"

namespace aud {
namespace {

// The page's measures. Its text column is that of an A4 sheet (the
// narrower) with 12 mm margins; its height, that of a Letter sheet (the
// shorter). A recorded word is cut to the room its line has, measured in
// CSS pixels (96 to the inch) with the widest common fonts' widths.
constexpr double pixels_per_mm = 96 / 25.4;
// 186 mm at 96/25.4 px per mm is about 703.0 px. The label column is 29 mm (about 109.6 px) and
// the padding 2.4 mm (about 9.1 px), so value_width is about 584.3 px and half_value_width about
// 232.8 px.
constexpr double text_column = (210 - 2 * 12) * pixels_per_mm;
// 8.5pt times 96/72 is about 11.33 px, matching the style's body font.
constexpr double body_size = 11.34;  // 8.5pt
constexpr double name_size = 14;     // 10.5pt, bold
constexpr double label_column = 29 * pixels_per_mm;
constexpr double cell_padding = 2 * 1.2 * pixels_per_mm;
constexpr double value_width = text_column - label_column - cell_padding;
constexpr double half_value_width = text_column / 2 - label_column - cell_padding;
// About 703.0 − 45.4 = 657.6 px, the room of one line of a banner item.
constexpr double banner_line = text_column - 12 * pixels_per_mm;  // less its frame and bullets

// Its widths must stay in step with the constants above: the 186 mm body, the 29 mm label column,
// the 1.2 mm cell padding and the 8.5pt and 10.5pt sizes. The .cut rule also keeps a cut word on
// one line with an ellipsis.
constexpr std::string_view style = R"(html { font: 8.5pt/1.25 sans-serif; color: #000; background: #fff; }
body { margin: 0 auto; max-width: 186mm; }
h1 { font-size: 13pt; margin: 0 0 1.5mm; }
h2 { font-size: 9.5pt; margin: 2.5mm 0 0.8mm; }
table { width: 100%; border-collapse: collapse; table-layout: fixed; }
th, td { padding: 0.4mm 1.2mm; text-align: left; vertical-align: top; }
.fields .label { width: 29mm; }
.cut { white-space: nowrap; overflow: hidden; text-overflow: ellipsis; }
.name { font-size: 10.5pt; font-weight: bold; }
.criteria td, .criteria th { border-top: 0.2mm solid #888; }
.criteria .number { width: 6mm; }
.criteria .answer { width: 30mm; }
.criteria p { margin: 0; }
.criteria .item { padding-left: 4mm; }
.problems { border: 0.7mm solid #000; padding: 0.8mm 3mm; margin: 2mm 0; }
.problems h2 { margin: 0 0 0.5mm; }
.problems ul { margin: 0; padding-left: 5mm; }
.problems li { max-height: 2.5em; overflow: hidden; overflow-wrap: anywhere; }
.signature { margin-top: 10mm; display: flex; gap: 10mm; }
.signature div { flex: 1; border-top: 0.3mm solid #000; padding-top: 1mm; }
)";

// Two labelled columns, or one across both.
constexpr std::string_view fields_table =
    "<table class=\"fields\"><colgroup><col class=\"label\"><col><col class=\"label\"><col></colgroup>\n";

// A recorded word, cut with an ellipsis where its line has no room for it,
// set apart from the text around it whatever its direction.
std::string word(std::string_view text, double width, double font_size)
{
    // The text is cut to the width at that size and escaped; bdi then isolates its direction.
    return "<bdi>" + fitted_xml_text(text, width, font_size) + "</bdi>";
}

// A cell of the fields' tables: its label and value; recorded words go in
// a "cut" cell, kept to one line.
std::string field(std::string_view label, const std::string& value, std::string_view value_class = {})
{
    // label and value go in as given, so a caller must pass markup already escaped; recorded words
    // reach this only through word.
    return "<th>" + std::string(label) + "</th><td" +
           (value_class.empty() ? std::string() : " class=\"" + std::string(value_class) + "\"") + ">" + value +
           "</td>";
}

std::string row(const std::string& cells)
{
    return "<tr>" + cells + "</tr>\n";
}

// A row of one field across the table's four columns.
std::string wide_row(std::string_view label, const std::string& value, std::string_view value_class = {})
{
    // colspan 3 lets the value fill the three columns after the label of the fields table's four.
    return "<tr><th>" + std::string(label) + "</th><td colspan=\"3\"" +
           (value_class.empty() ? std::string() : " class=\"" + std::string(value_class) + "\"") + ">" + value +
           "</td></tr>\n";
}

// An answer as the page shows it: y and n in words, the unread mark as an
// answer never given, anything else as typed and not counted.
std::string answer_text(char answer)
{
    if (answer == yes_answer) {
        return "yes";
    }
    if (answer == no_answer) {
        return "no";
    }
    if (answer == unread_answer) {
        return "not given";
    }
    // Appended rather than "'" + ...: g++ 12 warns falsely (-Wrestrict) on
    // a literal of one character before a string.
    std::string text(1, '\'');
    // Any other byte is shown through shown_answer and escaped before it is set in quotes.
    text += xml_text(shown_answer(answer));
    text += "' does not count";
    return text;
}

std::string criteria_rows(const Assessment& assessment)
{
    std::string rows;
    // One row per criterion, in the table's order. The answer is read at number − 1, so criterion
    // numbers run from 1 and must lie within the answers.
    for (const Criterion& criterion : criterion_table()) {
        std::string wording;
        if (const auto* statement = std::get_if<Statement>(&criterion.kind)) {
            // A statement takes one paragraph; a group takes its heading and then items a and b,
            // each indented.
            wording = "<p>" + xml_text(statement->text.single_line()) + "</p>";
        } else {
            const auto& group = std::get<Group>(criterion.kind);
            wording = "<p>" + xml_text(group.heading) + "</p><p class=\"item\">a. " +
                      xml_text(group.item_a.single_line()) + "</p><p class=\"item\">b. " +
                      xml_text(group.item_b.single_line()) + "</p>";
        }
        const char answer = assessment.answers[static_cast<std::size_t>(criterion.number - 1)];
        rows += "<tr><th class=\"number\">" + std::to_string(criterion.number) + "</th><td>" + wording +
                "</td><td class=\"answer\">" + answer_text(answer) + "</td></tr>\n";
    }
    return rows;
}

// Each problem of a screening that is not sound, as a line of the banner.
std::vector<std::string> problem_lines(const Report& report, CalendarDate clock_today)
{
    const Assessment& a = report.assessment;
    const ReportProblems& problems = report.problems;
    std::vector<std::string> lines;
    // Answers that are neither y nor n and answers never given are counted together: 1 and 2 give
    // "3 answers did not count".
    if (const int uncounted = problems.answers_neither_y_nor_n + problems.answers_not_given; uncounted > 0) {
        lines.push_back(std::to_string(uncounted) + (uncounted == 1 ? " answer" : " answers") +
                        " did not count: screen the client again");
    }
    if (problems.score_differs_from_answers) {
        // The y answers are counted to show beside the recorded score that disagrees with them.
        const auto yes = std::count(a.answers.begin(), a.answers.end(), yes_answer);
        lines.push_back("score " + std::to_string(a.score) + " but " + std::to_string(yes) +
                        " criteria answered y: screen the client again");
    }
    // Each finding becomes one line, worded against the clock's date.
    problems.findings.for_each([&](Finding finding) { lines.push_back(finding_line(finding, a, clock_today)); });
    switch (report.status) {
    case ReportStatus::complete: break;
    case ReportStatus::no_specifier_block:
        lines.emplace_back("no specifier block: the specifiers were not recorded");
        break;
    case ReportStatus::specifiers_uncertain:
        lines.emplace_back("specifiers uncertain: the specifier block may be another client's; it is not shown");
        break;
    }
    return lines;
}

std::string banner(const Report& report, CalendarDate clock_today)
{
    // A sound report gets no banner at all.
    if (sound(report)) {
        return {};
    }
    std::string out = "<section class=\"problems\">\n<h2>This screening is not sound</h2>\n<ul>\n";
    for (const std::string& line : problem_lines(report, clock_today)) {
        // Each line is cut to the width of two banner lines. That matches the style's max-height
        // of 2.5em at a line height of 1.25, which is two lines.
        out += "<li>" + fitted_xml_text(line, 2 * banner_line, body_size) + "</li>\n";
    }
    return out + "</ul>\n</section>\n";
}

std::string code_text(std::string_view code, std::string_view title)
{
    // A band without a code shows "none" in place of code and title.
    return code.empty() ? std::string("none") : xml_text(code) + " " + xml_text(title);
}

std::string result_rows(const Report& report)
{
    const Assessment& a = report.assessment;
    const bool complete = report.status == ReportStatus::complete;
    std::string rows = row(field("Score", std::to_string(a.score) + " of " + std::to_string(criterion_count)) +
                           field("Status", xml_text(status_name(report.status))));
    const std::optional<SeverityBand> band = band_for(a.score);
    // A score outside every band gets one Severity row and no code rows.
    if (!band) {
        rows += wide_row("Severity", "no band holds this score");
    } else {
        // Remission is shown only when the specifiers were recorded and trusted, they code
        // remission, and the band names a disorder. Its wording comes from the name of the
        // specifier table's second entry.
        const bool remission = complete && coded_in_remission(a) && !band->disorder.empty();
        std::string severity = xml_text(band->name);
        if (!band->disorder.empty()) {
            severity += ": " + xml_text(band->disorder);
            if (remission) {
                severity += ", in " + xml_text(specifier_table()[1].name);
            }
        }
        rows += wide_row("Severity", severity);
        // In remission the DSM-5 row shows the band's remission ICD-9-CM code and title; otherwise
        // it shows the DSM-5 code with the ICD-9-CM title.
        rows += wide_row("DSM-5", remission ? code_text(band->remission_icd9cm_code, band->remission_icd9cm_title)
                                            : code_text(band->dsm5_code, band->icd9cm_title));
        rows += wide_row("ICD-10-CM", remission ? code_text(band->remission_icd10cm_code, band->remission_icd10cm_title)
                                                : code_text(band->icd10cm_code, band->icd10cm_title));
    }
    std::string specifiers;
    if (complete) {
        // Each specifier shows its answer when its question is shown for this score, and "not
        // asked" otherwise, joined by "; ".
        for (std::size_t i = 0; i < specifier_count; ++i) {
            const Specifier& specifier = specifier_table()[i];
            specifiers += (i == 0 ? "" : "; ") + xml_text(specifier.name) + ": " +
                          (question_shown(specifier, a.score) ? answer_text(a.specifier_answers[i])
                                                              : std::string("not asked"));
        }
    } else {
        // Without a complete report, no specifier answer is shown, since the block was missing or
        // may be another client's.
        specifiers = report.status == ReportStatus::no_specifier_block ? "not recorded" : "uncertain: not shown";
    }
    return rows + wide_row("Specifiers", specifiers);
}

std::string byte_range(std::uint64_t offset, std::uint64_t size)
{
    // An inclusive range: offset 100 and size 20 give "100-119".
    return std::to_string(offset) + "-" + std::to_string(offset + size - 1);
}

std::string record_rows(const Report& report, const ReportPlace& place)
{
    std::string where = "report " + std::to_string(report.number) + " of " +
                        word(place.record, half_value_width, body_size) + ", bytes " +
                        byte_range(report.offset, report.size);
    // A report recorded in two pieces shows its second range as well.
    if (report.second_size > 0) {
        where += " and " + byte_range(report.second_offset, report.second_size);
    }
    std::string_view seal;
    switch (place.seal) {
    case SealState::verified: seal = "verified: the record is as sealed at this report"; break;
    case SealState::not_sealed: seal = "not sealed: no seal covers all of this report"; break;
    case SealState::changed: seal = "changed: the record is not as sealed at this report"; break;
    case SealState::not_checked: seal = "not checked: the record was not read from a regular file"; break;
    }
    // The place is kept to one line in a cut cell, since the file's name is recorded text.
    return wide_row("Place", where, "cut") + wide_row("Seal", std::string(seal));
}

}  // namespace

std::string report_page(const Report& report, const ReportPlace& place, CalendarDate clock_today, Paper paper)
{
    std::string_view size;
    // With the printer's paper the page rule names no size, so the printer decides.
    switch (paper) {
    case Paper::printers: break;
    case Paper::a4: size = " size: A4;"; break;
    case Paper::letter: size = " size: letter;"; break;
    }
    const ClientDetails& client = report.assessment.client;
    // The title carries the name cut to the value width at the name's size, and the screening date
    // cut to half width at the body's size.
    std::string page =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'\">\n"
        "<title>Screening of " +
        fitted_xml_text(client.last_name + " " + client.first_name, value_width, name_size) + ", " +
        fitted_xml_text(client.today, half_value_width, body_size) + "</title>\n<style>\n@page {" +
        std::string(size) + " margin: 12mm; }\n" + std::string(style) + "</style>\n</head>\n<body>\n<h1>Alcohol use disorder screening</h1>\n" + std::string(fields_table);
    page += wide_row("Last name", word(client.last_name, value_width, name_size), "cut name");
    page += wide_row("First name", word(client.first_name, value_width, name_size), "cut name");
    page += row(field("Date of birth", word(client.date_of_birth, half_value_width, body_size), "cut") +
                field("Screening date", word(client.today, half_value_width, body_size), "cut"));
    // The banner sits between the client's fields and the criteria, so it is read before the
    // answers.
    page += "</table>\n" + banner(report, clock_today);
    page += "<h2>Criteria</h2>\n<table class=\"criteria\">\n" + criteria_rows(report.assessment) + "</table>\n";
    page += "<h2>Result</h2>\n" + std::string(fields_table) + result_rows(report) + "</table>\n";
    page += "<h2>Record</h2>\n" + std::string(fields_table) + record_rows(report, place) + "</table>\n";
    // The printing date is the clock's, written the way the record writes its dates.
    page += "<p>Printed " + recorded_form(clock_today) + ".</p>\n";
    page += "<div class=\"signature\"><div>Signature</div><div>Name</div><div>Date</div></div>\n</body>\n</html>\n";
    return page;
}

}  // namespace aud

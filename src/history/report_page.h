#pragma once

#include <string>

#include "record/calendar_date.h"
#include "record/report_reader.h"

namespace aud {

// What the record's seal says of the report printed.
enum class SealState {
    verified,     // the report's blocks are as sealed
    not_sealed,   // some block of it no seal line covers
    changed,      // the record is not as sealed at the report
    not_checked,  // the record was read from standard input, a pipe or a device: it has no seal
};

// The paper the page names for printing; with none, the printer's own.
enum class Paper { printers, a4, letter };

// Where the report printed stands: the record as the program names it, and
// what its seal says.
struct ReportPlace {
    std::string record;
    SealState seal = SealState::not_checked;
};

// One screening as a page to print and sign: a self-contained HTML
// document (no script, nothing loaded from elsewhere, the system's fonts)
// that fits one A4 or US Letter page. It shows the client's names and date
// of birth, the screening date, the eleven criteria in the tool's own words
// with their answers, the score, the severity with its codes (the
// remission codes where sustained remission was answered y), the
// specifiers, the status, a banner naming each problem of a screening that
// is not sound, the report's place in the record and its seal, the date
// printed (`clock_today`, also the day the dates are checked against) and
// a line for a signature. Every recorded word is shown as text; one too
// long for its line is cut with an ellipsis on the page.
std::string report_page(const Report& report, const ReportPlace& place, CalendarDate clock_today,
                        Paper paper = Paper::printers);

}  // namespace aud

#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "export/formats.h"
#include "export/key_file.h"
#include "record/calendar_date.h"
#include "record/report_reader.h"

namespace aud {

// A report as a row that names no one: the client's pseudonym, the year of
// the screening and the age at it, the answers and what follows from them,
// the status and the problems by name. No name, date of birth, full date,
// offset or file name, and no typed byte but the answers. With
// `shift_dates`, also the screening date moved back by the client's own
// shift, and the year is that date's.
struct Deidentified {
    Key key;
    ExportFormat format = ExportFormat::csv;
    bool shift_dates = false;
};

// The header row (CSV) or nothing (JSON Lines), with its line break.
std::string deidentified_header(const Deidentified& how);

// One report as one row, with its line break, appended to `out`.
void append_deidentified_row(std::string& out, const Report& report, const Deidentified& how);

// Whole years from `born` to `screened`; a birthday on 29/02 comes on 01/03
// in a common year. None when born after the screening.
std::optional<int> age_in_years(CalendarDate born, CalendarDate screened);

// The age as a row shows it: the years, "90+" from 90 on (ages above 89 are
// too few to show), empty where either date is not real or the client was
// born after the screening.
std::string shown_age(std::string_view date_of_birth, std::string_view screening_date);

// What is wrong with a report that is not sound, as lines to say about it
// ("report 3: date of birth not a real date"), without any word typed for it.
std::vector<std::string> deidentified_problem_lines(const Report& report);

}  // namespace aud

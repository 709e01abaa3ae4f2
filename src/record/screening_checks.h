#pragma once

#include <string>
#include <string_view>

#include "dsm5/assessment.h"
#include "record/calendar_date.h"

namespace aud {

// The checks that the interview makes as each word and answer is read, and
// that every reader of the record makes again: one set of rules, one set
// of words.

// The screening date: a real DD/MM/YYYY date, not after `clock_today` by
// more than a day (the computer's clock may be in another time zone).
Findings screening_date_findings(std::string_view screening_date, CalendarDate clock_today);

// The date of birth: a real DD/MM/YYYY date, and, when the screening date is
// real too, neither after it nor more than 120 years before it.
Findings date_of_birth_findings(std::string_view date_of_birth, std::string_view screening_date);

// A 'y' read for early remission where the score hid its question.
Findings specifier_findings(const Assessment& assessment);

// All of them; the specifiers' only when `specifiers_known`.
Findings screening_findings(const Assessment& assessment, CalendarDate clock_today, bool specifiers_known);

// The line that says what was found, naming what was typed: "date of birth
// '31/02/2030' is not a real DD/MM/YYYY date".
std::string finding_line(Finding finding, const Assessment& assessment, CalendarDate clock_today);

// Its name in a list of problems: "born after the screening date".
std::string_view finding_name(Finding finding);

// What the operator is told at the end of a run that found it.
std::string_view finding_verdict(Finding finding);

}  // namespace aud

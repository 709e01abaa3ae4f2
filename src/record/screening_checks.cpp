/*
 * Checks a screening's dates and its early-remission answer, and gives the words for each kind of
 * finding. The string overloads parse their dates and call the optional-date versions.
 * `screening_findings` parses the screening date once and passes it to both date checks, adding
 * the specifier check only when asked to. Names and verdicts come from a table indexed by each
 * finding's value, and `finding_line` builds a line that quotes what was typed.
 */
#include "record/screening_checks.h"

#include "dsm5/specifiers.h"
#include "util/text.h"

namespace aud {
namespace {

constexpr std::chrono::years oldest_age{120};

struct FindingWords {
    std::string_view name;
    std::string_view verdict;
};

// Indexed by the Finding's value, so these entries must stay in the enumeration's order, one for
// each of the `finding_count` findings.
constexpr FindingWords finding_words[finding_count] = {
    {"date not a real date",
     "the record keeps a screening date that is not a real date: correct it in the client's chart"},
    {"date of birth not a real date",
     "the record keeps a date of birth that is not a real date: correct it in the client's chart"},
    {"born after the screening date",
     "the record keeps a date of birth after the screening date: correct the dates in the client's chart"},
    {"born more than 120 years before the screening",
     "the record keeps a date of birth more than 120 years before the screening: correct the dates in the "
     "client's chart"},
    {"screening date in the future",
     "the record keeps a screening date after today's date by this computer's clock: correct the date in the "
     "client's chart, or this computer's clock"},
    {"early remission answered though not asked",
     "the record keeps a 'y' for early remission, which was not asked: it does not count as a remission"},
};

const FindingWords& words_of(Finding finding)
{
    return finding_words[static_cast<std::size_t>(finding)];
}

std::string quoted(std::string_view word)
{
    // The word is passed through `shown_bytes` and then put between single quotes.
    std::string text = "'";
    text += shown_bytes(word);
    text += '\'';
    return text;
}

// The checks of the two dates, on dates already read: a reader makes them
// for every report, and reads each date once.
Findings screening_date_findings(std::optional<CalendarDate> screened, CalendarDate clock_today)
{
    Findings found;
    // An unreal screening date is only reported as unreal; it is never also compared with the
    // clock.
    if (!screened) {
        found.add(Finding::screening_date_not_real);
    } else if (std::chrono::sys_days(*screened) > std::chrono::sys_days(clock_today) + std::chrono::days(1)) {
        found.add(Finding::screening_date_in_future);
    }
    return found;
}

Findings date_of_birth_findings(std::optional<CalendarDate> born, std::optional<CalendarDate> screened)
{
    Findings found;
    // This else-if chain gives at most one birth finding. Without a real screening date, only the
    // date of birth's realness is checked.
    if (!born) {
        found.add(Finding::date_of_birth_not_real);
    } else if (screened && *born > *screened) {
        found.add(Finding::born_after_screening);
    } else if (screened) {
        // 29/02 less 120 years may be no real day: it counts as 01/03.
        const CalendarDate limit = *screened - oldest_age;
        // Strictly before: for a screening on 15/06/2020 the limit is 15/06/1900, so a birth on
        // 15/06/1900 passes and one on 14/06/1900 is found.
        if (std::chrono::sys_days(*born) < std::chrono::sys_days(limit)) {
            found.add(Finding::born_over_120_years_before_screening);
        }
    }
    return found;
}

}  // namespace

Findings screening_date_findings(std::string_view screening_date, CalendarDate clock_today)
{
    return screening_date_findings(calendar_date(screening_date), clock_today);
}

Findings date_of_birth_findings(std::string_view date_of_birth, std::string_view screening_date)
{
    return date_of_birth_findings(calendar_date(date_of_birth), calendar_date(screening_date));
}

Findings specifier_findings(const Assessment& assessment)
{
    Findings found;
    // This is found only when specifier answer 0 is 'y' and `answered_yes(assessment, 0)` is
    // false.
    if (assessment.specifier_answers[0] == yes_answer && !answered_yes(assessment, 0)) {
        found.add(Finding::early_remission_not_asked);
    }
    return found;
}

Findings screening_findings(const Assessment& assessment, CalendarDate clock_today, bool specifiers_known)
{
    const ClientDetails& client = assessment.client;
    // The screening date is parsed once here and shared by both date checks.
    const std::optional<CalendarDate> screened = calendar_date(client.today);
    Findings found = screening_date_findings(screened, clock_today);
    found.add(date_of_birth_findings(calendar_date(client.date_of_birth), screened));
    // Specifier answers are checked only when the caller says they are known.
    if (specifiers_known) {
        found.add(specifier_findings(assessment));
    }
    return found;
}

std::string finding_line(Finding finding, const Assessment& assessment, CalendarDate clock_today)
{
    const ClientDetails& client = assessment.client;
    const std::string born = "date of birth " + quoted(client.date_of_birth);
    const std::string screened = "screening date " + quoted(client.today);
    switch (finding) {
    case Finding::screening_date_not_real:
        return screened + " is not a real DD/MM/YYYY date";
    case Finding::date_of_birth_not_real:
        return born + " is not a real DD/MM/YYYY date";
    case Finding::born_after_screening:
        return born + " is after the " + screened;
    case Finding::born_over_120_years_before_screening:
        return born + " is more than 120 years before the " + screened;
    case Finding::screening_date_in_future:
        return screened + " is after today's date " + recorded_form(clock_today) + " by this computer's clock";
    case Finding::early_remission_not_asked:
        return "early remission was not asked for a score of " + std::to_string(assessment.score) + "; the " +
               quoted(std::string(1, assessment.specifier_answers[0])) + " typed for it does not count";
    }
    // This is reached only for a value outside the enumeration, and gives an empty line.
    return {};
}

std::string_view finding_name(Finding finding)
{
    return words_of(finding).name;
}

std::string_view finding_verdict(Finding finding)
{
    return words_of(finding).verdict;
}

}  // namespace aud

#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "record/report_reader.h"
#include "util/status.h"

namespace aud {

// The canonical base of our names when none is given: the Questionnaire
// (<base>/Questionnaire/dsm5-aud), the code system of the one code no
// standard system has (<base>/CodeSystem/aud-screen: the number of DSM-5
// criteria met), and the identifier systems of the screenings
// (<base>/screening) and the clients (<base>/client). Servers keep these
// names: a clinic sets a base of its own once, and keeps it.
inline constexpr std::string_view fhir_default_base = "https://aud-screen.example.org/fhir";
// The Questionnaire's version: raised whenever an item changes.
inline constexpr std::string_view fhir_questionnaire_version = "2";
// The namespace of the name-based (version 5) UUIDs of the resources.
inline constexpr std::string_view fhir_uuid_namespace = "f292889c-e594-406e-b338-44732de4a2ff";

// Whether `base` can stand as the canonical base: an absolute http or https
// URL of printable ASCII without spaces, '|', '#' or '?', and not ending in
// '/'. Not ok says why.
Status fhir_base_fits(std::string_view base);

// The Questionnaire (FHIR R4) as one JSON object on one line, with its line
// break: items c1..c11 and s1..s3, the wording from the tables.
std::string fhir_questionnaire(std::string_view base = fhir_default_base);

// One report as one FHIR R4 transaction Bundle on one line, with its line
// break, appended to `out`: Patient, QuestionnaireResponse and, for a
// screening that can be scored, Observation and (score 2 or more) Condition.
// Each resource carries a business identifier, the name-based UUID of its
// fullUrl, and is a conditional create: posting the same Bundle again
// creates nothing. The Patient's UUID is derived from the client's three
// words, the others' from their type and the report's bytes.
// A date that is not real is left out (the reader's finding says so). Returns
// what the reader does not say, one line each: for a report that read no
// names, which gets no Bundle,
// "report 7: no client names; no FHIR bundle written".
std::vector<std::string> append_fhir_bundle(std::string& out, const Report& report,
                                            std::string_view base = fhir_default_base);

}  // namespace aud

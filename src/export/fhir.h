#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "record/report_reader.h"

namespace aud {

// Names of our own, fixed for good: servers keep them.
// The canonical URL of the Questionnaire the screenings answer.
inline constexpr std::string_view fhir_questionnaire_url = "https://aud-screen.example.org/fhir/Questionnaire/dsm5-aud";
// The code system of the one code no standard system has: the number of
// DSM-5 criteria met.
inline constexpr std::string_view fhir_code_system = "https://aud-screen.example.org/fhir/CodeSystem/aud-screen";
// The namespace of the name-based (version 5) UUIDs of the resources.
inline constexpr std::string_view fhir_uuid_namespace = "f292889c-e594-406e-b338-44732de4a2ff";

// The Questionnaire (FHIR R4) as one JSON object on one line, with its line
// break: items c1..c11 and s1..s3, the wording from the tables.
std::string fhir_questionnaire();

// One report as one FHIR R4 transaction Bundle on one line, with its line
// break, appended to `out`: Patient, QuestionnaireResponse and, for a
// screening that can be scored, Observation and (score 2 or more) Condition.
// Each resource's UUID is derived from its type and the report's bytes.
// Returns what had to be left out, one line each:
// "report 7: date of birth '31/02/2030' is not a real DD/MM/YYYY date; left out".
std::vector<std::string> append_fhir_bundle(std::string& out, const Report& report);

}  // namespace aud

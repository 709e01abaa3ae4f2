// The FHIR Bundle of a report written the plain way, through JsonWriter
// member by member, with a temporary string wherever one is handy: the
// reference that the export's fast writer must match byte for byte.
#include "fhir_plain.h"

#include <algorithm>
#include <array>
#include <optional>
#include <variant>

#include "dsm5/criteria.h"
#include "dsm5/severity.h"
#include "dsm5/specifiers.h"
#include "export/json_writer.h"
#include "export/name_uuid.h"
#include "record/calendar_date.h"
#include "util/text.h"

namespace aud::test {
namespace {

constexpr std::array<const char*, criterion_count> criterion_links = {"c1", "c2", "c3", "c4",  "c5", "c6",
                                                                      "c7", "c8", "c9", "c10", "c11"};
constexpr std::array<const char*, specifier_count> specifier_links = {"s1", "s2", "s3"};

constexpr const char* criteria_met_code = "criteria-met";
constexpr const char* criteria_met_text = "DSM-5 alcohol use disorder criteria met";

// Percent-encoding for a search parameter: all but A-Z a-z 0-9 - . _ ~.
std::string url_encoded(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
            byte == '-' || byte == '.' || byte == '_' || byte == '~') {
            out += c;
        } else {
            out += '%';
            append_hex(out, byte, HexLetters::upper);
        }
    }
    return out;
}

// A search value with FHIR search's own escapes: a comma separates
// alternatives, '|' a system from a code, '$' the parts of a composite, and
// a backslash escapes each, itself included.
std::string search_escaped(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        if (c == '\\' || c == ',' || c == '$' || c == '|') {
            out += '\\';
        }
        out += c;
    }
    return out;
}

// A search parameter's value as it goes into a URL: escaped, then
// percent-encoded.
std::string search_value(std::string_view text)
{
    return url_encoded(search_escaped(text));
}

// The UUID of a resource of one report: its type and the report's bytes, so
// that the same report gives the same UUIDs wherever it stands.
std::string report_uuid(std::string_view type, const Report& report)
{
    return name_uuid(fhir_uuid_namespace, {type, "\n", report.bytes});
}

// The UUID of a client: the three words exactly as recorded (no word holds
// a line break).
std::string client_uuid(const ClientDetails& client)
{
    return name_uuid(fhir_uuid_namespace, {"Patient\n", client.first_name, "\n", client.last_name, "\n",
                                           client.date_of_birth});
}

void coding(JsonWriter& w, std::string_view system, std::string_view code, std::string_view display = {})
{
    w.begin_object().member("system", system).member("code", code);
    if (!display.empty()) {
        w.member("display", display);
    }
    w.end_object();
}

// {"coding":[one coding]}
void concept_of(JsonWriter& w, std::string_view system, std::string_view code, std::string_view display)
{
    w.begin_object().key("coding").begin_array();
    coding(w, system, code, display);
    w.end_array().end_object();
}

void reference(JsonWriter& w, std::string_view uuid)
{
    w.begin_object().key("reference").string("urn:uuid:" + std::string(uuid)).end_object();
}

void identifier(JsonWriter& w, std::string_view system, std::string_view uuid)
{
    w.begin_object().member("system", system).member("value", uuid).end_object();
}

// The start of a resource: its type, and its label as alcohol use disorder
// information, restricted.
void begin_resource(JsonWriter& w, std::string_view type)
{
    w.begin_object().member("resourceType", type).key("meta").begin_object().key("security").begin_array();
    coding(w, "http://terminology.hl7.org/CodeSystem/v3-ActCode", "ETHUD");
    coding(w, "http://terminology.hl7.org/CodeSystem/v3-Confidentiality", "R");
    w.end_array().end_object();
}

// An entry around the resource that `resource` writes: a conditional create,
// which the server carries out only where the search finds nothing, and
// otherwise takes what it found.
template <typename Resource>
void entry(JsonWriter& w, std::string_view type, std::string_view uuid, const std::string& if_none_exist,
           Resource&& resource)
{
    w.begin_object().key("fullUrl").string("urn:uuid:" + std::string(uuid)).key("resource");
    begin_resource(w, type);
    resource();
    w.end_object();
    w.key("request").begin_object().member("method", "POST").member("url", type).member("ifNoneExist", if_none_exist);
    w.end_object().end_object();
}

// The search for a resource by its business identifier.
std::string identifier_search(const std::string& system, const std::string& uuid)
{
    return "identifier=" + url_encoded(search_escaped(system) + "|" + search_escaped(uuid));
}

bool y_or_n(char answer)
{
    return answer == yes_answer || answer == no_answer;
}

void answered_item(JsonWriter& w, std::string_view link, char answer)
{
    w.begin_object().member("linkId", link);
    if (y_or_n(answer)) {
        w.key("answer").begin_array().begin_object().key("valueBoolean").boolean(answer == yes_answer);
        w.end_object().end_array();
    }
    w.end_object();
}

std::string questionnaire_url(std::string_view base)
{
    return std::string(base) + "/Questionnaire/dsm5-aud";
}

// What the resources of one report's Bundle share.
struct BundleParts {
    const Report& report;
    std::string base;
    std::optional<std::string> screened;  // the dates, ISO, where real
    std::optional<std::string> born;
    std::string patient;  // the resources' UUIDs
    std::string response;
    std::string observation;
    std::string condition;
    // A score that the eleven answers bear out.
    bool scored;
};

// A name as a FHIR string holds it: valid UTF-8, each ill-formed part
// U+FFFD, and each control below U+0020 U+FFFD (a FHIR string holds none
// but tab, CR and LF, and a name holds none of those).
std::string fhir_name(std::string_view name)
{
    std::string out;
    for (const char c : valid_utf8(name)) {
        out += static_cast<unsigned char>(c) < 0x20 ? std::string("\xEF\xBF\xBD") : std::string(1, c);
    }
    return out;
}

// The name as its bytes stand, for a name that is not valid UTF-8 or holds
// a control: given name, a space, family name, each byte that is a control
// or not part of a UTF-8 character as \xNN and each backslash doubled, so
// that two names that differ in any byte differ here too (their U+FFFD
// forms may not).
std::string name_bytes_text(const ClientDetails& client)
{
    std::string text;
    const auto add = [&text](std::string_view word) {
        std::size_t i = 0;
        while (i < word.size()) {
            const std::size_t from = i;
            if (static_cast<unsigned char>(word[i]) < 0x20) {
                text += "\\x";
                append_hex(text, static_cast<unsigned char>(word[i]), HexLetters::upper);
                ++i;
            } else if (static_cast<unsigned char>(word[i]) < 0x80) {
                text += word[i] == '\\' ? "\\\\" : std::string_view(&word[i], 1);
                ++i;
            } else if (next_code_point(word, i)) {
                text.append(word, from, i - from);
            } else {
                for (std::size_t j = from; j < i; ++j) {
                    text += "\\x";
                    append_hex(text, static_cast<unsigned char>(word[j]), HexLetters::upper);
                }
            }
        }
    };
    add(client.first_name);
    text += ' ';
    add(client.last_name);
    return text;
}

// The client: found by name and date of birth where both names are known
// and valid UTF-8 and the date is real (a record the EHR holds already is
// found without our identifier), otherwise by the client identifier alone,
// never by a name alone, nor by a name whose bytes a search cannot hold.
void patient_entry(JsonWriter& w, const BundleParts& b)
{
    const ClientDetails& client = b.report.assessment.client;
    // As the resource holds them, so that a search names what it holds.
    const std::string family = fhir_name(client.last_name);
    const std::string given = fhir_name(client.first_name);
    const bool as_is = family == client.last_name && given == client.first_name;
    const std::string system = b.base + "/client";
    // Exact matches only: "Doe" must not find "Doeson".
    const std::string search = !family.empty() && !given.empty() && as_is && b.born
                                   ? "family:exact=" + search_value(family) + "&given:exact=" + search_value(given) +
                                         "&birthdate=" + *b.born
                                   : identifier_search(system, b.patient);
    entry(w, "Patient", b.patient, search, [&] {
        w.key("identifier").begin_array();
        identifier(w, system, b.patient);
        w.end_array();
        w.key("name").begin_array().begin_object();
        if (!as_is) {
            w.member("text", name_bytes_text(client));
        }
        if (!family.empty()) {
            w.member("family", family);
        }
        if (!given.empty()) {
            w.key("given").begin_array().string(given).end_array();
        }
        w.end_object().end_array();
        // No gender is asked: "unknown" is what a required code that is not
        // known takes.
        w.member("gender", "unknown");
        if (b.born) {
            w.member("birthDate", *b.born);
        }
    });
}

// The answers; a specifier's only where its question was shown (a key
// pressed at a question not asked is no answer) and only when the pairing
// is certain.
void response_entry(JsonWriter& w, const BundleParts& b)
{
    const Assessment& a = b.report.assessment;
    const bool complete = b.report.status == ReportStatus::complete;
    const std::string system = b.base + "/screening";
    entry(w, "QuestionnaireResponse", b.response, identifier_search(system, b.response), [&] {
        w.key("identifier");
        identifier(w, system, b.response);
        w.member("questionnaire", questionnaire_url(b.base) + "|" + std::string(fhir_questionnaire_version));
        const ReportProblems& problems = b.report.problems;
        const bool all_answered = problems.answers_neither_y_nor_n == 0 && problems.answers_not_given == 0;
        w.member("status", complete && all_answered ? "completed" : "stopped");
        w.key("subject");
        reference(w, b.patient);
        if (b.screened) {
            w.member("authored", *b.screened);
        }
        w.key("item").begin_array();
        for (std::size_t i = 0; i < criterion_count; ++i) {
            answered_item(w, criterion_links[i], a.answers[i]);
        }
        if (complete) {
            for (std::size_t i = 0; i < specifier_count; ++i) {
                const bool shown = question_shown(specifier_table()[i], a.score);
                answered_item(w, specifier_links[i], shown ? a.specifier_answers[i] : unread_answer);
            }
        }
        w.end_array();
    });
}

// The number of criteria met.
void observation_entry(JsonWriter& w, const BundleParts& b)
{
    const std::string system = b.base + "/screening";
    entry(w, "Observation", b.observation, identifier_search(system, b.observation), [&] {
        w.key("identifier").begin_array();
        identifier(w, system, b.observation);
        w.end_array();
        w.member("status", "final");
        w.key("category").begin_array();
        concept_of(w, "http://terminology.hl7.org/CodeSystem/observation-category", "survey", "Survey");
        w.end_array();
        w.key("code").begin_object().key("coding").begin_array();
        coding(w, b.base + "/CodeSystem/aud-screen", criteria_met_code, criteria_met_text);
        w.end_array().member("text", criteria_met_text).end_object();
        w.key("subject");
        reference(w, b.patient);
        if (b.screened) {
            w.member("effectiveDateTime", *b.screened);
        }
        w.key("valueInteger").number(b.report.assessment.score);
        w.key("derivedFrom").begin_array();
        reference(w, b.response);
        w.end_array();
    });
}

// The disorder of the band. In sustained remission (answered where asked,
// the pairing certain) it is coded as in remission: the band's own codes
// name a current disorder.
void condition_entry(JsonWriter& w, const BundleParts& b, const SeverityBand& band)
{
    const Assessment& a = b.report.assessment;
    const Specifier& sustained = specifier_table()[1];
    const bool remission = b.report.status == ReportStatus::complete && question_shown(sustained, a.score) &&
                           a.specifier_answers[1] == yes_answer;
    const std::string system = b.base + "/screening";
    entry(w, "Condition", b.condition, identifier_search(system, b.condition), [&] {
        w.key("identifier").begin_array();
        identifier(w, system, b.condition);
        w.end_array();
        w.key("clinicalStatus");
        concept_of(w, "http://terminology.hl7.org/CodeSystem/condition-clinical", remission ? "remission" : "active",
                   remission ? "Remission" : "Active");
        w.key("verificationStatus");
        concept_of(w, "http://terminology.hl7.org/CodeSystem/condition-ver-status", "provisional", "Provisional");
        w.key("category").begin_array();
        concept_of(w, "http://terminology.hl7.org/CodeSystem/condition-category", "encounter-diagnosis",
                   "Encounter Diagnosis");
        w.end_array();
        w.key("severity");
        concept_of(w, "http://snomed.info/sct", band.snomed_severity, band.snomed_severity_term);
        w.key("code").begin_object().key("coding").begin_array();
        coding(w, "http://hl7.org/fhir/sid/icd-10-cm", remission ? band.remission_icd10cm_code : band.icd10cm_code,
               remission ? band.remission_icd10cm_title : band.icd10cm_title);
        coding(w, "http://hl7.org/fhir/sid/icd-9-cm", remission ? band.remission_icd9cm_code : band.dsm5_code,
               remission ? band.remission_icd9cm_title : band.icd9cm_title);
        w.end_array().member("text", std::string(band.disorder) + (remission ? ", in sustained remission" : ""));
        w.end_object();
        w.key("subject");
        reference(w, b.patient);
        if (b.screened) {
            w.member("recordedDate", *b.screened);
        }
        w.key("evidence").begin_array().begin_object().key("detail").begin_array();
        reference(w, b.observation);
        w.end_array().end_object().end_array();
    });
}

}  // namespace

void plain_fhir_bundle(std::string& out, const Report& report, std::string_view base)
{
    const Assessment& a = report.assessment;
    if (a.client.first_name.empty() && a.client.last_name.empty()) {
        return;
    }
    // A date that is not real is left out; the reader says it once.
    const auto real_date = [](const std::string& word) -> std::optional<std::string> {
        if (const std::optional<CalendarDate> date = calendar_date(word)) {
            return iso_form(*date);
        }
        return std::nullopt;
    };
    const BundleParts parts = {
        .report = report,
        .base = std::string(base),
        .screened = real_date(a.client.today),
        .born = real_date(a.client.date_of_birth),
        .patient = client_uuid(a.client),
        .response = report_uuid("QuestionnaireResponse", report),
        .observation = report_uuid("Observation", report),
        .condition = report_uuid("Condition", report),
        .scored = std::all_of(a.answers.begin(), a.answers.end(), y_or_n) &&
                  !report.problems.score_differs_from_answers,
    };
    JsonWriter w(out);
    w.begin_object().member("resourceType", "Bundle").member("type", "transaction").key("entry").begin_array();
    patient_entry(w, parts);
    response_entry(w, parts);
    if (parts.scored) {
        observation_entry(w, parts);
        // A disorder: a band with codes.
        if (const std::optional<SeverityBand> band = band_for(a.score); band && !band->icd10cm_code.empty()) {
            condition_entry(w, parts, *band);
        }
    }
    w.end_array().end_object();
    out += '\n';
}

}  // namespace aud::test

#include "export/fhir.h"

#include <uuid/uuid.h>

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>
#include <optional>
#include <variant>

#include "dsm5/criteria.h"
#include "dsm5/severity.h"
#include "dsm5/specifiers.h"
#include "record/calendar_date.h"
#include "util/text.h"

namespace aud {
namespace {

// Keys stay in the order they are written.
using Json = nlohmann::ordered_json;

constexpr std::array<const char*, criterion_count> criterion_links = {"c1", "c2", "c3", "c4",  "c5", "c6",
                                                                      "c7", "c8", "c9", "c10", "c11"};
constexpr std::array<const char*, specifier_count> specifier_links = {"s1", "s2", "s3"};

constexpr const char* criteria_met_code = "criteria-met";
constexpr const char* criteria_met_text = "DSM-5 alcohol use disorder criteria met";

// One line of JSON; what is not UTF-8 becomes U+FFFD.
std::string one_line(const Json& json)
{
    return json.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

// The text with each byte that is not UTF-8 replaced by U+FFFD, as the
// JSON writer writes it: a search string must name what the resource holds.
std::string as_utf8(const std::string& text)
{
    return Json::parse(Json(text).dump(-1, ' ', false, Json::error_handler_t::replace)).get<std::string>();
}

// Percent-encoding for a search parameter: all but A-Z a-z 0-9 - . _ ~.
std::string url_encoded(std::string_view text)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
            byte == '-' || byte == '.' || byte == '_' || byte == '~') {
            out += c;
        } else {
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 0xf];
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

// A word as an error line shows it: bytes outside printable ASCII as \xNN.
std::string shown_word(std::string_view word)
{
    std::string shown;
    for (const char c : word) {
        shown += shown_answer(c);
    }
    return shown;
}

// Words of the table texts on one line, single spaces between them.
std::string single_spaced(std::string_view text)
{
    std::string line;
    bool space = false;
    for (const char c : text) {
        if (is_space(c)) {
            space = !line.empty();
            continue;
        }
        if (space) {
            line += ' ';
            space = false;
        }
        line += c;
    }
    return line;
}

// The version 5 UUID of `name` in our namespace.
std::string name_uuid(std::string_view name)
{
    static const std::array<unsigned char, 16> space = [] {
        std::array<unsigned char, 16> bytes{};
        uuid_parse(std::string(fhir_uuid_namespace).c_str(), bytes.data());
        return bytes;
    }();
    uuid_t id;
    uuid_generate_sha1(id, space.data(), name.data(), name.size());
    char text[37];
    uuid_unparse_lower(id, text);
    return text;
}

// The UUID of a resource of one report: its type and the report's bytes, so
// that the same report gives the same UUIDs wherever it stands.
std::string report_uuid(std::string_view type, const Report& report)
{
    std::string name(type);
    name += '\n';
    name += report.bytes;
    return name_uuid(name);
}

// The UUID of a client: the three words exactly as recorded (no word holds
// a line break).
std::string client_uuid(const ClientDetails& client)
{
    return name_uuid("Patient\n" + client.first_name + '\n' + client.last_name + '\n' + client.date_of_birth);
}

Json coding(std::string_view system, std::string_view code, std::string_view display = {})
{
    Json json = {{"system", system}, {"code", code}};
    if (!display.empty()) {
        json["display"] = display;
    }
    return json;
}

Json concept_of(Json coding)
{
    return {{"coding", Json::array({std::move(coding)})}};
}

Json reference(const std::string& uuid)
{
    return {{"reference", "urn:uuid:" + uuid}};
}

Json identifier(const std::string& system, const std::string& uuid)
{
    return {{"system", system}, {"value", uuid}};
}

// Alcohol use disorder information, restricted.
Json sensitive()
{
    return {{"security", Json::array({coding("http://terminology.hl7.org/CodeSystem/v3-ActCode", "ETHUD"),
                                      coding("http://terminology.hl7.org/CodeSystem/v3-Confidentiality", "R")})}};
}

// A conditional create: the server creates the resource only where the
// search finds nothing, and otherwise takes what it found.
Json entry(const std::string& uuid, Json resource, const std::string& if_none_exist)
{
    const std::string type = resource["resourceType"].get<std::string>();
    return {{"fullUrl", "urn:uuid:" + uuid},
            {"resource", std::move(resource)},
            {"request", {{"method", "POST"}, {"url", type}, {"ifNoneExist", if_none_exist}}}};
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

Json answered_item(const char* link, char answer)
{
    Json item = {{"linkId", link}};
    if (y_or_n(answer)) {
        item["answer"] = Json::array({{{"valueBoolean", answer == yes_answer}}});
    }
    return item;
}

std::string criterion_text(const Criterion& criterion)
{
    if (const auto* statement = std::get_if<Statement>(&criterion.kind)) {
        return statement->text.single_line();
    }
    const auto& group = std::get<Group>(criterion.kind);
    return std::string(group.heading) + " a. " + group.item_a.single_line() + " b. " + group.item_b.single_line();
}

Json question(const char* link, const std::string& text, bool required)
{
    return {{"linkId", link}, {"text", text}, {"type", "boolean"}, {"required", required}};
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

// The client: found by name and date of birth where both names and a real
// date are known (a record the EHR holds already is found without our
// identifier), otherwise by the client identifier alone, never by a name
// alone.
Json patient_entry(const BundleParts& b)
{
    const ClientDetails& client = b.report.assessment.client;
    const std::string family = as_utf8(client.last_name);
    const std::string given = as_utf8(client.first_name);
    const std::string system = b.base + "/client";
    Json patient = {{"resourceType", "Patient"}, {"meta", sensitive()},
                    {"identifier", Json::array({identifier(system, b.patient)})}};
    Json name = Json::object();
    if (!family.empty()) {
        name["family"] = family;
    }
    if (!given.empty()) {
        name["given"] = Json::array({given});
    }
    if (!name.empty()) {
        patient["name"] = Json::array({std::move(name)});
    }
    if (b.born) {
        patient["birthDate"] = *b.born;
    }
    // Exact matches only: "Doe" must not find "Doeson".
    const std::string search = !family.empty() && !given.empty() && b.born
                                   ? "family:exact=" + search_value(family) + "&given:exact=" + search_value(given) +
                                         "&birthdate=" + *b.born
                                   : identifier_search(system, b.patient);
    return entry(b.patient, std::move(patient), search);
}

// The answers; a specifier's only where its question was shown (a key
// pressed at a question not asked is no answer) and only when the pairing
// is certain.
Json response_entry(const BundleParts& b)
{
    const Assessment& a = b.report.assessment;
    const bool complete = b.report.status == ReportStatus::complete;
    Json items = Json::array();
    for (std::size_t i = 0; i < criterion_count; ++i) {
        items.push_back(answered_item(criterion_links[i], a.answers[i]));
    }
    if (complete) {
        for (std::size_t i = 0; i < specifier_count; ++i) {
            const bool shown = question_shown(specifier_table()[i], a.score);
            items.push_back(answered_item(specifier_links[i], shown ? a.specifier_answers[i] : unread_answer));
        }
    }
    const std::string system = b.base + "/screening";
    Json response = {
        {"resourceType", "QuestionnaireResponse"},
        {"meta", sensitive()},
        {"identifier", identifier(system, b.response)},
        {"questionnaire", questionnaire_url(b.base) + "|" + std::string(fhir_questionnaire_version)},
        {"status", complete && b.report.problems.answers_neither_y_nor_n == 0 ? "completed" : "stopped"},
        {"subject", reference(b.patient)},
    };
    if (b.screened) {
        response["authored"] = *b.screened;
    }
    response["item"] = std::move(items);
    return entry(b.response, std::move(response), identifier_search(system, b.response));
}

// The number of criteria met.
Json observation_entry(const BundleParts& b)
{
    const std::string system = b.base + "/screening";
    Json observation = {
        {"resourceType", "Observation"},
        {"meta", sensitive()},
        {"identifier", Json::array({identifier(system, b.observation)})},
        {"status", "final"},
        {"category", Json::array({concept_of(coding("http://terminology.hl7.org/CodeSystem/observation-category",
                                                    "survey", "Survey"))})},
        {"code", {{"coding", Json::array({coding(b.base + "/CodeSystem/aud-screen", criteria_met_code,
                                                 criteria_met_text)})},
                  {"text", criteria_met_text}}},
        {"subject", reference(b.patient)},
    };
    if (b.screened) {
        observation["effectiveDateTime"] = *b.screened;
    }
    observation["valueInteger"] = b.report.assessment.score;
    observation["derivedFrom"] = Json::array({reference(b.response)});
    return entry(b.observation, std::move(observation), identifier_search(system, b.observation));
}

// The disorder of the band. In sustained remission (answered where asked,
// the pairing certain) it is coded as in remission: the band's own codes
// name a current disorder.
Json condition_entry(const BundleParts& b, const SeverityBand& band)
{
    const Assessment& a = b.report.assessment;
    const Specifier& sustained = specifier_table()[1];
    const bool remission = b.report.status == ReportStatus::complete && question_shown(sustained, a.score) &&
                           a.specifier_answers[1] == yes_answer;
    const std::string system = b.base + "/screening";
    Json codes = Json::array(
        {coding("http://hl7.org/fhir/sid/icd-10-cm", remission ? band.remission_icd10cm_code : band.icd10cm_code,
                remission ? band.remission_icd10cm_title : band.icd10cm_title),
         coding("http://hl7.org/fhir/sid/icd-9-cm", remission ? band.remission_icd9cm_code : band.dsm5_code,
                remission ? band.remission_icd9cm_title : band.icd9cm_title)});
    Json condition = {
        {"resourceType", "Condition"},
        {"meta", sensitive()},
        {"identifier", Json::array({identifier(system, b.condition)})},
        {"clinicalStatus", concept_of(coding("http://terminology.hl7.org/CodeSystem/condition-clinical",
                                             remission ? "remission" : "active", remission ? "Remission" : "Active"))},
        {"verificationStatus", concept_of(coding("http://terminology.hl7.org/CodeSystem/condition-ver-status",
                                                 "provisional", "Provisional"))},
        {"category", Json::array({concept_of(coding("http://terminology.hl7.org/CodeSystem/condition-category",
                                                    "encounter-diagnosis", "Encounter Diagnosis"))})},
        {"severity", concept_of(coding("http://snomed.info/sct", band.snomed_severity, band.snomed_severity_term))},
        {"code", {{"coding", std::move(codes)},
                  {"text", std::string(band.disorder) + (remission ? ", in sustained remission" : "")}}},
        {"subject", reference(b.patient)},
    };
    if (b.screened) {
        condition["recordedDate"] = *b.screened;
    }
    condition["evidence"] = Json::array({{{"detail", Json::array({reference(b.observation)})}}});
    return entry(b.condition, std::move(condition), identifier_search(system, b.condition));
}

}  // namespace

Status fhir_base_fits(std::string_view base)
{
    const bool http = base.starts_with("http://") || base.starts_with("https://");
    const std::size_t host = base.find("//") + 2;
    const bool plain = std::all_of(base.begin(), base.end(), [](char c) {
        return c > ' ' && c < 0x7f && c != '|' && c != '#' && c != '?';
    });
    if (!http || !plain || base.size() == host || base[host] == '/' || base.ends_with('/')) {
        return Status::error("the FHIR base '" + shown_word(base) +
                             "' is not an absolute http or https URL without spaces, '|', '#', '?' or a '/' at "
                             "its end");
    }
    return {};
}

std::string fhir_questionnaire(std::string_view base)
{
    Json items = Json::array();
    for (std::size_t i = 0; i < criterion_count; ++i) {
        items.push_back(question(criterion_links[i], criterion_text(criterion_table()[i]), true));
    }
    for (std::size_t i = 0; i < specifier_count; ++i) {
        const Specifier& specifier = specifier_table()[i];
        items.push_back(question(specifier_links[i], single_spaced(specifier.console_question),
                                 specifier.shown == QuestionShown::always));
    }
    const Json questionnaire = {
        {"resourceType", "Questionnaire"},
        {"url", questionnaire_url(base)},
        {"version", fhir_questionnaire_version},
        {"name", "AudScreenDsm5"},
        {"title", "DSM-5 alcohol use disorder screening"},
        {"status", "active"},
        {"subjectType", Json::array({"Patient"})},
        {"item", std::move(items)},
    };
    return one_line(questionnaire);
}

std::vector<std::string> append_fhir_bundle(std::string& out, const Report& report, std::string_view base)
{
    const Assessment& a = report.assessment;
    const std::string which = "report " + std::to_string(report.number) + ": ";
    if (a.client.first_name.empty() && a.client.last_name.empty()) {
        return {which + "no client names; no FHIR bundle written"};
    }
    std::vector<std::string> left_out;
    const auto real_date = [&](std::string_view what, const std::string& word) -> std::optional<std::string> {
        if (const std::optional<CalendarDate> date = calendar_date(word)) {
            return date->iso();
        }
        left_out.push_back(which + std::string(what) + " '" + shown_word(word) +
                           "' is not a real DD/MM/YYYY date; left out");
        return std::nullopt;
    };
    const BundleParts parts = {
        .report = report,
        .base = std::string(base),
        .screened = real_date("screening date", a.client.today),
        .born = real_date("date of birth", a.client.date_of_birth),
        .patient = client_uuid(a.client),
        .response = report_uuid("QuestionnaireResponse", report),
        .observation = report_uuid("Observation", report),
        .condition = report_uuid("Condition", report),
        .scored = std::all_of(a.answers.begin(), a.answers.end(), y_or_n) &&
                  !report.problems.score_differs_from_answers,
    };
    Json entries = Json::array({patient_entry(parts), response_entry(parts)});
    if (parts.scored) {
        entries.push_back(observation_entry(parts));
        // A disorder: a band with codes.
        if (const std::optional<SeverityBand> band = band_for(a.score); band && !band->icd10cm_code.empty()) {
            entries.push_back(condition_entry(parts, *band));
        }
    }
    out += one_line({{"resourceType", "Bundle"}, {"type", "transaction"}, {"entry", std::move(entries)}});
    return left_out;
}

}  // namespace aud

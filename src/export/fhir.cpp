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

// "urn:uuid:" and the version 5 UUID of the resource type and the report's
// bytes in our namespace: the same report gives the same UUIDs wherever it
// stands.
std::string resource_url(std::string_view type, const Report& report)
{
    static const std::array<unsigned char, 16> space = [] {
        std::array<unsigned char, 16> bytes{};
        uuid_parse(std::string(fhir_uuid_namespace).c_str(), bytes.data());
        return bytes;
    }();
    std::string name(type);
    name += '\n';
    name += report.bytes;
    uuid_t id;
    uuid_generate_sha1(id, space.data(), name.data(), name.size());
    char text[37];
    uuid_unparse_lower(id, text);
    return "urn:uuid:" + std::string(text);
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

Json reference(const std::string& url)
{
    return {{"reference", url}};
}

// Alcohol use disorder information, restricted.
Json sensitive()
{
    return {{"security", Json::array({coding("http://terminology.hl7.org/CodeSystem/v3-ActCode", "ETHUD"),
                                      coding("http://terminology.hl7.org/CodeSystem/v3-Confidentiality", "R")})}};
}

Json entry(const std::string& url, Json resource)
{
    const std::string type = resource["resourceType"].get<std::string>();
    return {{"fullUrl", url}, {"resource", std::move(resource)}, {"request", {{"method", "POST"}, {"url", type}}}};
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

Json question(const char* link, const std::string& text)
{
    return {{"linkId", link}, {"text", text}, {"type", "boolean"}, {"required", true}};
}

}  // namespace

std::string fhir_questionnaire()
{
    Json items = Json::array();
    for (std::size_t i = 0; i < criterion_count; ++i) {
        items.push_back(question(criterion_links[i], criterion_text(criterion_table()[i])));
    }
    for (std::size_t i = 0; i < specifier_count; ++i) {
        items.push_back(question(specifier_links[i], single_spaced(specifier_table()[i].console_question)));
    }
    const Json questionnaire = {
        {"resourceType", "Questionnaire"},
        {"url", fhir_questionnaire_url},
        {"name", "AudScreenDsm5"},
        {"title", "DSM-5 alcohol use disorder screening"},
        {"status", "active"},
        {"subjectType", Json::array({"Patient"})},
        {"item", std::move(items)},
    };
    return one_line(questionnaire);
}

std::vector<std::string> append_fhir_bundle(std::string& out, const Report& report)
{
    const Assessment& a = report.assessment;
    const std::string which = "report " + std::to_string(report.number) + ": ";
    std::vector<std::string> left_out;
    const auto real_date = [&](std::string_view what, const std::string& word) -> std::optional<std::string> {
        if (const std::optional<CalendarDate> date = calendar_date(word)) {
            return iso_form(*date);
        }
        left_out.push_back(which + std::string(what) + " '" + shown_typed_word(word) +
                           "' is not a real DD/MM/YYYY date; left out");
        return std::nullopt;
    };
    const std::optional<std::string> screened = real_date("screening date", a.client.today);
    const std::optional<std::string> born = real_date("date of birth", a.client.date_of_birth);

    const std::string patient_url = resource_url("Patient", report);
    const std::string response_url = resource_url("QuestionnaireResponse", report);
    const std::string observation_url = resource_url("Observation", report);
    const std::string condition_url = resource_url("Condition", report);
    Json entries = Json::array();

    // Patient
    const std::string family = as_utf8(a.client.last_name);
    const std::string given = as_utf8(a.client.first_name);
    Json patient = {{"resourceType", "Patient"}, {"meta", sensitive()}};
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
    if (born) {
        patient["birthDate"] = *born;
    }
    entries.push_back(entry(patient_url, std::move(patient)));
    if (!family.empty() && !given.empty() && born) {
        // Exact matches only: "Doe" must not find "Doeson".
        entries.back()["request"]["ifNoneExist"] =
            "family:exact=" + url_encoded(family) + "&given:exact=" + url_encoded(given) + "&birthdate=" + *born;
    }

    // QuestionnaireResponse
    const bool complete = report.status == ReportStatus::complete;
    Json items = Json::array();
    for (std::size_t i = 0; i < criterion_count; ++i) {
        items.push_back(answered_item(criterion_links[i], a.answers[i]));
    }
    if (complete) {
        for (std::size_t i = 0; i < specifier_count; ++i) {
            // A 'y' read where its question was hidden is no answer.
            const bool slip = a.specifier_answers[i] == yes_answer && !answered_yes(a, i);
            items.push_back(answered_item(specifier_links[i], slip ? unread_answer : a.specifier_answers[i]));
        }
    }
    Json response = {
        {"resourceType", "QuestionnaireResponse"},
        {"meta", sensitive()},
        {"questionnaire", fhir_questionnaire_url},
        {"status", complete && report.problems.answers_neither_y_nor_n == 0 ? "completed" : "stopped"},
        {"subject", reference(patient_url)},
    };
    if (screened) {
        response["authored"] = *screened;
    }
    response["item"] = std::move(items);
    entries.push_back(entry(response_url, std::move(response)));

    // Observation: only a score that the eleven answers bear out.
    const bool scored = std::all_of(a.answers.begin(), a.answers.end(), y_or_n) &&
                        !report.problems.score_differs_from_answers;
    if (scored) {
        Json observation = {
            {"resourceType", "Observation"},
            {"meta", sensitive()},
            {"status", "final"},
            {"category", Json::array({concept_of(coding("http://terminology.hl7.org/CodeSystem/observation-category",
                                                        "survey", "Survey"))})},
            {"code", {{"coding", Json::array({coding(fhir_code_system, criteria_met_code, criteria_met_text)})},
                      {"text", criteria_met_text}}},
            {"subject", reference(patient_url)},
        };
        if (screened) {
            observation["effectiveDateTime"] = *screened;
        }
        observation["valueInteger"] = a.score;
        observation["derivedFrom"] = Json::array({reference(response_url)});
        entries.push_back(entry(observation_url, std::move(observation)));
    }

    // Condition: a disorder, scored.
    const std::optional<SeverityBand> band = band_for(a.score);
    if (scored && band && !band->icd10cm_code.empty()) {
        // The first two specifiers: early and sustained remission.
        const bool remission =
            complete && (answered_yes(a, 0) || answered_yes(a, 1));
        Json condition = {
            {"resourceType", "Condition"},
            {"meta", sensitive()},
            {"clinicalStatus", concept_of(coding("http://terminology.hl7.org/CodeSystem/condition-clinical",
                                                 remission ? "remission" : "active",
                                                 remission ? "Remission" : "Active"))},
            {"verificationStatus", concept_of(coding("http://terminology.hl7.org/CodeSystem/condition-ver-status",
                                                     "provisional", "Provisional"))},
            {"category", Json::array({concept_of(coding("http://terminology.hl7.org/CodeSystem/condition-category",
                                                        "encounter-diagnosis", "Encounter Diagnosis"))})},
            {"severity", concept_of(coding("http://snomed.info/sct", band->snomed_severity,
                                           band->snomed_severity_term))},
            {"code", {{"coding", Json::array({coding("http://hl7.org/fhir/sid/icd-10-cm", band->icd10cm_code,
                                                     band->icd10cm_title),
                                              coding("http://hl7.org/fhir/sid/icd-9-cm", band->dsm5_code,
                                                     band->icd9cm_title)})},
                      {"text", band->disorder}}},
            {"subject", reference(patient_url)},
        };
        if (screened) {
            condition["recordedDate"] = *screened;
        }
        condition["evidence"] = Json::array({{{"detail", Json::array({reference(observation_url)})}}});
        entries.push_back(entry(condition_url, std::move(condition)));
    }

    out += one_line({{"resourceType", "Bundle"}, {"type", "transaction"}, {"entry", std::move(entries)}});
    return left_out;
}

}  // namespace aud

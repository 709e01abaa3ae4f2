#include "export/fhir.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <variant>

#include "dsm5/criteria.h"
#include "dsm5/severity.h"
#include "dsm5/specifiers.h"
#include "export/json_writer.h"
#include "export/name_uuid.h"
#include "record/calendar_date.h"
#include "util/text.h"

namespace aud {
namespace {

constexpr std::array<const char*, criterion_count> criterion_links = {"c1", "c2", "c3", "c4",  "c5", "c6",
                                                                      "c7", "c8", "c9", "c10", "c11"};
constexpr std::array<const char*, specifier_count> specifier_links = {"s1", "s2", "s3"};

constexpr std::string_view criteria_met_text = "DSM-5 alcohol use disorder criteria met";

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

std::string criterion_text(const Criterion& criterion)
{
    if (const auto* statement = std::get_if<Statement>(&criterion.kind)) {
        return statement->text.single_line();
    }
    const auto& group = std::get<Group>(criterion.kind);
    return std::string(group.heading) + " a. " + group.item_a.single_line() + " b. " + group.item_b.single_line();
}

void question(JsonWriter& w, std::string_view link, std::string_view text, bool required)
{
    w.begin_object().member("linkId", link).member("text", text).member("type", "boolean");
    w.key("required").boolean(required).end_object();
}

std::string questionnaire_url(std::string_view base)
{
    return std::string(base) + "/Questionnaire/dsm5-aud";
}

// A Bundle is written straight into the output: every constant part as a
// fragment JSON-escaped (and, in a search, escaped and percent-encoded)
// once for the canonical base, and only the record's own words escaped as
// they are written. No resource's UUID is computed unless it is written.

// Percent-encoding for a search parameter, appended: all but A-Z a-z 0-9 -
// . _ ~.
void append_url_encoded(std::string& out, char c)
{
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
        byte == '-' || byte == '.' || byte == '_' || byte == '~') {
        out += c;
    } else {
        out += '%';
        append_hex(out, byte, HexLetters::upper);
    }
}

// A search parameter's value as it goes into a URL, appended: FHIR search's
// own escapes (a comma separates alternatives, '|' a system from a code,
// '$' the parts of a composite, and a backslash escapes each, itself
// included), then percent-encoded. Nothing in it needs a JSON escape.
void append_search_value(std::string& out, std::string_view text)
{
    for (const char c : text) {
        if (c == '\\' || c == ',' || c == '$' || c == '|') {
            append_url_encoded(out, '\\');
        }
        append_url_encoded(out, c);
    }
}

std::string json_string(std::string_view text)
{
    std::string out;
    append_json_string(out, text);
    return out;
}

// {"coding":[{"system":...,"code":...,"display":...}]}, the display left
// out when empty.
std::string concept_json(std::string_view system, std::string_view code, std::string_view display)
{
    std::string out;
    JsonWriter w(out);
    w.begin_object().key("coding").begin_array().begin_object().member("system", system).member("code", code);
    if (!display.empty()) {
        w.member("display", display);
    }
    w.end_object().end_array().end_object();
    return out;
}

// An entry's start up to its UUID, and from there to where its resource's
// own identifier's value begins. The resource is labelled as alcohol use
// disorder information, restricted.
constexpr std::string_view first_entry_start = R"({"fullUrl":"urn:uuid:)";
constexpr std::string_view entry_start = R"(,{"fullUrl":"urn:uuid:)";

std::string resource_start(std::string_view type, std::string_view identifier_system, bool one_identifier)
{
    return R"(","resource":{"resourceType":")" + std::string(type) +
           R"(","meta":{"security":[{"system":"http://terminology.hl7.org/CodeSystem/v3-ActCode","code":"ETHUD"},)"
           R"({"system":"http://terminology.hl7.org/CodeSystem/v3-Confidentiality","code":"R"}]},"identifier":)" +
           (one_identifier ? "{" : "[{") + R"("system":)" + json_string(identifier_system) + R"(,"value":")";
}

// The resource's end and its entry's conditional create, up to the search:
// the server creates it only where the search finds nothing, and otherwise
// takes what it found.
std::string request_start(std::string_view type)
{
    return R"(},"request":{"method":"POST","url":")" + std::string(type) + R"(","ifNoneExist":")";
}

constexpr std::string_view request_end = "\"}}";

// A QuestionnaireResponse item: its link, and its answer where it is y or n.
std::string item_json(std::string_view link, char answer)
{
    std::string out;
    JsonWriter w(out);
    answered_item(w, link, answer);
    return out;
}

// What every Bundle under one canonical base shares, made once.
struct Fragments {
    explicit Fragments(std::string_view canonical);

    std::string base;
    std::string patient_start, patient_request, client_search;
    std::string response_start, response_after_uuid, response_request;
    std::string observation_start, observation_after_uuid, observation_request;
    std::string condition_start, condition_request;
    std::string screening_search;  // identifier=<system>|, escaped and encoded
    // Items by link (criteria, then specifiers) and answer: y, n, none.
    std::array<std::array<std::string, 3>, criterion_count + specifier_count> items;
    // The Condition from its clinical status to its code's end, by score
    // and remission; empty where the band has no codes.
    std::array<std::array<std::string, 2>, criterion_count + 1> condition_codes;
};

Fragments::Fragments(std::string_view canonical) : base(canonical)
{
    const std::string client = base + "/client";
    const std::string screening = base + "/screening";
    patient_start = resource_start("Patient", client, false);
    patient_request = request_start("Patient");
    client_search = "identifier=";
    append_search_value(client_search, client);
    client_search += "%7C";
    screening_search = "identifier=";
    append_search_value(screening_search, screening);
    screening_search += "%7C";

    response_start = resource_start("QuestionnaireResponse", screening, true);
    response_after_uuid = R"("},"questionnaire":)" +
                          json_string(questionnaire_url(base) + "|" + std::string(fhir_questionnaire_version)) +
                          R"(,"status":")";
    response_request = request_start("QuestionnaireResponse");

    observation_start = resource_start("Observation", screening, false);
    observation_after_uuid =
        R"("}],"status":"final","category":[)" +
        concept_json("http://terminology.hl7.org/CodeSystem/observation-category", "survey", "Survey") +
        R"(],"code":{"coding":[{"system":)" + json_string(base + "/CodeSystem/aud-screen") +
        R"(,"code":"criteria-met","display":)" + json_string(criteria_met_text) + R"(}],"text":)" +
        json_string(criteria_met_text) + R"(},"subject":{"reference":"urn:uuid:)";
    observation_request = request_start("Observation");

    condition_start = resource_start("Condition", screening, false);
    condition_request = request_start("Condition");

    for (std::size_t i = 0; i < items.size(); ++i) {
        const char* link = i < criterion_count ? criterion_links[i] : specifier_links[i - criterion_count];
        items[i] = {item_json(link, yes_answer), item_json(link, no_answer), item_json(link, unread_answer)};
    }
    for (std::size_t score = 0; score < condition_codes.size(); ++score) {
        const std::optional<SeverityBand> band = band_for(static_cast<int>(score));
        if (!band || band->icd10cm_code.empty()) {
            continue;
        }
        // In sustained remission the disorder is coded as in remission: the
        // band's own codes name a current disorder.
        for (const bool remission : {false, true}) {
            std::string out = R"("}],"clinicalStatus":)";
            out += concept_json("http://terminology.hl7.org/CodeSystem/condition-clinical",
                                remission ? "remission" : "active", remission ? "Remission" : "Active");
            out += R"(,"verificationStatus":)";
            out += concept_json("http://terminology.hl7.org/CodeSystem/condition-ver-status", "provisional",
                                "Provisional");
            out += R"(,"category":[)";
            out += concept_json("http://terminology.hl7.org/CodeSystem/condition-category", "encounter-diagnosis",
                                "Encounter Diagnosis");
            out += R"(],"severity":)";
            out += concept_json("http://snomed.info/sct", band->snomed_severity, band->snomed_severity_term);
            const std::string icd10 =
                concept_json("http://hl7.org/fhir/sid/icd-10-cm",
                             remission ? band->remission_icd10cm_code : band->icd10cm_code,
                             remission ? band->remission_icd10cm_title : band->icd10cm_title);
            const std::string icd9 = concept_json("http://hl7.org/fhir/sid/icd-9-cm",
                                                  remission ? band->remission_icd9cm_code : band->dsm5_code,
                                                  remission ? band->remission_icd9cm_title : band->icd9cm_title);
            // Each {"coding":[X]} gives its X.
            const auto coding_of = [](const std::string& whole) {
                return whole.substr(std::string_view(R"({"coding":[)").size(),
                                      whole.size() - std::string_view(R"({"coding":[)").size() - 2);
            };
            out += R"(,"code":{"coding":[)" + coding_of(icd10) + "," + coding_of(icd9) + R"(],"text":)";
            out += json_string(std::string(band->disorder) + (remission ? ", in sustained remission" : ""));
            out += R"(},"subject":{"reference":"urn:uuid:)";
            condition_codes[score][remission] = std::move(out);
        }
    }
}

// The fragments for `base`: made again only when the base changes.
const Fragments& fragments_for(std::string_view base)
{
    thread_local std::optional<Fragments> made;
    if (!made || made->base != base) {
        made.emplace(base);
    }
    return *made;
}

const NameUuidSpace& uuid_space()
{
    static const NameUuidSpace space(fhir_uuid_namespace);
    return space;
}

using Uuid = std::array<char, uuid_text_size>;

std::string_view text_of(const Uuid& uuid)
{
    return {uuid.data(), uuid.size()};
}

// The UUID of a resource of one report: its type and the report's bytes, so
// that the same report gives the same UUIDs wherever it stands.
Uuid report_uuid(std::string_view type_and_line_feed, const Report& report)
{
    Uuid uuid;
    uuid_space().write(uuid.data(), {type_and_line_feed, report.bytes});
    return uuid;
}

// The UUID of a client: the three words exactly as recorded (no word holds
// a line break).
Uuid client_uuid(const ClientDetails& client)
{
    Uuid uuid;
    uuid_space().write(uuid.data(), {"Patient\n", client.first_name, "\n", client.last_name, "\n",
                                     client.date_of_birth});
    return uuid;
}

// A recorded date as YYYY-MM-DD where it is a real DD/MM/YYYY date (which
// is then exactly ten bytes); none otherwise.
std::optional<std::array<char, 10>> iso_date(std::string_view word)
{
    if (!calendar_date(word)) {
        return std::nullopt;
    }
    return std::array<char, 10>{word[6], word[7], word[8], word[9], '-', word[3], word[4], '-', word[0], word[1]};
}

// `,"key":"date"` where the date is real.
void append_date_member(std::string& out, std::string_view key_part, const std::optional<std::array<char, 10>>& date)
{
    if (date) {
        out.append(key_part).append(date->data(), date->size()) += '"';
    }
}

// A control below U+0020: a FHIR string holds none but tab, CR and LF, and
// a name holds none of those three.
bool is_control(char c)
{
    return static_cast<unsigned char>(c) < 0x20;
}

// Whether a name's bytes stand in a FHIR string as they are: valid UTF-8,
// and no control.
bool fhir_string_as_is(std::string_view text)
{
    std::size_t at = 0;
    while (at < text.size()) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x20) {
            return false;
        }
        if (byte < 0x80) {
            ++at;
        } else if (!next_code_point(text, at)) {
            return false;
        }
    }
    return true;
}

// A name as a JSON string that is a valid FHIR string: made valid UTF-8 as
// append_json_string makes it, and each control U+FFFD.
void append_name_string(std::string& out, std::string_view name)
{
    if (std::none_of(name.begin(), name.end(), is_control)) {
        append_json_string(out, name);
        return;
    }
    std::string valid;
    for (const char c : name) {
        if (is_control(c)) {
            valid += "\xEF\xBF\xBD";
        } else {
            valid += c;
        }
    }
    append_json_string(out, valid);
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
            if (is_control(word[i])) {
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

}  // namespace

Status fhir_base_fits(std::string_view base)
{
    const bool http = base.starts_with("http://") || base.starts_with("https://");
    const std::size_t host = base.find("//") + 2;
    const bool plain = std::all_of(base.begin(), base.end(), [](char c) {
        return c > ' ' && c < 0x7f && c != '|' && c != '#' && c != '?';
    });
    if (!http || !plain || base.size() == host || base[host] == '/' || base.ends_with('/')) {
        return Status::error("the FHIR base '" + shown_bytes(base) +
                             "' is not an absolute http or https URL without spaces, '|', '#', '?' or a '/' at "
                             "its end");
    }
    return {};
}

std::string fhir_questionnaire(std::string_view base)
{
    std::string out;
    JsonWriter w(out);
    w.begin_object().member("resourceType", "Questionnaire").member("url", questionnaire_url(base));
    w.member("version", fhir_questionnaire_version).member("name", "AudScreenDsm5");
    w.member("title", "DSM-5 alcohol use disorder screening").member("status", "active");
    w.key("subjectType").begin_array().string("Patient").end_array();
    w.key("item").begin_array();
    for (std::size_t i = 0; i < criterion_count; ++i) {
        question(w, criterion_links[i], criterion_text(criterion_table()[i]), true);
    }
    for (std::size_t i = 0; i < specifier_count; ++i) {
        const Specifier& specifier = specifier_table()[i];
        question(w, specifier_links[i], single_spaced(specifier.console_question),
                 specifier.shown == QuestionShown::always);
    }
    w.end_array().end_object();
    out += '\n';
    return out;
}

std::vector<std::string> append_fhir_bundle(std::string& out, const Report& report, std::string_view base)
{
    const Assessment& a = report.assessment;
    const ClientDetails& client = a.client;
    if (client.first_name.empty() && client.last_name.empty()) {
        return {"report " + std::to_string(report.number) + ": no client names; no FHIR bundle written"};
    }
    const Fragments& f = fragments_for(base);
    // A date that is not real is left out; the reader says it once.
    const auto screened = iso_date(client.today);
    const auto born = iso_date(client.date_of_birth);
    const bool complete = report.status == ReportStatus::complete;
    const Uuid patient = client_uuid(client);
    const Uuid response = report_uuid("QuestionnaireResponse\n", report);

    out += R"({"resourceType":"Bundle","type":"transaction","entry":[)";

    // The client: found by name and date of birth where both names are
    // known and valid UTF-8 and the date is real (a record the EHR holds
    // already is found without our identifier), otherwise by the client
    // identifier alone, never by a name alone, nor by a name whose bytes a
    // search cannot hold (not valid UTF-8, or a control).
    const bool as_is = fhir_string_as_is(client.first_name) && fhir_string_as_is(client.last_name);
    out += first_entry_start;
    out.append(text_of(patient)).append(f.patient_start).append(text_of(patient)) += R"("}],"name":[{)";
    bool first = true;
    const auto name_member = [&](std::string_view key_part) {
        out.append(first ? key_part.substr(1) : key_part);
        first = false;
    };
    if (!as_is) {
        name_member(R"(,"text":)");
        append_json_string(out, name_bytes_text(client));
    }
    if (!client.last_name.empty()) {
        name_member(R"(,"family":)");
        append_name_string(out, client.last_name);
    }
    if (!client.first_name.empty()) {
        name_member(R"(,"given":[)");
        append_name_string(out, client.first_name);
        out += ']';
    }
    // No gender is asked: "unknown" is what a required code that is not
    // known takes.
    out += R"(}],"gender":"unknown")";
    append_date_member(out, R"(,"birthDate":")", born);
    out += f.patient_request;
    if (as_is && born && !client.first_name.empty() && !client.last_name.empty()) {
        // Exact matches only: "Doe" must not find "Doeson".
        out += "family:exact=";
        append_search_value(out, client.last_name);
        out += "&given:exact=";
        append_search_value(out, client.first_name);
        out.append("&birthdate=").append(born->data(), born->size());
    } else {
        out.append(f.client_search).append(text_of(patient));
    }
    out += request_end;

    // The answers; a specifier's only where its question was shown (a key
    // pressed at a question not asked is no answer) and only when the
    // pairing is certain.
    out += entry_start;
    out.append(text_of(response)).append(f.response_start).append(text_of(response)).append(f.response_after_uuid);
    const bool all_answered = report.problems.answers_neither_y_nor_n == 0 && report.problems.answers_not_given == 0;
    out += complete && all_answered ? "completed" : "stopped";
    out.append(R"(","subject":{"reference":"urn:uuid:)").append(text_of(patient)) += "\"}";
    append_date_member(out, R"(,"authored":")", screened);
    out += R"(,"item":[)";
    const auto item = [&](std::size_t i, char answer) {
        if (i > 0) {
            out += ',';
        }
        out += f.items[i][answer == yes_answer ? 0 : answer == no_answer ? 1 : 2];
    };
    for (std::size_t i = 0; i < criterion_count; ++i) {
        item(i, a.answers[i]);
    }
    if (complete) {
        for (std::size_t i = 0; i < specifier_count; ++i) {
            const bool shown = question_shown(specifier_table()[i], a.score);
            item(criterion_count + i, shown ? a.specifier_answers[i] : unread_answer);
        }
    }
    out += ']';
    out.append(f.response_request).append(f.screening_search).append(text_of(response)) += request_end;

    // A score that the eleven answers bear out: the number of criteria met,
    // and for a band with codes the disorder.
    const bool scored = std::all_of(a.answers.begin(), a.answers.end(), y_or_n) &&
                        !report.problems.score_differs_from_answers;
    if (scored) {
        const Uuid observation = report_uuid("Observation\n", report);
        out += entry_start;
        out.append(text_of(observation)).append(f.observation_start).append(text_of(observation));
        out.append(f.observation_after_uuid).append(text_of(patient)) += "\"}";
        append_date_member(out, R"(,"effectiveDateTime":")", screened);
        char digits[24];
        out.append(R"(,"valueInteger":)").append(digits, std::to_chars(digits, digits + sizeof digits, a.score).ptr);
        out.append(R"(,"derivedFrom":[{"reference":"urn:uuid:)").append(text_of(response)) += "\"}]";
        out.append(f.observation_request).append(f.screening_search).append(text_of(observation)) += request_end;

        // In sustained remission (answered where asked, the pairing
        // certain) the disorder is coded as in remission.
        const bool remission = complete && coded_in_remission(a);
        const std::size_t score = static_cast<std::size_t>(a.score);
        if (score < f.condition_codes.size() && !f.condition_codes[score][remission].empty()) {
            const Uuid condition = report_uuid("Condition\n", report);
            out += entry_start;
            out.append(text_of(condition)).append(f.condition_start).append(text_of(condition));
            out.append(f.condition_codes[score][remission]).append(text_of(patient)) += "\"}";
            append_date_member(out, R"(,"recordedDate":")", screened);
            out.append(R"(,"evidence":[{"detail":[{"reference":"urn:uuid:)").append(text_of(observation)) +=
                "\"}]}]";
            out.append(f.condition_request).append(f.screening_search).append(text_of(condition)) += request_end;
        }
    }
    out += "]}\n";
    return {};
}

}  // namespace aud

// --format=fhir and --fhir-questionnaire on records made by the real program:
// every Bundle checked by a FHIR R4 validator and field by field here.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "export/fhir.h"
#include "fhir_plain.h"
#include "record/report_reader.h"
#include "record/report_text.h"
#include "kit/files.h"
#include "kit/programs.h"
#include "util/text.h"

namespace {

using aud::test::export_record;
using aud::test::golden;
using aud::test::ProgramRun;
using aud::test::read_file;
using aud::test::run_shell_in;
using aud::test::screen;
using aud::test::TempDir;
using aud::test::write_file;
using Json = nlohmann::json;

// Whether PATH holds an executable `program`.
bool on_path(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');) {
        if (!folder.empty() && access((folder + "/" + program).c_str(), X_OK) == 0) {
            return true;
        }
    }
    return false;
}

// A tool of tests/fhir (Node.js, and `npm ci` there) by the package it
// needs. Where either is missing the test is skipped, but not under CI.
#define REQUIRE_FHIR_TOOL(package)                                                                          \
    do {                                                                                                    \
        const char* ci = std::getenv("CI");                                                                 \
        const bool required = ci != nullptr && std::string(ci) == "true";                                   \
        if (!on_path("node") ||                                                                             \
            !std::filesystem::exists(FHIR_TOOLS_DIR "/node_modules/" package "/package.json")) {            \
            const char* why = "the FHIR checks need Node.js and `npm ci` in tests/fhir (" package ")";     \
            if (required) {                                                                                 \
                FAIL() << why;                                                                              \
            }                                                                                               \
            GTEST_SKIP() << why;                                                                            \
        }                                                                                                   \
    } while (false)

// The validator on a file of JSON lines: no error.
#define EXPECT_VALID_FHIR(dir, file)                                                                        \
    do {                                                                                                    \
        REQUIRE_FHIR_TOOL("fhir");                                                                          \
        const ProgramRun v = run_shell_in(dir, "node '" FHIR_TOOLS_DIR "/validate.js' " file);            \
        EXPECT_EQ(v.status, 0) << v.out << v.err;                                                           \
    } while (false)

std::vector<Json> json_lines(const std::string& text)
{
    std::vector<Json> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(Json::parse(line));
    }
    return lines;
}

const std::map<std::string, std::string> code_titles = {
    {"F10.10", "Alcohol abuse, uncomplicated"},
    {"F10.20", "Alcohol dependence, uncomplicated"},
    {"305.00", "Alcohol abuse, unspecified"},
    {"303.90", "Other and unspecified alcohol dependence, unspecified"},
    {"255604002", "Mild"},
    {"6736007", "Moderate"},
    {"24484000", "Severe"},
    {"F10.11", "Alcohol abuse, in remission"},
    {"F10.21", "Alcohol dependence, in remission"},
    {"305.03", "Alcohol abuse, in remission"},
    {"303.93", "Other and unspecified alcohol dependence, in remission"},
};

// The names of ours under the default canonical base, and the same base as
// a search value percent-encodes it.
const std::string base = "https://aud-screen.example.org/fhir";
const std::string encoded_base = "https%3A%2F%2Faud-screen.example.org%2Ffhir";

Json coding(const std::string& system, const std::string& code, const std::string& display)
{
    return {{"coding", Json::array({{{"system", system}, {"code", code}, {"display", display}}})}};
}

// The Bundle in brief, "Resource details | Resource details ...", having
// checked what every Bundle holds alike: entries, references, security,
// business identifiers and the conditional creates on them, fixed codes and
// the titles of the codes. A Patient created on its client identifier shows
// "ifNoneExist=client".
std::string summary(Json bundle)
{
    const Json security = {{"security",
                            {{{"system", "http://terminology.hl7.org/CodeSystem/v3-ActCode"}, {"code", "ETHUD"}},
                             {{"system", "http://terminology.hl7.org/CodeSystem/v3-Confidentiality"}, {"code", "R"}}}}};
    EXPECT_EQ(bundle["resourceType"], "Bundle");
    EXPECT_EQ(bundle["type"], "transaction");
    std::map<std::string, std::string> url_of;
    std::set<std::string> urls;
    for (Json& entry : bundle["entry"]) {
        const std::string type = entry["resource"]["resourceType"];
        url_of[type] = entry["fullUrl"];
        urls.insert(entry["fullUrl"].get<std::string>());
        EXPECT_TRUE(std::regex_match(url_of[type], std::regex("urn:uuid:[0-9a-f]{8}-[0-9a-f]{4}-5[0-9a-f]{3}-[89ab][0-9a-f]{3}-"
                                                              "[0-9a-f]{12}")))
            << url_of[type];
        EXPECT_EQ(entry["request"]["method"], "POST");
        EXPECT_EQ(entry["request"]["url"], type);
        EXPECT_EQ(entry["resource"]["meta"], security) << type;
        EXPECT_FALSE(entry["resource"].contains("id"));
        const std::string uuid = url_of[type].substr(std::string("urn:uuid:").size());
        const std::string system = base + (type == "Patient" ? "/client" : "/screening");
        const Json identifier = {{"system", system}, {"value", uuid}};
        // A QuestionnaireResponse has one identifier, the others a list.
        EXPECT_EQ(entry["resource"]["identifier"],
                  type == "QuestionnaireResponse" ? identifier : Json::array({identifier}))
            << type;
        const std::string by_identifier =
            "identifier=" + encoded_base + (type == "Patient" ? "%2Fclient%7C" : "%2Fscreening%7C") + uuid;
        if (type != "Patient") {
            EXPECT_EQ(entry["resource"]["subject"]["reference"], url_of["Patient"]) << type;
            EXPECT_EQ(entry["request"]["ifNoneExist"], by_identifier) << type;
        } else if (entry["request"]["ifNoneExist"] == by_identifier) {
            entry["request"]["ifNoneExist"] = "client";  // a copy: shown short below
        }
    }
    EXPECT_EQ(urls.size(), bundle["entry"].size());

    std::string out;
    const auto add = [&out](const Json& resource, const char* key, const std::string& shown) {
        if (resource.contains(key)) {
            out += " " + shown + "=" + resource[key].get<std::string>();
        }
    };
    for (const Json& entry : bundle["entry"]) {
        const Json& r = entry["resource"];
        const std::string type = r["resourceType"];
        out += (out.empty() ? "" : " | ") + type;
        if (type == "Patient") {
            // No gender is asked.
            EXPECT_EQ(r["gender"], "unknown");
            if (r.contains("name")) {
                add(r["name"][0], "text", "text");
                add(r["name"][0], "family", "family");
                if (r["name"][0].contains("given")) {
                    out += " given=" + r["name"][0]["given"][0].get<std::string>();
                }
            }
            add(r, "birthDate", "born");
            add(entry["request"], "ifNoneExist", "ifNoneExist");
        } else if (type == "QuestionnaireResponse") {
            EXPECT_EQ(r["questionnaire"], base + "/Questionnaire/dsm5-aud|2");
            out += " " + r["status"].get<std::string>();
            add(r, "authored", "authored");
            out += " ";
            for (std::size_t i = 0; i < r["item"].size(); ++i) {
                const Json& item = r["item"][i];
                EXPECT_EQ(item["linkId"], (i < 11 ? "c" + std::to_string(i + 1) : "s" + std::to_string(i - 10)));
                out += i == 11 ? "/" : "";
                out += !item.contains("answer") ? '-' : item["answer"][0]["valueBoolean"].get<bool>() ? 'y' : 'n';
            }
        } else if (type == "Observation") {
            EXPECT_EQ(r["status"], "final");
            EXPECT_EQ(r["category"][0], coding("http://terminology.hl7.org/CodeSystem/observation-category", "survey",
                                               "Survey"));
            Json code = coding(base + "/CodeSystem/aud-screen", "criteria-met",
                               "DSM-5 alcohol use disorder criteria met");
            code["text"] = "DSM-5 alcohol use disorder criteria met";
            EXPECT_EQ(r["code"], code);
            EXPECT_EQ(r["derivedFrom"], Json::array({{{"reference", url_of["QuestionnaireResponse"]}}}));
            out += " " + std::to_string(r["valueInteger"].get<int>());
            add(r, "effectiveDateTime", "effective");
        } else if (type == "Condition") {
            EXPECT_EQ(r["verificationStatus"], coding("http://terminology.hl7.org/CodeSystem/condition-ver-status",
                                                      "provisional", "Provisional"));
            EXPECT_EQ(r["category"][0], coding("http://terminology.hl7.org/CodeSystem/condition-category",
                                               "encounter-diagnosis", "Encounter Diagnosis"));
            EXPECT_EQ(r["evidence"], Json::parse(R"([{"detail":[{"reference":")" +
                                                 url_of["Observation"] + "\"}]}]"));
            const std::string status = r["clinicalStatus"]["coding"][0]["code"];
            EXPECT_EQ(r["clinicalStatus"], coding("http://terminology.hl7.org/CodeSystem/condition-clinical", status,
                                                  status == "active" ? "Active" : "Remission"));
            const std::string severity = r["severity"]["coding"][0]["code"];
            const auto& codes = r["code"]["coding"];
            const std::string icd10 = codes[0]["code"], icd9 = codes[1]["code"];
            EXPECT_EQ(r["severity"], coding("http://snomed.info/sct", severity, code_titles.at(severity)));
            EXPECT_EQ(codes, Json::array({coding("http://hl7.org/fhir/sid/icd-10-cm", icd10,
                                                 code_titles.at(icd10))["coding"][0],
                                          coding("http://hl7.org/fhir/sid/icd-9-cm", icd9,
                                                 code_titles.at(icd9))["coding"][0]}));
            out += " " + status + " " + severity + " " + icd10 + " " + icd9 + " '" +
                   r["code"]["text"].get<std::string>() + "'";
            add(r, "recordedDate", "recorded");
        }
    }
    return out;
}

// Screens `input` with the real program; no input at all stands for the
// report with no names that earlier versions recorded for a run that read
// nothing (today's records nothing), appended as they wrote it.
void screen_or_append_nameless(const TempDir& dir, const std::string& input)
{
    if (!input.empty()) {
        screen(dir, input);
        return;
    }
    std::ofstream record(dir / "etohdsmv.txt", std::ios::binary | std::ios::app);
    record << golden("nothing_read.record");
}

struct FhirSession {
    std::string input;
    std::string bundle;  // its summary
};

// Every band, both remission answers (the hidden early-remission one
// included, which answers nothing), leap days, dates that are no day or not
// DD/MM/YYYY, odd and unread answers, names to escape and encode.
const FhirSession sessions[] = {
    {golden("typical.stdin"),
     "Patient family=Doe given=Jane born=1980-02-01 "
     "ifNoneExist=family:exact=Doe&given:exact=Jane&birthdate=1980-02-01"
     " | QuestionnaireResponse completed authored=2026-12-13 yynynnnnnnn/-ny"
     " | Observation 3 effective=2026-12-13"
     " | Condition active 255604002 F10.10 305.00 'Alcohol use disorder, mild' recorded=2026-12-13"},
    {golden("all_no.stdin"),
     "Patient family=Roe given=John born=1969-12-31 "
     "ifNoneExist=family:exact=Roe&given:exact=John&birthdate=1969-12-31"
     " | QuestionnaireResponse completed authored=2027-01-01 nnnnnnnnnnn/yyy"
     " | Observation 0 effective=2027-01-01"},
    {"29/02/2024 Ann Lee 29/02/2000 n n n n n n n n n n y n n n\n\n",
     "Patient family=Lee given=Ann born=2000-02-29 "
     "ifNoneExist=family:exact=Lee&given:exact=Ann&birthdate=2000-02-29"
     " | QuestionnaireResponse completed authored=2024-02-29 nnnnnnnnnny/-nn"
     " | Observation 1 effective=2024-02-29"},
    // Early remission typed where it was not asked: no remission.
    {"01/03/2026 Bo Li 15/06/1975 y y y y n n n n n n n y n n\n\n",
     "Patient family=Li given=Bo born=1975-06-15 ifNoneExist=family:exact=Li&given:exact=Bo&birthdate=1975-06-15"
     " | QuestionnaireResponse completed authored=2026-03-01 yyyynnnnnnn/-nn"
     " | Observation 4 effective=2026-03-01"
     " | Condition active 6736007 F10.20 303.90 'Alcohol use disorder, moderate' recorded=2026-03-01"},
    {"31/12/2026 Cy Ng 01/01/1950 y y y y y y n n n n n n y n\n\n",
     "Patient family=Ng given=Cy born=1950-01-01 ifNoneExist=family:exact=Ng&given:exact=Cy&birthdate=1950-01-01"
     " | QuestionnaireResponse completed authored=2026-12-31 yyyyyynnnnn/-yn"
     " | Observation 6 effective=2026-12-31"
     " | Condition remission 24484000 F10.21 303.93 'Alcohol use disorder, severe, in sustained remission'"
     " recorded=2026-12-31"},
    {"30/12/2026 Al Ma 07/07/1977 y y n n n n n n n n n n y y\n\n",
     "Patient family=Ma given=Al born=1977-07-07 ifNoneExist=family:exact=Ma&given:exact=Al&birthdate=1977-07-07"
     " | QuestionnaireResponse completed authored=2026-12-30 yynnnnnnnnn/-yy"
     " | Observation 2 effective=2026-12-30"
     " | Condition remission 255604002 F10.11 305.03 'Alcohol use disorder, mild, in sustained remission'"
     " recorded=2026-12-30"},
    {"29/02/2023 Di Ho 31/02/2030 y y y y y y y y y y y n n y\n\n",
     "Patient family=Ho given=Di ifNoneExist=client"
     " | QuestionnaireResponse completed yyyyyyyyyyy/-ny"
     " | Observation 11"
     " | Condition active 24484000 F10.20 303.90 'Alcohol use disorder, severe'"},
    {"1/2/2026 O\"Br,ien Sm\xc3\xa9th\xff 3/4/1950 Y \x1b n n n n n n n n n x n n\n\n",
     "Patient text=O\"Br,ien Sm\xc3\xa9th\\xFF family=Sm\xc3\xa9th\xef\xbf\xbd given=O\"Br,ien ifNoneExist=client"
     " | QuestionnaireResponse stopped --nnnnnnnnn/-nn"},
    // The eleven answers bear the score out: a Condition, though a
    // specifier answer is odd. A name that is not UTF-8 is not searched for
    // though the date is real; its text keeps the bytes, a backslash doubled.
    {"02/01/2026 Zo\xc3\xab,J\xff O'Neil+Ray$|\\ 03/04/1950 y y n n n n n n n n n x n n\n\n",
     "Patient text=Zo\xc3\xab,J\\xFF O'Neil+Ray$|\\\\ family=O'Neil+Ray$|\\ given=Zo\xc3\xab,J\xef\xbf\xbd "
     "born=1950-04-03 ifNoneExist=client"
     " | QuestionnaireResponse stopped authored=2026-01-02 yynnnnnnnnn/-nn"
     " | Observation 2 effective=2026-01-02"
     " | Condition active 255604002 F10.10 305.00 'Alcohol use disorder, mild' recorded=2026-01-02"},
    {"28/02/2026 M N 29/02/1900 y n\n",
     "Patient family=N given=M ifNoneExist=client"
     " | QuestionnaireResponse stopped authored=2026-02-28 yn---------/---"},
    // No names read, as earlier versions recorded a run that read nothing:
    // no Bundle (the last line of the table).
    {"", ""},
};

TEST(FhirExport, EverySessionGivesItsResourcesStatusesCodesAndDatesAndValidFhir)
{
    TempDir dir;
    for (const FhirSession& session : sessions) {
        screen_or_append_nameless(dir, session.input);
    }
    const ProgramRun r = export_record(dir, "--format=fhir");
    const std::vector<Json> bundles = json_lines(r.out);
    ASSERT_EQ(bundles.size(), std::size(sessions) - 1);
    for (std::size_t i = 0; i < bundles.size(); ++i) {
        SCOPED_TRACE("report " + std::to_string(i + 1));
        EXPECT_EQ(summary(bundles[i]), sessions[i].bundle);
    }
    const std::string file = "aud-screen-export: etohdsmv.txt: ";
    // A date left out is said once, as every format says it.
    EXPECT_EQ(r.err,
              file + "report 4: early remission was not asked for a score of 4; the 'y' typed for it does not count\n" +
                  file + "report 7: screening date '29/02/2023' is not a real DD/MM/YYYY date\n" + file +
                  "report 7: date of birth '31/02/2030' is not a real DD/MM/YYYY date\n" + file +
                  "report 8: 3 answers are neither y nor n\n" + file +
                  "report 8: screening date '1/2/2026' is not a real DD/MM/YYYY date\n" + file +
                  "report 8: date of birth '3/4/1950' is not a real DD/MM/YYYY date\n" + file +
                  "report 9: 1 answer is neither y nor n\n" + file +
                  "report 10: 12 answers were not given\n" + file +
                  "report 10: date of birth '29/02/1900' is not a real DD/MM/YYYY date\n" + file +
                  "report 11: no client names; no FHIR bundle written\n" + file +
                  "report 11: 14 answers were not given\n" + file +
                  "report 11: screening date '' is not a real DD/MM/YYYY date\n" + file +
                  "report 11: date of birth '' is not a real DD/MM/YYYY date\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(export_record(dir, "--format=fhir").out, r.out);  // byte for byte
    // The bytes as the bundles were first written, built as documents (the
    // UUIDs since taken anew from records whose credit names its block).
    EXPECT_EQ(r.out, golden("sessions.fhir.ndjson"));
    write_file(dir / "bundles.ndjson", r.out);
    EXPECT_VALID_FHIR(dir, "bundles.ndjson");
}

// A date left out is said once, the word as it stands (a byte that is not
// printable shown as \xNN), and makes the status 1 by itself.
TEST(FhirExport, ADateLeftOutIsSaidAndMakesTheStatusOneByItself)
{
    const struct {
        std::string input;
        std::string line;
    } cases[] = {
        {"13/12/2026 Jane Doe 31/02/1980", "report 1: date of birth '31/02/1980' is not a real DD/MM/YYYY date"},
        {"13/13/2026 Jane Doe 01/02/1980", "report 1: screening date '13/13/2026' is not a real DD/MM/YYYY date"},
        {"13/12/2026 Jane Doe 01/02/19\x01\x7f", "report 1: date of birth '01/02/19\\x01\\x7f' is not a real "
                                                 "DD/MM/YYYY date"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        TempDir dir;
        screen(dir, c.input + " y y n y n n n n n n n n n y\n\n");
        const ProgramRun r = export_record(dir, "--format=fhir");
        const std::string line = "aud-screen-export: etohdsmv.txt: " + c.line;
        EXPECT_EQ(r.err, line + "\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(json_lines(r.out).size(), 1u);
        // Nothing else is wrong: the date is all the other formats say.
        const ProgramRun jsonl = export_record(dir, "--format=jsonl");
        EXPECT_EQ(jsonl.err, line + "\n");
        EXPECT_EQ(jsonl.status, 1);
    }
}

// A complete report of all-n answers for the client, in the record's own
// block texts.
std::string report_of(const aud::ClientDetails& client)
{
    aud::Assessment a;
    a.client = client;
    a.answers.fill('n');
    a.score = 0;
    a.specifier_answers = {'n', 'n', 'n'};
    return aud::first_block_text(a) + aud::second_block_text(a);
}

// The Patient is searched for by names and birth date only where both names
// are given, valid UTF-8 and free of controls (a server ignores an empty
// search parameter, a replacement character would match another client's
// name, and a FHIR string holds no control): otherwise by the client
// identifier alone. What the search names, the resource holds, and every
// Patient is valid FHIR.
TEST(FhirExport, APatientIsSearchedByNameOnlyWithBothNamesValidUtf8WithoutControls)
{
    const struct {
        std::string first, last;
        std::string expected;  // the summary of the Patient
    } cases[] = {
        {"Jane", "Doe", "Patient family=Doe given=Jane born=1980-02-01 "
                        "ifNoneExist=family:exact=Doe&given:exact=Jane&birthdate=1980-02-01"},
        {"", "Doe", "Patient family=Doe born=1980-02-01 ifNoneExist=client"},
        {"Jane", "", "Patient given=Jane born=1980-02-01 ifNoneExist=client"},
        {"Jane", "Sm\xc3\xa9th\xff",
         "Patient text=Jane Sm\xc3\xa9th\\xFF family=Sm\xc3\xa9th\xef\xbf\xbd given=Jane born=1980-02-01 "
         "ifNoneExist=client"},
        // Overlong, a surrogate, a cut sequence: each byte of it shown.
        {"\xc0\xaf\xed\xa0\x80", "\xe2\x82",
         "Patient text=\\xC0\\xAF\\xED\\xA0\\x80 \\xE2\\x82 family=\xef\xbf\xbd "
         "given=\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd born=1980-02-01 ifNoneExist=client"},
        // A control: U+FFFD in the coded parts, \xNN in the text (DEL is
        // no control to FHIR).
        {"Ja\x01ne", "Doe", "Patient text=Ja\\x01ne Doe family=Doe given=Ja\xef\xbf\xbdne born=1980-02-01 ifNoneExist=client"},
        {"\x1f\\", "D\x7f\x1b\xff",
         "Patient text=\\x1F\\\\ D\x7f\\x1B\\xFF family=D\x7f\xef\xbf\xbd\xef\xbf\xbd given=\xef\xbf\xbd\\ "
         "born=1980-02-01 ifNoneExist=client"},
    };
    std::string all;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first + " " + c.last);
        TempDir dir;
        write_file(dir / "etohdsmv.txt", report_of({"13/12/2026", c.first, c.last, "01/02/1980"}));
        const ProgramRun r = export_record(dir, "--format=fhir");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        const std::vector<Json> bundles = json_lines(r.out);
        ASSERT_EQ(bundles.size(), 1u);
        const std::string brief = summary(bundles[0]);
        EXPECT_EQ(brief.substr(0, brief.find(" | ")), c.expected);
        all += r.out;
    }
    TempDir dir;
    write_file(dir / "bundles.ndjson", all);
    EXPECT_VALID_FHIR(dir, "bundles.ndjson");
}

// Two clients whose names differ only in bytes that are not UTF-8 (a
// Latin-1 terminal) stay two Patients in a server, and their names differ.
TEST(FhirEngine, NamesThatAreNotUtf8KeepTwoClientsApart)
{
    TempDir dir;
    write_file(dir / "etohdsmv.txt", report_of({"13/12/2026", "Jos\xe9", "Mu\xf1oz", "01/02/1980"}) +
                                         report_of({"13/12/2026", "Jos\xe8", "Mu\xf1oz", "01/02/1980"}));
    const ProgramRun r = export_record(dir, "--format=fhir -o bundles.ndjson");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    const std::vector<Json> bundles = json_lines(read_file(dir / "bundles.ndjson"));
    ASSERT_EQ(bundles.size(), 2u);
    EXPECT_EQ(bundles[0]["entry"][0]["resource"]["name"][0]["text"], "Jos\\xE9 Mu\\xF1oz");
    EXPECT_EQ(bundles[1]["entry"][0]["resource"]["name"][0]["text"], "Jos\\xE8 Mu\\xF1oz");
    REQUIRE_FHIR_TOOL("@medplum/fhir-router");
    const ProgramRun engine = run_shell_in(dir, "node '" FHIR_TOOLS_DIR "/engine.js' bundles.ndjson");
    EXPECT_EQ(engine.status, 0) << engine.err;
    // Patient, QuestionnaireResponse and Observation each.
    EXPECT_NE(engine.out.find("post 1: created 6, found 0\n"), std::string::npos) << engine.out;
    EXPECT_VALID_FHIR(dir, "bundles.ndjson");
}

// A report without names gets no Bundle, and that alone makes the status 1.
TEST(FhirExport, AReportLeftOutMakesTheStatusOneByItself)
{
    TempDir dir;
    write_file(dir / "etohdsmv.txt", report_of({"13/12/2026", "", "", "01/02/1980"}));
    const ProgramRun r = export_record(dir, "--format=fhir");
    EXPECT_EQ(r.err, "aud-screen-export: etohdsmv.txt: report 1: no client names; no FHIR bundle written\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(read_file(dir / "out.txt"), "");
    // The other formats have nothing to say of it.
    EXPECT_EQ(export_record(dir, "--format=jsonl").status, 0);
}

// Real sessions posted into a FHIR server engine twice (tests/fhir/engine.js):
// one Patient per client, found again by name and date of birth, or by the
// client identifier where the date of birth is not real (and never by name
// alone: the Di Ho born 1990 is another client); every resource under its
// own client ("Smith,Jr" is not "Smith", and "Back\sl" is found again as it
// stands); remission coded as such; no Patient for a run that read no names;
// and nothing new from the second post.
TEST(FhirEngine, TakesEachClientOnceWithItsOwnScreeningsAndNothingNewTheSecondTime)
{
    TempDir dir;
    for (const char* input : {
             "01/03/2026 Bob Smith 05/05/1965 y y y y n n n n n n n y n n",
             "02/03/2026 Bob Smith,Jr 05/05/1965 y y y y y y y n n n n n y n",
             "03/03/2026 Bob Smith 05/05/1965 y y n n n n n n n n n n y n",
             "04/03/2026 A$b|c Back\\sl 01/01/1970 n n n n n n n n n n n y n n",
             "05/03/2026 Di Ho 30/01/1990 y y n n n n n n n n n n n n",
             "06/03/2026 Di Ho 31/02/2030 y y y y y y y y y y y n n y",
             "07/03/2026 Di Ho 31/02/2030 n n n n n n n n n n n n n n",
             "",
         }) {
        screen_or_append_nameless(dir, *input == '\0' ? "" : std::string(input) + "\n\n");
    }
    const ProgramRun r = export_record(dir, "--format=fhir -o bundles.ndjson");
    const std::string file = "aud-screen-export: etohdsmv.txt: ";
    EXPECT_EQ(r.err,
              file + "report 1: early remission was not asked for a score of 4; the 'y' typed for it does not count\n" +
                  file + "report 6: date of birth '31/02/2030' is not a real DD/MM/YYYY date\n" + file +
                  "report 7: date of birth '31/02/2030' is not a real DD/MM/YYYY date\n" + file +
                  "report 8: no client names; no FHIR bundle written\n" + file +
                  "report 8: 14 answers were not given\n" + file +
                  "report 8: screening date '' is not a real DD/MM/YYYY date\n" + file +
                  "report 8: date of birth '' is not a real DD/MM/YYYY date\n");
    EXPECT_EQ(r.status, 1);
    REQUIRE_FHIR_TOOL("@medplum/fhir-router");
    const ProgramRun engine =
        run_shell_in(dir, "node '" FHIR_TOOLS_DIR "/engine.js' bundles.ndjson bundles.ndjson");
    const std::string client = " identifier=" + base + "/client\n";
    const std::string screening = " identifier=" + base + "/screening\n";
    EXPECT_EQ(engine.out,
              "post 1: created 24, found 2\n"
              "post 2: created 0, found 26\n"
              "Patient Back\\sl A$b|c 1970-01-01" + client +
              "  QuestionnaireResponse completed 2026-03-04 nnnnnnnnnnnynn" + screening +
              "  Observation 0 2026-03-04" + screening +
              "Patient Ho Di -" + client +
              "  QuestionnaireResponse completed 2026-03-06 yyyyyyyyyyy-ny" + screening +
              "  QuestionnaireResponse completed 2026-03-07 nnnnnnnnnnnnnn" + screening +
              "  Observation 0 2026-03-07" + screening +
              "  Observation 11 2026-03-06" + screening +
              "  Condition active F10.20 303.90 'Alcohol use disorder, severe' 2026-03-06" + screening +
              "Patient Ho Di 1990-01-30" + client +
              "  QuestionnaireResponse completed 2026-03-05 yynnnnnnnnn-nn" + screening +
              "  Observation 2 2026-03-05" + screening +
              "  Condition active F10.10 305.00 'Alcohol use disorder, mild' 2026-03-05" + screening +
              "Patient Smith Bob 1965-05-05" + client +
              "  QuestionnaireResponse completed 2026-03-01 yyyynnnnnnn-nn" + screening +
              "  QuestionnaireResponse completed 2026-03-03 yynnnnnnnnn-yn" + screening +
              "  Observation 2 2026-03-03" + screening +
              "  Observation 4 2026-03-01" + screening +
              "  Condition active F10.20 303.90 'Alcohol use disorder, moderate' 2026-03-01" + screening +
              "  Condition remission F10.11 305.03 'Alcohol use disorder, mild, in sustained remission' 2026-03-03" +
                  screening +
              "Patient Smith,Jr Bob 1965-05-05" + client +
              "  QuestionnaireResponse completed 2026-03-02 yyyyyyynnnn-yn" + screening +
              "  Observation 7 2026-03-02" + screening +
              "  Condition remission F10.21 303.93 'Alcohol use disorder, severe, in sustained remission' 2026-03-02" +
                  screening);
    EXPECT_EQ(engine.status, 0) << engine.err;
    EXPECT_VALID_FHIR(dir, "bundles.ndjson");
}

// Records put together from the blocks of the golden sessions.
TEST(FhirExport, AReportWithoutItsSpecifiersOrWithAScoreItsAnswersDoNotBearOutStopsShort)
{
    const std::string typical = golden("typical.record");
    const std::size_t t = typical.find("\n\nADDITIONAL");
    // The all-no report as written before the second block named its client:
    // only the order of blocks pairs it.
    const std::string plain = golden("plain_credit.record");
    const std::string plain_all_no = plain.substr(plain.find("FIRST NAME:", 1));
    std::string edited = typical;
    edited.replace(edited.find("score is:  3"), 12, "score is:  2");
    // Its credit's checksum, of the edited first block, from `xxhsum -H3`.
    edited.replace(edited.size() - 17, 16, "4a28e4473323ef5f");
    TempDir dir;
    // A first block alone, then a report whose pairing is uncertain, then a
    // score changed by hand.
    write_file(dir / "etohdsmv.txt", typical.substr(0, t) + plain_all_no + edited);
    const ProgramRun r = export_record(dir, "--format=fhir");
    const std::vector<Json> bundles = json_lines(r.out);
    const std::string jane = "Patient family=Doe given=Jane born=1980-02-01 "
                             "ifNoneExist=family:exact=Doe&given:exact=Jane&birthdate=1980-02-01";
    const std::vector<std::string> expected = {
        jane + " | QuestionnaireResponse stopped authored=2026-12-13 yynynnnnnnn"
               " | Observation 3 effective=2026-12-13"
               " | Condition active 255604002 F10.10 305.00 'Alcohol use disorder, mild' recorded=2026-12-13",
        "Patient family=Roe given=John born=1969-12-31 "
        "ifNoneExist=family:exact=Roe&given:exact=John&birthdate=1969-12-31"
        " | QuestionnaireResponse stopped authored=2027-01-01 nnnnnnnnnnn"
        " | Observation 0 effective=2027-01-01",
        jane + " | QuestionnaireResponse completed authored=2026-12-13 yynynnnnnnn/-ny",
    };
    ASSERT_EQ(bundles.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("report " + std::to_string(i + 1));
        EXPECT_EQ(summary(bundles[i]), expected[i]);
    }
    EXPECT_EQ(r.err, "aud-screen-export: etohdsmv.txt: report 1: no specifier block\n"
                     "aud-screen-export: etohdsmv.txt: report 2: specifiers uncertain\n"
                     "aud-screen-export: etohdsmv.txt: report 3: score 2 but 3 criteria answered y\n");
    EXPECT_EQ(r.status, 1);
    write_file(dir / "bundles.ndjson", r.out);
    EXPECT_VALID_FHIR(dir, "bundles.ndjson");
}

// The UUIDs are name-based over the report's bytes in a namespace of ours:
// the golden Bundle's were worked out apart from this program.
TEST(FhirExport, AReportGivesTheSameBundleInAnyRecord)
{
    TempDir alone, after_another;
    screen(alone, golden("typical.stdin"));
    screen(after_another, golden("all_no.stdin"));
    screen(after_another, golden("typical.stdin"));
    const ProgramRun one = export_record(alone, "--format=fhir");
    const ProgramRun two = export_record(after_another, "--format=fhir");
    EXPECT_EQ(one.status, 0);
    EXPECT_EQ(one.err, "");
    EXPECT_EQ(one.out.find('\n'), one.out.size() - 1);  // one line
    EXPECT_EQ(json_lines(one.out).at(0), Json::parse(golden("typical.fhir.json")));
    ASSERT_EQ(json_lines(two.out).size(), 2u);
    EXPECT_EQ(two.out.substr(two.out.find('\n') + 1), one.out);
    // Another report, other UUIDs.
    EXPECT_EQ(two.out.substr(0, two.out.find('\n')).find("dbf226f8-0fab-5686-bd6f-7f91d92c6d6f"), std::string::npos);
}

// A clinic's own canonical base names the Questionnaire, the code system
// and the identifier systems, and each search escapes and encodes it.
TEST(FhirExport, AClinicsOwnBaseNamesEverythingOfOurs)
{
    TempDir dir;
    screen(dir, golden("typical.stdin"));
    const std::string clinic = "http://ehr.example.net:8080/fhir,r4$";
    const std::string encoded = "http%3A%2F%2Fehr.example.net%3A8080%2Ffhir%5C%2Cr4%5C%24";
    const ProgramRun r = export_record(dir, "--format=fhir '--fhir-base=" + clinic + "'");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    const Json bundle = json_lines(r.out).at(0);
    std::string text = bundle.dump();
    EXPECT_EQ(text.find("aud-screen.example.org"), std::string::npos) << text;
    const auto uuid = [&](int i) { return bundle["entry"][i]["fullUrl"].get<std::string>().substr(9); };
    EXPECT_EQ(bundle["entry"][0]["resource"]["identifier"][0]["system"], clinic + "/client");
    EXPECT_EQ(bundle["entry"][1]["resource"]["questionnaire"], clinic + "/Questionnaire/dsm5-aud|2");
    EXPECT_EQ(bundle["entry"][1]["resource"]["identifier"]["system"], clinic + "/screening");
    EXPECT_EQ(bundle["entry"][1]["request"]["ifNoneExist"], "identifier=" + encoded + "%2Fscreening%7C" + uuid(1));
    EXPECT_EQ(bundle["entry"][2]["resource"]["code"]["coding"][0]["system"], clinic + "/CodeSystem/aud-screen");
    EXPECT_EQ(bundle["entry"][3]["request"]["ifNoneExist"], "identifier=" + encoded + "%2Fscreening%7C" + uuid(3));

    const ProgramRun q = export_record(dir, "--fhir-questionnaire --fhir-base=https://ehr.example.net");
    EXPECT_EQ(q.status, 0);
    EXPECT_EQ(Json::parse(q.out)["url"], "https://ehr.example.net/Questionnaire/dsm5-aud");

    // What cannot stand as a canonical base.
    for (const std::string base : {"", "ehr.example.net/fhir", "ftp://ehr.example.net", "https://", "https:///fhir",
                                   "https://ehr.example.net/", "https://ehr.example.net/a b", "https://ehr/a|b",
                                   "https://ehr/a#b", "https://ehr/a?b=1", "https://ehr/\x01", "https://ehr/\xc3\xa9"}) {
        SCOPED_TRACE(base);
        std::string shown;
        for (const char c : base) {
            const auto byte = static_cast<unsigned char>(c);
            shown += byte > ' ' && byte < 0x7f ? std::string(1, c)
                                               : "\\x" + std::string(1, "0123456789abcdef"[byte >> 4]) +
                                                     "0123456789abcdef"[byte & 0xf];
        }
        const ProgramRun refused = export_record(dir, "--format=fhir '--fhir-base=" + base + "'");
        EXPECT_EQ(refused.out, "");
        EXPECT_EQ(refused.err, "aud-screen-export: the FHIR base '" + shown +
                                   "' is not an absolute http or https URL without spaces, '|', '#', '?' or a '/' "
                                   "at its end\nTry 'aud-screen-export --help' for more information.\n");
        EXPECT_EQ(refused.status, 2);
    }
    write_file(dir / "bundles.ndjson", r.out);
    EXPECT_VALID_FHIR(dir, "bundles.ndjson");
}

// Random records, written with the record's own block texts and torn and
// spliced with junk: every Bundle is one line that the JSON library reads
// back and writes again byte for byte (what a document of the same members
// would give), its Patient holds the names as valid UTF-8 with each control
// U+FFFD, no string in it holds a control that a FHIR string may not (all
// below U+0020 but tab, CR and LF), and a report without names gets none.
// A record of random reports in the record's own block texts, some torn,
// without their second block or behind junk; names and dates of hostile
// bytes (quotes, backslashes, search syntax, controls, bytes that are not
// UTF-8, surrogates, cut sequences).
std::string random_record(std::uint32_t seed, int reports)
{
    std::mt19937 random(seed);
    const auto pick = [&](std::string_view from) { return from[random() % from.size()]; };
    const auto word = [&](std::size_t most) {
        std::string w;
        const std::size_t length = random() % (most + 1);
        for (std::size_t i = 0; i < length; ++i) {
            char c = random() % 2 ? pick("ab\"\\,$|\x01\x1f\x7f\xc3\xa9\xed\xa0\xff\xf0\x9f") : char(random() % 256);
            w += aud::is_space(c) ? '_' : c;
        }
        return w;
    };
    const char* dates[] = {"13/12/2026", "29/02/2024", "29/02/2023", "31/04/2026", "1/2/2026", "", "00/00/0000"};
    std::string record;
    for (int i = 0; i < reports; ++i) {
        aud::Assessment a;
        a.client = {random() % 4 ? dates[random() % std::size(dates)] : word(12), random() % 8 ? word(10) : "",
                    random() % 8 ? word(10) : "", random() % 4 ? dates[random() % std::size(dates)] : word(12)};
        for (char& answer : a.answers) {
            answer = pick("yyynnnY-x");
        }
        a.score = static_cast<int>(std::count(a.answers.begin(), a.answers.end(), 'y')) + (random() % 10 == 0);
        for (char& answer : a.specifier_answers) {
            answer = pick("yyynn-x");
        }
        const std::string first = aud::first_block_text(a);
        switch (random() % 10) {
        case 0: record += first; break;                                // no second block
        case 1: record += first.substr(0, random() % first.size()); break;  // torn
        case 2: record += word(30) + first + aud::second_block_text(a); break;
        default: record += first + aud::second_block_text(a);
        }
    }
    return record;
}

// Each report of a record as the reader gives it, with its bytes.
template <typename Each>
void each_report(const std::string& record, Each&& each)
{
    std::size_t at = 0;
    aud::ReportReader reader(
        [&](char* buffer, std::size_t capacity, aud::Status&) {
            const std::size_t n = std::min(capacity, record.size() - at);
            std::memcpy(buffer, record.data() + at, n);
            at += n;
            return n;
        },
        true);
    while (const auto event = reader.next()) {
        if (const auto* report = std::get_if<aud::Report>(&*event)) {
            each(*report);
        }
    }
}

// The export's writer, fragments and all, against the plain one that
// builds each Bundle member by member: the same bytes for every report, in
// every base (one that JSON and search escaping change too), whatever
// order the bases come in.
TEST(FhirStream, TheFastWriterGivesThePlainWritersBytes)
{
    const std::string bases[] = {base, "https://clinic.example.org/r4/fhir", "http://h/a\\\"b,c$d%e&f+g"};
    for (const std::uint32_t seed : {1u, 2u, 3u}) {
        const std::string record = random_record(seed, 300);
        int compared = 0;
        each_report(record, [&](const aud::Report& report) {
            for (const std::string& b : {bases[seed % 3], bases[(seed + 1) % 3], bases[seed % 3]}) {
                ASSERT_TRUE(aud::fhir_base_fits(b).ok()) << b;
                std::string fast = "before\n", plain = "before\n";
                aud::append_fhir_bundle(fast, report, b);
                aud::test::plain_fhir_bundle(plain, report, b);
                ASSERT_EQ(fast, plain) << "report " << report.number << " base " << b;
                compared += fast.size() > 7;
            }
        });
        EXPECT_GT(compared, 600);  // the draw holds what it is meant to
    }
    // The golden sessions too, in both remission answers and every band.
    for (const char* name : {"typical.record", "all_no.record", "plain_credit.record", "naming_credit.record"}) {
        each_report(golden(name), [&](const aud::Report& report) {
            std::string fast, plain;
            aud::append_fhir_bundle(fast, report);
            aud::test::plain_fhir_bundle(plain, report);
            EXPECT_EQ(fast, plain) << name;
        });
    }
}

TEST(FhirStream, RandomRecordsGiveWhatTheJsonLibraryWritesForTheSameDocument)
{
    const std::string record = random_record(1214, 400);
    int bundles = 0, nameless = 0;
    each_report(record, [&](const aud::Report& read) {
        const aud::Report* report = &read;
        std::string line;
        const std::vector<std::string> said = aud::append_fhir_bundle(line, *report);
        const aud::ClientDetails& client = report->assessment.client;
        if (client.first_name.empty() && client.last_name.empty()) {
            EXPECT_EQ(line, "");
            EXPECT_EQ(said.back(), "report " + std::to_string(report->number) + ": no client names; no FHIR bundle written");
            ++nameless;
            return;
        }
        ++bundles;
        ASSERT_EQ(line.find('\n'), line.size() - 1);
        const nlohmann::ordered_json json = nlohmann::ordered_json::parse(line);  // throws where not UTF-8
        ASSERT_EQ(json.dump() + "\n", line);
        const nlohmann::ordered_json& patient = json["entry"][0]["resource"];
        const auto as_json = [](const std::string& text) {
            const std::string valid = nlohmann::json::parse(
                nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
            std::string fhir;
            for (const char c : valid) {
                fhir += static_cast<unsigned char>(c) < 0x20 ? std::string("\xef\xbf\xbd") : std::string(1, c);
            }
            return fhir;
        };
        std::function<void(const nlohmann::ordered_json&)> no_control = [&](const nlohmann::ordered_json& value) {
            if (value.is_string()) {
                for (const char c : value.get<std::string>()) {
                    EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\r' && c != '\n')
                        << "report " << report->number << ": " << value;
                }
            }
            if (value.is_structured()) {
                for (const auto& element : value) {
                    no_control(element);
                }
            }
        };
        no_control(json);
        if (!client.last_name.empty()) {
            EXPECT_EQ(patient["name"][0]["family"], as_json(client.last_name));
        }
        if (!client.first_name.empty()) {
            EXPECT_EQ(patient["name"][0]["given"][0], as_json(client.first_name));
        }
    });
    EXPECT_GT(bundles, 200);  // the draw holds what it is meant to
    EXPECT_GT(nameless, 0);
}

TEST(FhirQuestionnaire, IsOneValidObjectWithTheTablesWording)
{
    TempDir dir;
    const ProgramRun r = export_record(dir, "--fhir-questionnaire");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.find('\n'), r.out.size() - 1);
    EXPECT_EQ(Json::parse(r.out), Json::parse(golden("questionnaire.fhir.json")));
    write_file(dir / "questionnaire.json", r.out);
    EXPECT_VALID_FHIR(dir, "questionnaire.json");
}

}  // namespace

// --format=fhir and --fhir-questionnaire on records made by the real program:
// every Bundle checked by a FHIR R4 validator and field by field here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "test_kit.h"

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

// The validator (tests/fhir, `npm ci` there) on a file of JSON lines. Where
// Node.js or the package is missing the test is skipped, but not under CI.
#define EXPECT_VALID_FHIR(dir, file)                                                                        \
    do {                                                                                                    \
        const char* ci = std::getenv("CI");                                                                 \
        const bool required = ci != nullptr && std::string(ci) == "true";                                   \
        if (std::system("command -v node > /dev/null 2>&1") != 0 ||                                         \
            !std::filesystem::exists(FHIR_VALIDATOR_DIR "/node_modules/fhir/package.json")) {              \
            const char* why = "the FHIR validator needs Node.js and `npm ci` in tests/fhir";                \
            if (required) {                                                                                 \
                FAIL() << why;                                                                              \
            }                                                                                               \
            GTEST_SKIP() << why;                                                                            \
        }                                                                                                   \
        const ProgramRun v = run_shell_in(dir, "node '" FHIR_VALIDATOR_DIR "/validate.js' " file);        \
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
};

Json coding(const std::string& system, const std::string& code, const std::string& display)
{
    return {{"coding", Json::array({{{"system", system}, {"code", code}, {"display", display}}})}};
}

// The Bundle in brief, "Resource details | Resource details ...", having
// checked what every Bundle holds alike: entries, references, security,
// fixed codes and the titles of the codes.
std::string summary(const Json& bundle)
{
    const Json security = {{"security",
                            {{{"system", "http://terminology.hl7.org/CodeSystem/v3-ActCode"}, {"code", "ETHUD"}},
                             {{"system", "http://terminology.hl7.org/CodeSystem/v3-Confidentiality"}, {"code", "R"}}}}};
    EXPECT_EQ(bundle["resourceType"], "Bundle");
    EXPECT_EQ(bundle["type"], "transaction");
    std::map<std::string, std::string> url_of;
    std::set<std::string> urls;
    for (const Json& entry : bundle["entry"]) {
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
        if (type != "Patient") {
            EXPECT_EQ(entry["resource"]["subject"]["reference"], url_of["Patient"]) << type;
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
            if (r.contains("name")) {
                add(r["name"][0], "family", "family");
                if (r["name"][0].contains("given")) {
                    out += " given=" + r["name"][0]["given"][0].get<std::string>();
                }
            }
            add(r, "birthDate", "born");
            add(entry["request"], "ifNoneExist", "ifNoneExist");
        } else if (type == "QuestionnaireResponse") {
            EXPECT_EQ(r["questionnaire"], "https://aud-screen.example.org/fhir/Questionnaire/dsm5-aud");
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
            Json code = coding("https://aud-screen.example.org/fhir/CodeSystem/aud-screen", "criteria-met",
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

struct FhirSession {
    std::string input;
    std::string bundle;  // its summary
};

// Every band, both remission answers (the hidden early-remission one
// included), leap days, dates that are no day or not DD/MM/YYYY, odd and
// unread answers, names to encode.
const FhirSession sessions[] = {
    {golden("typical.stdin"),
     "Patient family=Doe given=Jane born=1980-02-01 "
     "ifNoneExist=family:exact=Doe&given:exact=Jane&birthdate=1980-02-01"
     " | QuestionnaireResponse completed authored=2026-12-13 yynynnnnnnn/nny"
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
     " | QuestionnaireResponse completed authored=2024-02-29 nnnnnnnnnny/nnn"
     " | Observation 1 effective=2024-02-29"},
    {"01/03/2026 Bo Li 15/06/1975 y y y y n n n n n n n y n n\n\n",
     "Patient family=Li given=Bo born=1975-06-15 ifNoneExist=family:exact=Li&given:exact=Bo&birthdate=1975-06-15"
     " | QuestionnaireResponse completed authored=2026-03-01 yyyynnnnnnn/ynn"
     " | Observation 4 effective=2026-03-01"
     " | Condition remission 6736007 F10.20 303.90 'Alcohol use disorder, moderate' recorded=2026-03-01"},
    {"31/12/2026 Cy Ng 01/01/1950 y y y y y y n n n n n n y n\n\n",
     "Patient family=Ng given=Cy born=1950-01-01 ifNoneExist=family:exact=Ng&given:exact=Cy&birthdate=1950-01-01"
     " | QuestionnaireResponse completed authored=2026-12-31 yyyyyynnnnn/nyn"
     " | Observation 6 effective=2026-12-31"
     " | Condition remission 24484000 F10.20 303.90 'Alcohol use disorder, severe' recorded=2026-12-31"},
    {"29/02/2023 Di Ho 31/02/2030 y y y y y y y y y y y n n y\n\n",
     "Patient family=Ho given=Di"
     " | QuestionnaireResponse completed yyyyyyyyyyy/nny"
     " | Observation 11"
     " | Condition active 24484000 F10.20 303.90 'Alcohol use disorder, severe'"},
    {"1/2/2026 O\"Br,ien Sm\xc3\xa9th\xff 3/4/1950 Y \x1b n n n n n n n n n x n n\n\n",
     "Patient family=Sm\xc3\xa9th\xef\xbf\xbd given=O\"Br,ien"
     " | QuestionnaireResponse stopped --nnnnnnnnn/-nn"},
    // The eleven answers bear the score out: a Condition, though a
    // specifier answer is odd.
    {"02/01/2026 Zo\xc3\xab O'Neil+Ray 03/04/1950 y y n n n n n n n n n x n n\n\n",
     "Patient family=O'Neil+Ray given=Zo\xc3\xab born=1950-04-03 "
     "ifNoneExist=family:exact=O%27Neil%2BRay&given:exact=Zo%C3%AB&birthdate=1950-04-03"
     " | QuestionnaireResponse stopped authored=2026-01-02 yynnnnnnnnn/-nn"
     " | Observation 2 effective=2026-01-02"
     " | Condition active 255604002 F10.10 305.00 'Alcohol use disorder, mild' recorded=2026-01-02"},
    {"28/02/2026 M N 29/02/1900 y n\n",
     "Patient family=N given=M"
     " | QuestionnaireResponse stopped authored=2026-02-28 yn---------/---"},
    {"", "Patient | QuestionnaireResponse stopped -----------/---"},
};

TEST(FhirExport, EverySessionGivesItsResourcesStatusesCodesAndDatesAndValidFhir)
{
    TempDir dir;
    for (const FhirSession& session : sessions) {
        screen(dir, session.input);
    }
    const ProgramRun r = export_record(dir, "--format=fhir");
    const std::vector<Json> bundles = json_lines(r.out);
    ASSERT_EQ(bundles.size(), std::size(sessions));
    for (std::size_t i = 0; i < std::size(sessions); ++i) {
        SCOPED_TRACE("report " + std::to_string(i + 1));
        EXPECT_EQ(summary(bundles[i]), sessions[i].bundle);
    }
    const std::string file = "aud-screen-export: etohdsmv.txt: ";
    EXPECT_EQ(r.err, file + "report 6: screening date '29/02/2023' is not a real DD/MM/YYYY date; left out\n" + file +
                         "report 6: date of birth '31/02/2030' is not a real DD/MM/YYYY date; left out\n" + file +
                         "report 7: screening date '1/2/2026' is not a real DD/MM/YYYY date; left out\n" + file +
                         "report 7: date of birth '3/4/1950' is not a real DD/MM/YYYY date; left out\n" + file +
                         "report 7: 3 answers are neither y nor n\n" + file +
                         "report 8: 1 answer is neither y nor n\n" + file +
                         "report 9: date of birth '29/02/1900' is not a real DD/MM/YYYY date; left out\n" + file +
                         "report 9: 12 answers are neither y nor n\n" + file +
                         "report 10: screening date '' is not a real DD/MM/YYYY date; left out\n" + file +
                         "report 10: date of birth '' is not a real DD/MM/YYYY date; left out\n" + file +
                         "report 10: 14 answers are neither y nor n\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(export_record(dir, "--format=fhir").out, r.out);  // byte for byte
    write_file(dir / "bundles.ndjson", r.out);
    EXPECT_VALID_FHIR(dir, "bundles.ndjson");
}

// Records put together from the blocks of the golden sessions.
TEST(FhirExport, AReportWithoutItsSpecifiersOrWithAScoreItsAnswersDoNotBearOutStopsShort)
{
    const std::string typical = golden("typical.record");
    const std::size_t t = typical.find("\n\nADDITIONAL");
    // The all-no report as written before the second block named its client:
    // only the order of blocks pairs it.
    const std::string earlier = golden("earlier_credit.record");
    const std::string earlier_all_no = earlier.substr(earlier.find("FIRST NAME:", 1));
    std::string edited = typical;
    edited.replace(edited.find("score is:  3"), 12, "score is:  2");
    // Its credit's digest, of the edited first block, from `xxhsum -H3`.
    edited.replace(edited.size() - 17, 16, "4a28e4473323ef5f");
    TempDir dir;
    // A first block alone, then a report whose pairing is uncertain, then a
    // score changed by hand.
    write_file(dir / "etohdsmv.txt", typical.substr(0, t) + earlier_all_no + edited);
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
        jane + " | QuestionnaireResponse completed authored=2026-12-13 yynynnnnnnn/nny",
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

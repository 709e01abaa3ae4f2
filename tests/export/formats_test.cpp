// Rows of one report, built in-process from hand-made reports.
#include "export/formats.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "export/json_writer.h"
#include "util/text.h"

namespace aud {
namespace {

// Builds the one report every test starts from: number 7, offset 1234 and a fixed date and date of
// birth. The answers are copied into the fixed answers array without a size check, so each caller
// passes exactly eleven characters, one per c column.
Report report_of(std::string first, std::string last, std::string answers, int score)
{
    Report r;
    r.number = 7;
    r.offset = 1234;
    r.assessment.client = {"13/12/2026", std::move(first), std::move(last), "01/02/1980"};
    std::copy(answers.begin(), answers.end(), r.assessment.answers.begin());
    r.assessment.score = score;
    // The third specifier answer is neither y nor n; the expected CSV rows show it as the four
    // characters \x1b, so a byte like this is written in a shown form and not raw.
    r.assessment.specifier_answers = {'n', 'y', '\x1b'};
    return r;
}

// Starts from an empty string so the result is exactly one row, with its own line break and no
// header.
std::string row(const Report& report, ExportFormat format)
{
    std::string out;
    append_export_row(out, report, format);
    return out;
}

TEST(ExportHeader, NamesEveryColumnInCsvAndNothingInJsonLines)
{
    EXPECT_EQ(export_header(ExportFormat::csv),
              "report,offset,date,first_name,last_name,date_of_birth,c1,c2,c3,c4,c5,c6,c7,c8,c9,c10,c11,score,"
              "severity,dsm5_code,icd10cm_code,s1,s2,s3,specifiers,status,problems\n");
    // JSON Lines has no header line, because each object names its own keys.
    EXPECT_EQ(export_header(ExportFormat::jsonl), "");
}

TEST(CsvRow, QuotesAFieldOnlyWhenItHoldsACommaAQuoteOrALineBreak)
{
    const struct {
        const char* first_name;
        const char* field;
    } cases[] = {
        {"Jane", "Jane"},
        {"Smith,Jr", "\"Smith,Jr\""},
        {"O\"Brien", "\"O\"\"Brien\""},
        {"a\rb", "\"a\rb\""},
        {"", ""},
    };
    // Answers yynynnnnnnn with score 3 give the mild band and its two codes in the expected row.
    // The problems column is last and stays empty because the report has none.
    for (const auto& c : cases) {
        const std::string out = row(report_of(c.first_name, "Doe", "yynynnnnnnn", 3), ExportFormat::csv);
        EXPECT_EQ(out, "7,1234,13/12/2026," + std::string(c.field) +
                           ",Doe,01/02/1980,y,y,n,y,n,n,n,n,n,n,n,3,mild,305.00,F10.10,n,y,\\x1b,"
                           "sustained remission,complete,\n")
            << c.first_name;
    }
}

// A spreadsheet takes a field that begins with =, +, - or @ for a formula:
// in CSV it gets an apostrophe in front, then quotes as any field; JSON Lines
// keeps the words as they are.
TEST(CsvRow, AFieldThatBeginsLikeAFormulaIsTextToASpreadsheetAndJsonKeepsItAsItIs)
{
    const struct {
        const char* word;
        const char* csv;
        const char* json;
    } cases[] = {
        {"=1+1", "'=1+1", R"j("=1+1")j"},
        {"+1", "'+1", R"j("+1")j"},
        {"-1", "'-1", R"j("-1")j"},
        {"@SUM(1)", "'@SUM(1)", R"j("@SUM(1)")j"},
        {"--", "'--", R"j("--")j"},
        {"-", "-", R"j("-")j"},
        {"a=b", "a=b", R"j("a=b")j"},
        {"=HYPERLINK(\"x\",1)", "\"'=HYPERLINK(\"\"x\"\",1)\"", R"j("=HYPERLINK(\"x\",1)")j"},
        {"@a,b", "\"'@a,b\"", R"j("@a,b")j"},
    };
    // The same word goes into the date, the last name and the date of birth, so one row checks all
    // three text columns.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        Report r = report_of("Jane", c.word, "nnnnnnnnnnn", 0);
        r.assessment.client.today = c.word;
        r.assessment.client.date_of_birth = c.word;
        const std::string csv = row(r, ExportFormat::csv);
        const std::string field = c.csv;
        // The CSV prefix ends where the first ",n,n," begins, which is the start of the all-n
        // answer columns. A lone "-" is left bare while "--" gets the apostrophe.
        EXPECT_EQ(csv.substr(0, csv.find(",n,n,")), "7,1234," + field + ",Jane," + field + "," + field);
        const std::string json = row(r, ExportFormat::jsonl);
        const std::string value = c.json;
        // The JSON prefix is cut at the c1 key, so it covers every column before the answers.
        EXPECT_EQ(json.substr(0, json.find(R"(,"c1")")), R"({"report":7,"offset":1234,"date":)" + value +
                                                             R"(,"first_name":"Jane","last_name":)" + value +
                                                             R"(,"date_of_birth":)" + value);
    }
}

// The fields of one CSV row, read strictly: a quoted field with its quotes
// doubled, any other up to the next comma and free of quotes and line
// breaks; the row ends with its one unquoted line break. None for anything
// else.
std::optional<std::vector<std::string>> csv_fields(std::string_view row)
{
    // Starts with one empty field, so a row with no comma reads as one field; each comma adds the
    // next.
    std::vector<std::string> fields(1);
    bool quoted = false;
    // A quote opens a quoted field only as the field's first character. A quote anywhere else
    // rejects the row at the branch that returns none.
    bool field_start = true;
    for (std::size_t i = 0; i < row.size(); ++i) {
        const char c = row[i];
        // Inside quotes a doubled quote stands for one quote, and the second one is skipped.
        if (quoted && c == '"' && i + 1 < row.size() && row[i + 1] == '"') {
            fields.back() += '"';
            ++i;
        } else if (quoted && c == '"') {
            quoted = false;
            // A closing quote must be followed by a comma or the line break. If it is the last
            // byte, the loop ends and the row is refused at the bottom.
            if (i + 1 < row.size() && row[i + 1] != ',' && row[i + 1] != '\n') {
                return std::nullopt;
            }
        } else if (quoted) {
            fields.back() += c;
        } else if (c == '"' && field_start) {
            quoted = true;
        } else if (c == ',') {
            fields.emplace_back();
            field_start = true;
            // Skips the reset below so the next byte still counts as the start of a field.
            continue;
        } else if (c == '\n' && i + 1 == row.size()) {
            return fields;
        } else if (c == '"' || c == '\r' || c == '\n') {
            return std::nullopt;
        } else {
            fields.back() += c;
        }
        field_start = false;
    }
    // A row without its final line break is refused.
    return std::nullopt;
}

// Words of random and hostile bytes, short and long (commas, quotes, line
// ends, formula starts, bytes that are not UTF-8): each row reads back, field
// by field, as the words, with an apostrophe before a word that begins like
// a formula.
TEST(CsvRow, AnyWordReadsBackFromItsFieldAsItIs)
{
    const std::string hostile = ",\"\r\n=+-@' \t\x01\x7f\x80\xc3\xa9\xff";
    // A fixed seed makes every run draw the same words, so a failure repeats.
    std::mt19937 random(43);
    const auto word = [&] {
        std::string w;
        // One word in four is up to 2999 bytes long; the rest are under 12.
        const std::size_t size = random() % 4 == 0 ? random() % 3000 : random() % 12;
        for (std::size_t n = 0; n < size; ++n) {
            w += random() % 2 == 0 ? hostile[random() % hostile.size()] : static_cast<char>('a' + random() % 26);
        }
        return w;
    };
    const auto as_text = [](const std::string& w) {
        // Mirrors the export rule: a word beginning with =, +, - or @ gets an apostrophe in front,
        // except the empty word and a lone "-".
        const bool formula = !w.empty() && w != "-" && std::string_view("=+-@").find(w[0]) != std::string_view::npos;
        return formula ? "'" + w : w;
    };
    for (int round = 0; round < 3000; ++round) {
        Report r = report_of(word(), word(), "ynynynynyny", 6);
        r.assessment.client.today = word();
        r.assessment.client.date_of_birth = word();
        const ClientDetails& c = r.assessment.client;
        const std::string csv = row(r, ExportFormat::csv);
        const std::optional<std::vector<std::string>> read = csv_fields(csv);
        ASSERT_TRUE(read) << csv;
        const std::vector<std::string>& fields = *read;
        // The header names 27 columns: six text columns, eleven answers, score, severity, two
        // codes, three specifiers, specifiers, status and problems.
        ASSERT_EQ(fields.size(), 27u);
        EXPECT_EQ(fields[0], "7");
        EXPECT_EQ(fields[2], as_text(c.today));
        EXPECT_EQ(fields[3], as_text(c.first_name));
        EXPECT_EQ(fields[4], as_text(c.last_name));
        EXPECT_EQ(fields[5], as_text(c.date_of_birth));
        // Indexes 6, 7 and 16 are c1, c2 and c11, and answers ynynynynyny give y, n and y there.
        EXPECT_EQ(fields[6] + fields[7] + fields[16], "yny");
        EXPECT_EQ(fields[17], "6");
        EXPECT_EQ(fields[25], "complete");
    }
}

TEST(CsvRow, AnAnswerThatBeginsLikeAFormulaToo)
{
    // A lone "-" answer is not a formula start and stays bare, while =, + and @ get the
    // apostrophe. A score of 0 falls in the none band, with both code fields empty.
    Report r = report_of("Jane", "Doe", "-=+@nnnnnnn", 0);
    r.assessment.specifier_answers = {'-', '=', 'n'};
    EXPECT_EQ(row(r, ExportFormat::csv),
              "7,1234,13/12/2026,Jane,Doe,01/02/1980,-,'=,'+,'@,n,n,n,n,n,n,n,0,none,,,-,'=,n,,complete,\n");
    const std::string json = row(r, ExportFormat::jsonl);
    EXPECT_NE(json.find(R"("c1":"-","c2":"=","c3":"+","c4":"@","c5":"n")"), std::string::npos) << json;
    EXPECT_NE(json.find(R"("s1":"-","s2":"=","s3":"n")"), std::string::npos) << json;
}

// Every byte an answer may hold, in each answer and specifier column: the
// field each row writer renders once is the one it renders for the answer
// shown as a word.
TEST(CsvRow, EveryAnswerByteIsTheFieldItsShownFormGives)
{
    // Tries every value a char can hold, from 0 to 255.
    for (int byte = 0; byte < 256; ++byte) {
        const char b = static_cast<char>(byte);
        if (b == 'y') {
            continue;  // a yes names specifiers: the tests above
        }
        SCOPED_TRACE(byte);
        Report r = report_of("Jane", "Doe", std::string(11, b), 0);
        r.assessment.specifier_answers = {b, b, b};
        std::string csv;
        // The expected field is built from shown_answer through the same CSV field writer, so the
        // test checks that each answer column uses that pair and not any fixed spelling.
        append_csv_field(csv, shown_answer(b));
        std::string expected = "7,1234,13/12/2026,Jane,Doe,01/02/1980,";
        for (int i = 0; i < 11; ++i) {
            expected += csv + ",";
        }
        // After score 0 and none come the two empty code fields, the three specifier fields and an
        // empty specifiers column; no specifier here is y.
        expected += "0,none,,," + csv + "," + csv + "," + csv + ",,complete,\n";
        EXPECT_EQ(row(r, ExportFormat::csv), expected);
        std::string json;
        append_json_string(json, shown_answer(b));
        const std::string jsonl = row(r, ExportFormat::jsonl);
        // Only c1, c2 and c11 are sought; the middle answers are written the same way.
        EXPECT_NE(jsonl.find("\"c1\":" + json + ",\"c2\":" + json + ","), std::string::npos) << jsonl;
        EXPECT_NE(jsonl.find(",\"c11\":" + json + ",\"score\""), std::string::npos) << jsonl;
        EXPECT_NE(jsonl.find("\"s1\":" + json + ",\"s2\":" + json + ",\"s3\":" + json + ","), std::string::npos)
            << jsonl;
    }
}

TEST(CsvRow, ABandlessScoreAndUnpairedSpecifiersLeaveTheirFieldsEmpty)
{
    // Eleven yeses with score 12 give an empty severity and empty codes in the expected row. Under
    // no_specifier_block, s1 to s3 and the specifiers column are empty too.
    Report r = report_of("Jane", "Doe", "yyyyyyyyyyy", 12);
    r.status = ReportStatus::no_specifier_block;
    EXPECT_EQ(row(r, ExportFormat::csv),
              "7,1234,13/12/2026,Jane,Doe,01/02/1980,y,y,y,y,y,y,y,y,y,y,y,12,,,,,,,,no specifier block,\n");
}

TEST(CsvRow, ProblemsAreListedInTheLastColumn)
{
    Report r = report_of("Jane", "Doe", "yyyyyyyyyyy", 12);
    r.status = ReportStatus::no_specifier_block;
    // In CSV the problems are joined with a semicolon, and the count of 2 does not appear in the
    // text.
    r.problems = {.answers_neither_y_nor_n = 2, .score_differs_from_answers = true, .findings = {}};
    EXPECT_EQ(row(r, ExportFormat::csv),
              "7,1234,13/12/2026,Jane,Doe,01/02/1980,y,y,y,y,y,y,y,y,y,y,y,12,,,,,,,,no specifier block,"
              "answers neither y nor n;score differs from answers\n");
    r.problems = {.answers_neither_y_nor_n = 0, .score_differs_from_answers = true, .findings = {}};
    // Takes the row's tail from the last ",\"status", so only the status and problems members are
    // compared.
    EXPECT_EQ(row(r, ExportFormat::jsonl).substr(row(r, ExportFormat::jsonl).rfind(",\"status")),
              ",\"status\":\"no specifier block\",\"problems\":\"score differs from answers\"}\n");
}

TEST(JsonRow, WritesEveryColumnWithNullForWhatIsAbsentAndEscapesStrings)
{
    // The first name holds a quote and a backslash, which must be escaped. The last name holds a
    // valid two-byte character and then a stray byte, which is written as U+FFFD.
    Report r = report_of("O\"B\\", "Sm\xc3\xa9th\xff", "nnnnnnnnnnn", 0);
    // Under specifiers_uncertain, s1 to s3 and the specifiers column are null even though the
    // report holds specifier answers. Problems is null when there are none.
    r.status = ReportStatus::specifiers_uncertain;
    EXPECT_EQ(row(r, ExportFormat::jsonl),
              R"({"report":7,"offset":1234,"date":"13/12/2026","first_name":"O\"B\\",)"
              "\"last_name\":\"Sm\xc3\xa9th\xef\xbf\xbd\","
              R"("date_of_birth":"01/02/1980","c1":"n","c2":"n","c3":"n","c4":"n","c5":"n","c6":"n",)"
              R"("c7":"n","c8":"n","c9":"n","c10":"n","c11":"n","score":0,"severity":"none",)"
              R"("dsm5_code":null,"icd10cm_code":null,"s1":null,"s2":null,"s3":null,"specifiers":null,)"
              R"("status":"specifiers uncertain","problems":null})"
              "\n");
}

// Printable ASCII without " or \\ is written as it is; everything else is
// escaped as JSON requires.
TEST(JsonRow, OnlyPrintableAsciiWithoutQuoteOrBackslashGoesOutAsItIs)
{
    const struct {
        const char* word;
        const char* value;
    } cases[] = {
        {" ~!#$%&'()*+,-./09:;<=>?@AZ[]^_`az{|}", R"j(" ~!#$%&'()*+,-./09:;<=>?@AZ[]^_`az{|}")j"},
        {"a\"b", R"j("a\"b")j"},
        {"a\\b", R"j("a\\b")j"},
        {"a\tb", R"j("a\tb")j"},
        {"a\x1f" "b", R"j("a\u001fb")j"},
        {"a\x7f" "b", "\"a\x7f" "b\""},
        {"a\xc3\xa9", "\"a\xc3\xa9\""},
        {"a\x80", "\"a\xef\xbf\xbd\""},
        // Each ill-formed part is one U+FFFD: the longest start of a
        // character that could still be valid, or else a single byte.
        {"\xe0\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\""},
        {"\xf0\x90\x80", "\"\xef\xbf\xbd\""},
        {"\xf0\x90\x80" "a", "\"\xef\xbf\xbd" "a\""},
        {"\xed\xa0\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},
        {"\xc0\xaf", "\"\xef\xbf\xbd\xef\xbf\xbd\""},
        {"\xf4\x90\x80\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},
        {"\xc3\"", "\"\xef\xbf\xbd\\\"\""},
        {"\xe2\x82\n", "\"\xef\xbf\xbd\\n\""},
        {"\xf0\x9f\x98\x80\xff", "\"\xf0\x9f\x98\x80\xef\xbf\xbd\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        const std::string json = row(report_of(c.word, "Doe", "nnnnnnnnnnn", 0), ExportFormat::jsonl);
        const std::size_t from = json.find(R"("first_name":)");
        // Cuts the first_name member out of the row, from its key to the comma before last_name.
        EXPECT_EQ(json.substr(from, json.find(R"(,"last_name")") - from), std::string(R"("first_name":)") + c.value);
    }
}

// Words of random and hostile bytes (controls, quotes, lead and
// continuation bytes, surrogates, bytes past U+10FFFF): each row is JSON a
// strict parser takes, and gives back the word made valid UTF-8.
TEST(JsonRow, AnyWordComesBackFromAStrictParserAsItsValidUtf8)
{
    const unsigned char hostile[] = {0x00, 0x08, 0x09, 0x0a, 0x0c, 0x0d, 0x1b, 0x1f, '"', '\\', 'a', 0x7f,
                                     0x80, 0x8f, 0x90, 0x9f, 0xa0, 0xbf, 0xc0, 0xc1, 0xc2, 0xc3, 0xdf, 0xe0,
                                     0xe2, 0xed, 0xef, 0xf0, 0xf4, 0xf5, 0xfe, 0xff};
    // The fixed seed makes the 20000 words the same on every run.
    std::mt19937 random(41);
    for (int round = 0; round < 20000; ++round) {
        std::string word;
        // Each word is 0 to 9 bytes long, with each byte drawn half the time from the table and
        // otherwise from any of the 256 values.
        for (std::size_t n = random() % 10; n > 0; --n) {
            word += static_cast<char>(random() % 2 != 0 ? hostile[random() % sizeof hostile] : random() % 256);
        }
        const std::string json = row(report_of(word, "Doe", "nnnnnnnnnnn", 0), ExportFormat::jsonl);
        // With exceptions off, a parse error gives a discarded value instead of throwing, so the
        // failing row can be printed.
        const nlohmann::json parsed = nlohmann::json::parse(json, nullptr, false);
        ASSERT_FALSE(parsed.is_discarded()) << json;
        // valid_utf8 gives the expected text: the word with each ill-formed part replaced the way
        // the writer replaces it.
        ASSERT_EQ(parsed["first_name"].get<std::string>(), valid_utf8(word)) << json;
    }
}

}  // namespace
}  // namespace aud

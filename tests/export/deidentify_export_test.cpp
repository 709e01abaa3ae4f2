// De-identified exports of records written by real screening sessions:
// nothing of a name or a date of birth gets out, pseudonyms hold across
// exports, files and line ends and change with the key, dates shift as
// one per client, and a key that is no private key is refused.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "test_kit.h"

namespace aud {
namespace {

using namespace test;

struct Client {
    std::string first_name;
    std::string last_name;
    std::string date_of_birth;
};

// Hostile and ordinary clients. None has a byte of whitespace: the console
// reads words.
const std::vector<Client> clients = {
    {"Jane", "Doe", "01/02/1980"},
    {"=cmd|'/c'!A1", "O'Brien", "29/02/1944"},
    {"Zo\xc3\xab", "\xc3\x85str\xc3\xb6m", "31/12/1961"},
    {"\"Smith,Jr\"", "<b>x</b>", "15/07/1933"},
    {"\x1b[31mRed", "\xff\xfe\xfdQ", "31/02/1975"},
    {"null", "mild", "01/01/1936"},  // words of the format's own
    {"Robert');DROP", "{\"a\":[1]}", "1/1/1950"},
    {std::string(300, 'Q') + "tail", "back\\slash", "12/12/1947"},
    {"Kwame", "Nkrumah", "14/12/1936"},
    {"@SUM(1)", "+-+", "13/12/1906"},
    {"Ann", "Lee", "16/06/2031"},
};

// One screening each, in record order, with the year and age its row
// shows, worked out by hand.
struct Session {
    const char* screening_date;
    std::size_t client;
    const char* answers;  // eleven criteria, three specifiers
    const char* year;
    const char* age;
};

const Session sessions[] = {
    {"13/12/2026", 0, "yynynnnnnnnnny", "2026", "46"},
    {"12/13/2026", 0, "yynynnnnnnnnny", "", ""},     // no real screening date
    {"13/12/2026", 1, "yyyyyyyyyyynnn", "2026", "82"},
    {"28/02/2027", 1, "yyyyyyyyyyynnn", "2027", "82"},  // born 29/02, a common year
    {"01/03/2027", 1, "yyyyyyyyyyynnn", "2027", "83"},
    {"13/12/2026", 2, "nnnnnnnnnnnnnn", "2026", "64"},
    {"13/12/2026", 3, "ynynynynynynyn", "2026", "90+"},
    {"13/12/2026", 4, "nnnnnnnnnnnnnn", "2026", ""},  // no real date of birth
    {"13/12/2026", 5, "yynnnnnnnnnnnn", "2026", "90+"},
    {"13/12/2026", 6, "yynnnnnnnnnnnn", "2026", ""},
    {"13/12/2026", 7, "yynnnnnnnnnnnn", "2026", "79"},
    {"13/12/2026", 8, "yynnnnnnnnnnnn", "2026", "89"},  // a day short of 90
    {"14/12/2026", 8, "yynnnnnnnnnnnn", "2026", "90+"},
    {"13/12/2026", 9, "yynnnnnnnnnnnn", "2026", "90+"},  // 120 years to the day
    {"13/12/2026", 10, "yynnnnnnnnnnnn", "2026", ""},    // born after the screening
    {"01/06/2027", 0, "yynnnnnnnnnnnn", "2027", "47"},
};

std::string session_input(const Session& s)
{
    const Client& c = clients[s.client];
    std::string input = std::string(s.screening_date) + " " + c.first_name + " " + c.last_name + " " + c.date_of_birth;
    for (const char* a = s.answers; *a != '\0'; ++a) {
        input += std::string(" ") + *a;
    }
    return input + "\n\n";
}

// Records the sessions `from` to `to` (not included) into etohdsmv.txt in
// `dir`, each by a run of the screening program.
void record_sessions(const TempDir& dir, std::size_t from, std::size_t to)
{
    for (std::size_t i = from; i < to; ++i) {
        const ProgramRun run = screen(dir, session_input(sessions[i]));
        ASSERT_TRUE(run.status == 0 || run.status == 3) << i << ": " << run.err;
    }
}

// A key of fixed bytes, private, as a file in `dir`.
std::string fixed_key(const TempDir& dir, const std::string& name, char first = 0)
{
    std::string bytes;
    for (int i = 0; i < 32; ++i) {
        bytes += static_cast<char>(first + i);
    }
    write_file(dir / name, bytes);
    std::filesystem::permissions(dir / name, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    return name;
}

// A CSV row's fields; the rows here quote nothing but single answers.
std::vector<std::string> fields_of(const std::string& line)
{
    std::vector<std::string> fields;
    std::string field;
    for (std::size_t i = 0; i <= line.size(); ++i) {
        if (i == line.size() || line[i] == ',') {
            fields.push_back(field);
            field.clear();
        } else {
            field += line[i];
        }
    }
    return fields;
}

// Every text the de-identified output and its lines on standard error are
// made of besides the answers, numbers and pseudonyms: the column names,
// JSON's own words, the names of severities, specifiers, statuses and
// problems. A name made of them ("null", "mild") shows them in every
// output, owing nothing to the client: those of its 3-byte windows that are
// in here are not counted.
const std::string fixed_texts =
    "client,year,age,date,c1,c2,c3,c4,c5,c6,c7,c8,c9,c10,c11,score,severity,dsm5_code,icd10cm_code,"
    "s1,s2,s3,specifiers,status,problems\n"
    "{\"client\":\"year\":\"age\":\"date\":\"c1\":\"score\":\"severity\":\"dsm5_code\":\"icd10cm_code\":"
    "\"s1\":\"specifiers\":\"status\":\"problems\":null}\n"
    "none mild moderate severe 305.00 F10.10 303.90 F10.20 early remission;sustained remission;"
    "controlled environment complete no specifier block specifiers uncertain answers neither y nor n;"
    "score differs from answers;date not a real date;date of birth not a real date;born after the "
    "screening date;born more than 120 years before the screening;screening date in the future;"
    "early remission answered though not asked 90+\n"
    "aud-screen-export: etohdsmv.txt: report 1 answer is neither y nor n\n";

// The 3-byte windows of `word` that appear in `text` and are none of the
// fixed texts.
std::set<std::string> leaked_windows(const std::string& word, const std::string& text)
{
    std::set<std::string> leaked;
    for (std::size_t i = 0; i + 3 <= word.size(); ++i) {
        const std::string window = word.substr(i, 3);
        if (text.find(window) != std::string::npos && fixed_texts.find(window) == std::string::npos) {
            leaked.insert(window);
        }
    }
    return leaked;
}

// The output with each pseudonym (16 lower-case hex digits, which may hold
// any 3 digits of a date by chance) made "P", after checking that every
// row begins with one.
std::string without_pseudonyms(const std::string& out, bool csv)
{
    const std::regex pseudonym(csv ? "(^|\n)[0-9a-f]{16}," : "(^|\n)\\{\"client\":\"[0-9a-f]{16}\",");
    const std::string replaced = std::regex_replace(out, pseudonym, csv ? "$1P," : "$1{\"client\":\"P\",");
    const auto rows = lines_of(out).size() - (csv ? 1 : 0);
    EXPECT_EQ(static_cast<std::size_t>(std::count(replaced.begin(), replaced.end(), 'P') -
                                       std::count(out.begin(), out.end(), 'P')),
              rows);
    return replaced;
}

// The pseudonym of each row, in order.
std::vector<std::string> pseudonyms_of(const std::string& csv)
{
    std::vector<std::string> pseudonyms;
    const auto lines = lines_of(csv);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        pseudonyms.push_back(lines[i].substr(0, 16));
    }
    return pseudonyms;
}

TEST(DeidentifiedExport, LetsNoThreeBytesOfANameOrDateOfBirthOut)
{
    TempDir dir;
    record_sessions(dir, 0, std::size(sessions));
    const std::string key = fixed_key(dir, "clinic.key");
    for (const std::string format : {"csv", "jsonl"}) {
        for (const std::string shift : {"", " --shift-dates"}) {
            const ProgramRun run = export_record(dir, "--deidentify=" + key + " --format=" + format + shift);
            SCOPED_TRACE(format + shift);
            EXPECT_EQ(run.status, 1);  // some dates are not real
            ASSERT_EQ(lines_of(run.out).size(), std::size(sessions) + (format == "csv" ? 1 : 0));
            const std::string out = without_pseudonyms(run.out, format == "csv");
            for (const Client& c : clients) {
                for (const std::string& word : {c.first_name, c.last_name}) {
                    EXPECT_EQ(leaked_windows(word, out), std::set<std::string>{}) << word;
                    EXPECT_EQ(leaked_windows(word, run.err), std::set<std::string>{}) << word;
                }
                EXPECT_EQ(leaked_windows(c.date_of_birth, run.err), std::set<std::string>{}) << c.date_of_birth;
                // Shifted dates are dates: they share a date of birth's
                // digits and slashes, so there it is looked for whole.
                if (shift.empty()) {
                    EXPECT_EQ(leaked_windows(c.date_of_birth, out), std::set<std::string>{}) << c.date_of_birth;
                } else {
                    EXPECT_EQ(out.find(c.date_of_birth), std::string::npos) << c.date_of_birth;
                }
            }
            // A shifted date may fall on another screening's day.
            for (const Session& s : sessions) {
                EXPECT_TRUE(!shift.empty() || run.out.find(s.screening_date) == std::string::npos) << s.screening_date;
                EXPECT_EQ(run.err.find(s.screening_date), std::string::npos) << s.screening_date;
            }
            EXPECT_EQ(run.err.find("'"), std::string::npos) << run.err;  // nothing quoted
        }
    }
}

TEST(DeidentifiedExport, ShowsTheYearAndAgeOfEachScreening)
{
    TempDir dir;
    record_sessions(dir, 0, std::size(sessions));
    const ProgramRun run = export_record(dir, "--deidentify=" + fixed_key(dir, "clinic.key"));
    const auto lines = lines_of(run.out);
    ASSERT_EQ(lines.size(), std::size(sessions) + 1);
    EXPECT_EQ(lines[0],
              "client,year,age,c1,c2,c3,c4,c5,c6,c7,c8,c9,c10,c11,score,severity,dsm5_code,icd10cm_code,"
              "s1,s2,s3,specifiers,status,problems");
    for (std::size_t i = 0; i < std::size(sessions); ++i) {
        const auto fields = fields_of(lines[i + 1]);
        ASSERT_EQ(fields.size(), 24u) << lines[i + 1];
        EXPECT_EQ(fields[1], sessions[i].year) << i;
        EXPECT_EQ(fields[2], sessions[i].age) << i;
        EXPECT_EQ(fields[3] + fields[13], std::string(sessions[i].answers).substr(0, 1) + sessions[i].answers[10]);
    }
    EXPECT_EQ(fields_of(lines[2])[23], "date not a real date");
    EXPECT_EQ(fields_of(lines[8])[23], "date of birth not a real date");
    EXPECT_EQ(fields_of(lines[15])[23], "born after the screening date");
}

TEST(DeidentifiedExport, GivesAClientOnePseudonymAcrossExportsFilesAndLineEndsAndAnotherUnderAnotherKey)
{
    TempDir dir;
    record_sessions(dir, 0, 8);
    std::filesystem::rename(dir / "etohdsmv.txt", dir / "a.txt");
    record_sessions(dir, 8, std::size(sessions));
    std::filesystem::rename(dir / "etohdsmv.txt", dir / "b.txt");
    write_file(dir / "a-crlf.txt", with_crlf(read_file(dir / "a.txt")));
    const std::string key = fixed_key(dir, "clinic.key");
    const std::string other = fixed_key(dir, "other.key", 1);

    const ProgramRun both = export_record(dir, "--deidentify=" + key + " a.txt b.txt");
    const ProgramRun a = export_record(dir, "--deidentify=" + key + " a.txt");
    const ProgramRun b = export_record(dir, "--deidentify=" + key + " b.txt");
    EXPECT_EQ(export_record(dir, "--deidentify=" + key + " a.txt").out, a.out);
    EXPECT_EQ(export_record(dir, "--deidentify=" + key + " a-crlf.txt").out, a.out);
    // Two files read at once give each their rows, with no file named.
    EXPECT_EQ(both.out, a.out + b.out.substr(b.out.find('\n') + 1));
    EXPECT_EQ(both.out.find(".txt"), std::string::npos);

    // Rows share a pseudonym exactly when they are of one client.
    const std::vector<std::string> pseudonyms = pseudonyms_of(both.out);
    ASSERT_EQ(pseudonyms.size(), std::size(sessions));
    for (std::size_t i = 0; i < pseudonyms.size(); ++i) {
        for (std::size_t j = 0; j < pseudonyms.size(); ++j) {
            EXPECT_EQ(pseudonyms[i] == pseudonyms[j], sessions[i].client == sessions[j].client) << i << " " << j;
        }
    }

    // Another key: every pseudonym another, every other field the same.
    const ProgramRun rekeyed = export_record(dir, "--deidentify=" + other + " a.txt b.txt");
    const auto lines = lines_of(both.out);
    const auto other_lines = lines_of(rekeyed.out);
    ASSERT_EQ(other_lines.size(), lines.size());
    const std::vector<std::string> other_pseudonyms = pseudonyms_of(rekeyed.out);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        EXPECT_EQ(other_lines[i].substr(16), lines[i].substr(16));
        for (const std::string& p : pseudonyms) {
            EXPECT_NE(other_pseudonyms[i - 1], p);
        }
    }
}

std::chrono::sys_days day_of(const std::string& ddmmyyyy)
{
    unsigned d = 0, m = 0;
    int y = 0;
    EXPECT_EQ(std::sscanf(ddmmyyyy.c_str(), "%2u/%2u/%4d", &d, &m, &y), 3) << ddmmyyyy;
    const std::chrono::year_month_day date{std::chrono::year(y), std::chrono::month(m), std::chrono::day(d)};
    EXPECT_TRUE(date.ok()) << ddmmyyyy;
    return date;
}

TEST(DeidentifiedExport, ShiftsEachClientsDatesByOneAmountWithin0To364Days)
{
    TempDir dir;
    // Each client screened several times, across a 29/02 and year ends.
    const std::vector<std::string> days = {"28/02/2024", "01/03/2024", "31/12/2024", "01/01/2025", "15/06/2027"};
    std::vector<std::pair<std::size_t, std::string>> screened;
    for (std::size_t client = 0; client < 6; ++client) {
        for (std::size_t d = client % 2; d < days.size(); ++d) {
            const Client& c = clients[client == 4 ? 0 : client];  // 4: one more ordinary client
            const std::string first = client == 4 ? "Mary" : c.first_name;
            ASSERT_TRUE(screen(dir, days[d] + " " + first + " " + c.last_name + " " + c.date_of_birth +
                                        " n n n n n n n n n n n n n n\n\n")
                            .status != 2);
            screened.emplace_back(client, days[d]);
        }
    }
    const std::string key = fixed_key(dir, "clinic.key");
    const ProgramRun shifted = export_record(dir, "--deidentify=" + key + " --shift-dates");
    const ProgramRun plain = export_record(dir, "--deidentify=" + key);
    const auto lines = lines_of(shifted.out);
    const auto plain_lines = lines_of(plain.out);
    ASSERT_EQ(lines.size(), screened.size() + 1);
    EXPECT_EQ(lines[0].substr(0, 23), "client,year,age,date,c1");
    std::map<std::size_t, long> shift_of;
    for (std::size_t i = 0; i < screened.size(); ++i) {
        const auto fields = fields_of(lines[i + 1]);
        const auto plain_fields = fields_of(plain_lines[i + 1]);
        const long shift = (day_of(screened[i].second) - day_of(fields[3])).count();
        EXPECT_GE(shift, 0);
        EXPECT_LE(shift, 364);
        // One shift per client: its intervals kept.
        EXPECT_EQ(shift_of.emplace(screened[i].first, shift).first->second, shift) << lines[i + 1];
        // The year is the shifted date's; the age is the true one.
        EXPECT_EQ(fields[1], fields[3].substr(6));
        EXPECT_EQ(fields[2], plain_fields[2]);
        EXPECT_EQ(fields[0], plain_fields[0]);
    }
    std::set<long> shifts;
    for (const auto& [client, shift] : shift_of) {
        shifts.insert(shift);
    }
    EXPECT_GT(shifts.size(), 1u) << "every client shifted alike";
}

TEST(DeidentifiedExport, RefusesAKeyThatIsNoPrivateKeyWritingNothing)
{
    TempDir dir;
    ASSERT_EQ(screen(dir, golden("typical.stdin")).status, 0);
    write_file(dir / "empty", "");
    write_file(dir / "short", std::string(31, 'k'));
    write_file(dir / "shared", std::string(32, 'k'));
    write_file(dir / "public", std::string(32, 'k'));
    std::filesystem::permissions(dir / "empty", std::filesystem::perms::owner_read);
    std::filesystem::permissions(dir / "short", std::filesystem::perms::owner_read);
    std::filesystem::permissions(dir / "shared", static_cast<std::filesystem::perms>(0640));
    std::filesystem::permissions(dir / "public", static_cast<std::filesystem::perms>(0644));
    std::filesystem::create_directory(dir / "folder");
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    std::vector<std::pair<std::string, std::string>> cases = {
        {"missing", "cannot read key file missing: No such file or directory"},
        {"empty", "key file empty is empty"},
        {"short", "key file short holds 31 bytes; a key has 32 at least"},
        {"shared", "key file shared is readable by group or others (mode 0640): keep it private with chmod 600"},
        {"public", "key file public is readable by group or others (mode 0644): keep it private with chmod 600"},
        {"folder", "key file folder is a folder, not a key file"},
        {"fifo", "key file fifo is not a regular file"},
    };
    if (const auto device = own_null_device(dir, "null")) {
        std::filesystem::create_symlink(*device, dir / "device-link");
        cases.emplace_back("device-link", "key file device-link is a device, not a key file");
    }
    for (const auto& [key, why] : cases) {
        for (const std::string output : {"", " --output=out.csv"}) {
            const ProgramRun run = export_record(dir, "--deidentify=" + key + output);
            EXPECT_EQ(run.status, 2) << key;
            EXPECT_EQ(run.err, "aud-screen-export: " + why + "\n");
            EXPECT_EQ(run.out, "");
            EXPECT_FALSE(std::filesystem::exists(dir / "out.csv"));
        }
    }
}

TEST(DeidentifiedExport, TakesOnlyCsvOrJsonLinesAndShiftsOnlyWithAKey)
{
    TempDir dir;
    ASSERT_EQ(screen(dir, golden("typical.stdin")).status, 0);
    const std::string key = fixed_key(dir, "clinic.key");
    const struct {
        std::string args;
        std::string line;
    } cases[] = {
        {"--deidentify=" + key + " --format=fhir",
         "--deidentify writes CSV or JSON Lines: a FHIR Bundle names its client"},
        {"--format=fhir --deidentify=" + key, "--deidentify writes CSV or JSON Lines: a FHIR Bundle names its client"},
        {"--shift-dates", "--shift-dates goes with --deidentify"},
        {"--deidentify=", "the key file name is empty"},
        {"--deidentify=" + key + " --verify",
         "--deidentify is an export of the record: not with --verify or --fhir-questionnaire"},
        {"--make-key=new.key etohdsmv.txt", "--make-key writes the key alone: it takes no other option and no FILE"},
        {"--make-key=new.key --deidentify=" + key,
         "--make-key writes the key alone: it takes no other option and no FILE"},
    };
    for (const auto& c : cases) {
        const ProgramRun run = export_record(dir, c.args);
        EXPECT_EQ(run.status, 2) << c.args;
        EXPECT_EQ(lines_of(run.err).front(), "aud-screen-export: " + c.line) << c.args;
        EXPECT_EQ(run.out, "");
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "new.key"));
}

TEST(MakeKey, WritesANewPrivateKeyAndNeverReplacesOne)
{
    TempDir dir;
    const ProgramRun made = export_record(dir, "--make-key=clinic.key", "> out.txt", Limits{.file_size = std::nullopt, .umask = 0, .environment = {}});
    EXPECT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(made.out + made.err, "");
    const std::string key = read_file(dir / "clinic.key");
    EXPECT_EQ(key.size(), 32u);
    struct stat status {};
    ASSERT_EQ(stat((dir / "clinic.key").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);

    const ProgramRun again = export_record(dir, "--make-key=clinic.key");
    EXPECT_EQ(again.status, 2);
    EXPECT_EQ(again.err, "aud-screen-export: cannot make key file clinic.key: File exists\n");
    EXPECT_EQ(read_file(dir / "clinic.key"), key);

    // The key made is one the export takes.
    ASSERT_EQ(screen(dir, golden("typical.stdin")).status, 0);
    const ProgramRun run = export_record(dir, "--deidentify=clinic.key --format=jsonl");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.substr(0, 11), "{\"client\":\"");
}

}  // namespace
}  // namespace aud

// Feeds arbitrary bytes to a whole session as if typed at the console, with
// the record written to a private folder, and checks what must always hold.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>

#include "interview/session.h"
#include "record/report_text.h"
#include "util/text.h"

namespace {

using aud::is_space;

// An independent reading of the input: four words, then fourteen answer
// characters, each after skipping whitespace.
struct Expected {
    // Starts from the same unread answers as the session, so any answer the input never reaches
    // stays '-' here too, and the whole-record comparison below still holds for input that stops
    // partway.
    aud::Assessment assessment;
    // Set by the first skip that runs out of input. Once input is exhausted, every later skip sets
    // it again and returns false, so the remaining fields keep their defaults.
    bool read_failed = false;
    std::size_t uncounted = 0;  // answers read that were neither 'y' nor 'n'
};

// Each word is a maximal run of non-whitespace, and each answer is the single byte after the
// whitespace skipped before it. Example: "d1 Ann Lee d2 yes" gives today "d1", first_name "Ann",
// last_name "Lee", date_of_birth "d2", and answers 'y', 'e', 's'; the 'e' and the 's' count as
// uncounted, and read_failed is set when the fourth answer finds no input.
Expected expected_from(std::string_view input)
{
    Expected e;
    std::size_t pos = 0;
    auto skip = [&] {
        while (pos < input.size() && is_space(input[pos])) {
            ++pos;
        }
        e.read_failed |= pos == input.size();
        return pos < input.size();
    };
    aud::ClientDetails& c = e.assessment.client;
    for (std::string* word : {&c.today, &c.first_name, &c.last_name, &c.date_of_birth}) {
        if (skip()) {
            const std::size_t start = pos;
            while (pos < input.size() && !is_space(input[pos])) {
                ++pos;
            }
            *word = std::string(input.substr(start, pos - start));
        }
    }
    for (char& answer : e.assessment.answers) {
        if (skip()) {
            // Only the eleven criterion answers feed the score; the specifier answers below add to
            // the uncounted total and nothing else.
            answer = input[pos++];
            e.assessment.score += answer == 'y';
            e.uncounted += answer != 'y' && answer != 'n';
        }
    }
    for (char& answer : e.assessment.specifier_answers) {
        if (skip()) {
            answer = input[pos++];
            e.uncounted += answer != 'y' && answer != 'n';
        }
    }
    return e;
}

// Repeats the band texts of the severity table, each with the newline the console adds after it.
// The scores 1, 3 and 5 end the none, mild and moderate bands.
std::string_view band_text(int score)
{
    if (score <= 1) return "\n\t\t no Disorder Diagnosied\n";
    if (score <= 3) return "\t  DSM v - 305.00 / ICD-10-CM (F10.10)    Mild Severity\n";
    if (score <= 5) return "\t  DSM V - 303.90 / ICD-10-CM (F10.20)    Moderate Severity\n";
    return "\t  DSM V - 303.90 / ICD-10-CM (F10.20)    Severe Severity\n";
}

// Each search resumes one byte past the last match, so overlapping matches count: "aa" occurs
// twice in "aaa". Counting "\n" this way gives the number of lines.
std::size_t count(const std::string& haystack, std::string_view needle)
{
    std::size_t n = 0;
    for (std::size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) {
        ++n;
    }
    return n;
}

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

// Built once per process by the static initializer. Every run reuses the same folder, and each run
// removes the file first. mkdtemp fills in the XXXXXX in place, in the string's own writable
// buffer.
const std::filesystem::path& record_path()
{
    static const std::filesystem::path path = [] {
        // Memory-backed where there is one: every block is synced to disk.
        const std::filesystem::path base =
            std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
        std::string folder = (base / "aud-screen-fuzz-XXXXXX").string();
        check(mkdtemp(folder.data()) != nullptr, "a private folder for the record");
        return std::filesystem::path(folder) / "etohdsmv.txt";
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    // Without this, each run's blocks would append to the previous run's record, and the
    // one-report check would fail.
    std::filesystem::remove(record_path());

    std::istringstream in(input);
    std::ostringstream console;
    std::ostringstream errors;
    const int status = aud::run_assessment(in, console, errors, record_path());

    std::ifstream file(record_path(), std::ios::binary);
    // When the session wrote nothing, the file does not exist, the stream never opens, and the
    // record reads as empty. The check below depends on that.
    const std::string record{std::istreambuf_iterator<char>(file), {}};
    const Expected expected = expected_from(input);
    const aud::Assessment& a = expected.assessment;
    // A word that is read always holds at least one non-space byte, so an empty first name means
    // the input ran out before it.
    if (a.client.first_name.empty()) {
        // Input that ended before the first name: no report of no one.
        check(record.empty(), "nothing recorded before the first name");
        check(status == 2, "status 2 when input ended before the first name");
        check(errors.str().ends_with("nothing was recorded\n"), "says nothing was recorded");
        return 0;
    }

    check(record == aud::first_block_text(a) + aud::second_block_text(a), "record holds what was read");
    // An `rfind` anchored at 0 is a starts-with test.
    check(record.rfind("FIRST NAME:  ", 0) == 0 && count(record, "FIRST NAME:  ") == 1,
          "exactly one report");
    check(record.find("score is:  " + std::to_string(a.score) + "  Out of 11") != std::string::npos,
          "score counts exactly the 'y' answers");
    check(console.str().find("\n\n The final diagnosis:\n\n" + std::string(band_text(a.score))) !=
              std::string::npos,
          "band matches the score");
    // The dates and the hidden early-remission answer are checked apart: each
    // finding has its line, and a kind of finding its closing line.
    std::string errors_but_findings;
    std::size_t findings = 0, finding_verdicts = 0;
    std::istringstream lines(errors.str());
    for (std::string line; std::getline(lines, line);) {
        // Strips the 12-character "aud-screen: " prefix when present, so findings are recognised
        // with or without it.
        const std::string_view said = std::string_view(line).substr(line.starts_with("aud-screen: ") ? 12 : 0);
        if (said.starts_with("date of birth '") || said.starts_with("screening date '") ||
            said.starts_with("early remission was not asked")) {
            ++findings;
        } else if (said.starts_with("the record keeps ")) {
            ++finding_verdicts;
        } else {
            errors_but_findings += line + "\n";
        }
    }
    check((findings > 0) == (finding_verdicts > 0) && finding_verdicts <= findings,
          "a closing line for each kind of date or slip found, and only then");
    // The nested conditional groups as read_failed ? 2 : ((uncounted or findings) ? 3 : 0), so a
    // failed read outranks everything else.
    check(status == (expected.read_failed ? 2 : expected.uncounted > 0 || findings > 0 ? 3 : 0),
          "status 2 exactly when a read failed, else 3 exactly when an answer or a date did not count");
    const bool verdict = expected.uncounted > 0;
    // Every line that is not a finding line was appended with one "\n", so this compares the count
    // of those lines with the number of lines expected.
    check(count(errors_but_findings, "\n") == expected.uncounted + (expected.read_failed ? 1 : 0) + (verdict ? 1 : 0),
          "one line on standard error per answer that does not count, one for a failed read, one verdict");
    check(count(errors_but_findings, "' is neither y nor n and does not count\n") == expected.uncounted,
          "each answer that does not count is named");
    check(errors.str().ends_with(", so the score and diagnosis are not valid: screen the client again\n") == verdict,
          "the verdict is the last line exactly when an answer did not count");
    return 0;
}

// Sealed records made by the real program, edited by hand, checked with
// aud-screen-export --verify.
#include "export/verify.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <vector>

#include "kit/files.h"
#include "kit/programs.h"

namespace {

using aud::test::ProgramRun;
using aud::test::read_file;
using aud::test::run_shell_in;
using aud::test::screen;
using aud::test::TempDir;
using aud::test::write_file;

// A whole session's answers for one client: the four words, eleven criteria
// and three specifiers.
std::string session(const std::string& date, const std::string& first, const std::string& last,
                    const std::string& criteria, const std::string& specifiers = "nnn")
{
    // The session opens with the screening date, first name and last name it is given, then a date
    // of birth that is the same for every client.
    std::string input = date + "\n" + first + "\n" + last + "\n01/02/1980\n";
    // Each criterion and specifier letter becomes an answer line of its own. For example,
    // "yynynnnnnnn" with the default "nnn" gives fourteen lines, each a single 'y' or 'n'.
    for (const char c : criteria + specifiers) {
        input += std::string(1, c) + "\n";
    }
    // One empty line follows the last answer.
    return input + "\n";
}

// Four clients screened on four consecutive days. The third and fourth change the specifiers from
// the default. Tests pick sessions by report number minus one, or cycle through them with run % 4.
const std::string sessions[] = {
    session("01/01/2026", "Ann", "Ash", "yynynnnnnnn"),
    session("02/01/2026", "Ben", "Birch", "yyyyyynnnnn"),
    session("03/01/2026", "Cid", "Cedar", "nnnnnnnnnnn", "ynn"),
    session("04/01/2026", "Dee", "Dale", "yyyyyyyyyyy", "nny"),
};

// The arguments are appended directly after "--verify". So "=" + value gives a single
// "--verify=<value>" argument, while a leading space, as in " -o out.csv", adds separate
// arguments.
ProgramRun verify_in(const TempDir& dir, const std::string& args = "")
{
    return aud::test::export_record(dir, "--verify" + args);
}

// A seal line split into its five fields, read without the code under test.
struct Line {
    // The seal line's first field, such as "first", "second" or "before".
    std::string kind;
    // Where the line's bytes begin in the record, counted from 0.
    std::size_t offset;
    // How many record bytes the line covers. The last of them is at offset + length - 1, which is
    // how the expected messages write the range.
    std::size_t length;
    // The hex digest of the covered bytes. The tests compare it with sha256sum output.
    std::string digest;
    // The chain value, 64 hex digits, that --verify prints for the last line.
    std::string chain;
};

// Reads five whitespace-separated fields at a time. It stops at the first field it cannot read,
// such as a non-number where an offset belongs. The counts the tests check are therefore counts of
// the groups it read, not of newline characters.
std::vector<Line> seal_lines(const std::string& seal)
{
    std::vector<Line> lines;
    std::istringstream in(seal);
    // One Line object is reused and overwritten on each pass. A partially read group is never
    // pushed.
    for (Line line; in >> line.kind >> line.offset >> line.length >> line.digest >> line.chain;) {
        lines.push_back(line);
    }
    return lines;
}

// The record of the four sessions above, one after another, and its seal.
struct Sealed {
    // The record's bytes exactly as the four screenings wrote them.
    std::string record;
    // The seal file's bytes, eight lines for four reports.
    std::string seal;
};

// Built once, by the first test that calls it. Four real screenings run in a temporary folder, and
// every later caller gets the same copy. Tests edit their own copies and never this one.
const Sealed& four_sessions()
{
    // An EXPECT failing inside this lambda is reported against whichever test first calls
    // four_sessions.
    static const Sealed sealed = [] {
        TempDir dir;
        for (const std::string& input : sessions) {
            // Each screening appends one report to the record and two lines to its seal.
            EXPECT_EQ(screen(dir, input).status, 0);
        }
        // Both files are read before the lambda's TempDir is destroyed along with its folder.
        return Sealed{read_file(dir / "etohdsmv.txt"), read_file(dir / "etohdsmv.txt.seal")};
    }();
    // Returned by reference to the static, so nothing is screened again.
    return sealed;
}

// Each report named on the lines, as "report N" or "reports N-M".
std::set<std::string> reports_named(const std::string& lines)
{
    // Matches "report 2" as well as ranges such as "reports 1-4". The tests use this to check that
    // no report other than the expected ones is named.
    std::set<std::string> named;
    // The optional "-M" part keeps a range as one name. "reports 1-2" is never split into two.
    const std::regex report("reports? [0-9]+(-[0-9]+)?");
    for (std::sregex_iterator at(lines.begin(), lines.end(), report), end; at != end; ++at) {
        // Gathered into a set, so a report named on several lines counts once.
        named.insert(at->str());
    }
    return named;
}

// An untouched record verifies with status 0 and no stderr output.
TEST(Verify, AnUntouchedRecordIsAsSealedAndPrintsTheLastChainValue)
{
    const Sealed& sealed = four_sessions();
    const std::vector<Line> lines = seal_lines(sealed.seal);
    // Two seal lines per report: four reports give eight lines.
    ASSERT_EQ(lines.size(), 8u);
    TempDir dir;
    write_file(dir / "etohdsmv.txt", sealed.record);
    write_file(dir / "etohdsmv.txt.seal", sealed.seal);
    const ProgramRun r = verify_in(dir);
    EXPECT_EQ(r.err, "");
    // Standard output is exactly the last seal line's chain value and a line break.
    EXPECT_EQ(r.out, lines.back().chain + "\n");
    EXPECT_EQ(r.status, 0);
}

// Every way a sealed record may be edited, each said for the report it
// touched and no other.
TEST(Verify, EachEditIsReportedForTheReportItTouched)
{
    const Sealed& sealed = four_sessions();
    const std::vector<Line> blocks = seal_lines(sealed.seal);
    ASSERT_EQ(blocks.size(), 8u);
    const auto report_bytes = [&](int report) {  // 1-based, both blocks
        const Line& first = blocks[2 * (report - 1)];
        const Line& second = blocks[2 * (report - 1) + 1];
        return sealed.record.substr(first.offset, second.offset + second.length - first.offset);
    };
    // Searches from the block's start and asserts the match lies inside that block. This keeps an
    // edit from landing on a later occurrence in another report. A string that is not found gives
    // npos and fails the same assertion.
    const auto in_block = [&](std::string& record, int line, const std::string& from, const std::string& to) {
        const std::size_t at = record.find(from, blocks[line].offset);
        // An ASSERT inside a lambda returns only from the lambda. The case then goes on with the
        // record unedited.
        ASSERT_LT(at, blocks[line].offset + blocks[line].length) << from;
        record.replace(at, from.size(), to);
    };
    // A fifth client screened into its own record. Its bytes belong to no block of the
    // four-session seal.
    TempDir elsewhere;
    ASSERT_EQ(screen(elsewhere, session("05/01/2026", "Eve", "Elm", "ynnnnnnnnnn")).status, 0);
    const std::string foreign = read_file(elsewhere / "etohdsmv.txt");

    struct Case {
        // Shown by SCOPED_TRACE when a case fails.
        const char* what;
        // Edits the copies of the record and seal in place before they are written out.
        std::function<void(std::string& record, std::string& seal)> edit;
        // Each string only needs to occur somewhere in standard error, not to match a whole line.
        std::vector<std::string> said;  // each in some line of standard error
        // Must equal the set reports_named finds. An empty set means the finding concerns the seal
        // alone.
        std::set<std::string> reports;  // every report named
    };
    const Case cases[] = {
        {"a byte of a name", [&](std::string& r, std::string&) { in_block(r, 2, "Ben", "Bem"); },
         {"etohdsmv.txt: report 2: changed: the first block sealed as bytes " + std::to_string(blocks[2].offset) + "-" +
          std::to_string(blocks[2].offset + blocks[2].length - 1) + " (seal line 3) is not as sealed"},
         {"report 2"}},
        {"a date", [&](std::string& r, std::string&) { in_block(r, 4, "03/01/2026", "13/01/2026"); },
         {"report 3: changed: the first block"}, {"report 3"}},
        {"an answer flipped with the score to match",
         [&](std::string& r, std::string&) {
             // Ann's answers "yynynnnnnnn" hold three y's. Flipping the first 'y' to 'n' leaves
             // two.
             in_block(r, 0, "Answer:  y", "Answer:  n");
             // The score is changed to 2 to match the flipped answer. The report stays consistent
             // with itself, and only the seal can reveal the edit.
             in_block(r, 0, "score is:  3", "score is:  2");
         },
         {"report 1: changed: the first block"}, {"report 1"}},
        {"a report deleted",
         [&](std::string& r, std::string&) { r.erase(blocks[2].offset, report_bytes(2).size()); },
         {"removed: the first block sealed as bytes " + std::to_string(blocks[2].offset),
          "removed: the second block sealed as bytes " + std::to_string(blocks[3].offset), "it stood after report 1"},
         {"report 1", "report 2"}},
        {"a report duplicated",
         [&](std::string& r, std::string&) { r.insert(blocks[4].offset, report_bytes(2)); },
         {"report 3: not sealed: bytes " + std::to_string(blocks[4].offset) + "-", "were added between sealed blocks"},
         {"report 3"}},
        {"a report moved to the end",
         [&](std::string& r, std::string&) {
             // Report 1's bytes as sealed, taken before the record is rotated.
             const std::string first = report_bytes(1);
             // Every remaining block now starts earlier by report 1's size. Report 1 itself
             // becomes the fourth report, and only that report is named.
             r = r.substr(first.size()) + first;
         },
         {"report 4: moved: the first block sealed as bytes 0-", "report 4: moved: the second block"}, {"report 4"}},
        {"a report copied from another record",
         [&](std::string& r, std::string&) { r.insert(blocks[4].offset, foreign); },
         {"report 3: not sealed:", "were added between sealed blocks"}, {"report 3"}},
        {"the record cut", [&](std::string& r, std::string&) { r.resize(r.size() - 100); },
         {"the record was cut: the second block sealed as bytes " + std::to_string(blocks[7].offset) + "-" +
          std::to_string(blocks[7].offset + blocks[7].length - 1) + " (seal line 8) reaches past its end at byte " +
          std::to_string(sealed.record.size() - 100)},
         {"report 4"}},
        {"a line end added", [&](std::string& r, std::string&) { in_block(r, 2, "Birch", "Bi\nrch"); },
         {"report 2 as sealed (bytes " + std::to_string(blocks[2].offset) + "-" +
          std::to_string(blocks[2].offset + blocks[2].length) + " are no report now): changed: the first block"},
         {"report 2"}},
        {"bytes added at the end", [&](std::string& r, std::string&) { r += "added by hand\n"; },
         {"bytes " + std::to_string(sealed.record.size()) + "-" + std::to_string(sealed.record.size() + 13) +
          " (after report 4): not sealed:", "come after the last sealed block"},
         {"report 4"}},
        {"a digest in the seal edited",
         [&](std::string&, std::string& s) {
             const std::size_t at = s.find(blocks[4].digest);
             // Toggling between '0' and '1' always yields a different character. A '0' becomes
             // '1', and anything else becomes '0'.
             s[at] = s[at] == '0' ? '1' : '0';
         },
         {"etohdsmv.txt.seal: seal line 5: was changed: its chain value does not follow from the lines before it"},
         {}},
        {"a chain value in the seal edited",
         [&](std::string&, std::string& s) {
             const std::size_t at = s.find(blocks[5].chain);
             // As with the digest, toggling between 'a' and 'b' always changes the character.
             s[at] = s[at] == 'a' ? 'b' : 'a';
         },
         {"seal line 6: was changed"}, {}},
        {"the seal cut by its last two lines",
         [&](std::string&, std::string& s) { s.resize(s.rfind('\n', s.rfind('\n', s.size() - 2) - 1) + 1); },
         {"report 4: not sealed: bytes " + std::to_string(blocks[6].offset) + "-" +
          std::to_string(sealed.record.size() - 1) + " come after the last sealed block"},
         {"report 4"}},
        {"the seal's last line torn",
         [&](std::string&, std::string& s) { s.resize(s.size() - 10); },
         {"etohdsmv.txt.seal: seal line 8: ends before its line break: a seal write was cut short",
          "report 4: not sealed: bytes " + std::to_string(blocks[7].offset) + "-"},
         {"report 4"}},
        {"a seal line removed",
         [&](std::string&, std::string& s) {
             // The seal line of kind "first" whose offset is report 2's first block. The trailing
             // space keeps a longer offset from matching.
             const std::size_t at = s.find("first " + std::to_string(blocks[2].offset) + " ");
             s.erase(at, s.find('\n', at) + 1 - at);
         },
         {"seal line 3: was changed", "report 2: not sealed"}, {"report 2"}},
        {"the seal missing", [&](std::string&, std::string& s) { s = "\x01missing"; },
         {"etohdsmv.txt: there is no seal", "reports 1-4: not sealed: bytes 0-" +
          std::to_string(sealed.record.size() - 1) + " come after the last sealed block"},
         {"reports 1-4"}},
    };
    // Each case starts from fresh copies of the sealed record and seal, in a new folder.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string record = sealed.record;
        std::string seal = sealed.seal;
        c.edit(record, seal);
        TempDir dir;
        write_file(dir / "etohdsmv.txt", record);
        // "\x01missing" marks the case that writes no seal file at all.
        if (seal != "\x01missing") {
            write_file(dir / "etohdsmv.txt.seal", seal);
        }
        const ProgramRun r = verify_in(dir);
        // Any finding ends verification with status 1.
        EXPECT_EQ(r.status, 1);
        for (const std::string& said : c.said) {
            EXPECT_NE(r.err.find(said), std::string::npos) << said << "\n" << r.err;
        }
        // Set equality: naming any report beyond the expected ones fails the case.
        EXPECT_EQ(reports_named(r.err), c.reports) << r.err;
    }
}

// Any one byte changed anywhere is a change in place: never taken for a
// block removed or moved, nor for an edit of the seal.
TEST(Verify, AnyByteChangedAnywhereIsAChangeOfTheBlockThatHoldsIt)
{
    // The record of four_sessions, with a single byte altered per round.
    const Sealed& sealed = four_sessions();
    const std::vector<Line> blocks = seal_lines(sealed.seal);
    // A fixed seed, so the same thirty positions and masks are drawn on every run.
    std::mt19937 random(29);
    for (int round = 0; round < 30; ++round) {
        std::string record = sealed.record;
        // Any byte of the record may be chosen, the first through the last.
        const std::size_t at = std::uniform_int_distribution<std::size_t>(0, record.size() - 1)(random);
        // The mask runs from 1 to 255, never 0, so the byte always differs. For example, 'A'
        // (0x41) XOR 1 gives '@'.
        record[at] = static_cast<char>(record[at] ^ (1 + std::uniform_int_distribution<int>(0, 254)(random)));
        SCOPED_TRACE("byte " + std::to_string(at));
        TempDir dir;
        write_file(dir / "etohdsmv.txt", record);
        write_file(dir / "etohdsmv.txt.seal", sealed.seal);
        const ProgramRun r = verify_in(dir);
        EXPECT_EQ(r.status, 1);
        // The loop stops at the first block whose end lies beyond the altered byte. That block is
        // the one expected to be named.
        std::size_t line = 0;
        while (blocks[line].offset + blocks[line].length <= at) {
            ++line;
        }
        // The expected message quotes the block's first and last byte and its seal line numbered
        // from 1.
        EXPECT_NE(r.err.find(" block sealed as bytes " + std::to_string(blocks[line].offset) + "-" +
                             std::to_string(blocks[line].offset + blocks[line].length - 1) + " (seal line " +
                             std::to_string(line + 1) + ") is not as sealed"),
                  std::string::npos)
            << r.err;
        // No message may speak of removal, moving or cutting, nor point at the seal file.
        for (const std::string never : {"removed", "moved", "etohdsmv.txt.seal:", "cut"}) {
            EXPECT_EQ(r.err.find(never), std::string::npos) << never << "\n" << r.err;
        }
    }
}

// Screens two clients and then runs --verify.
TEST(Verify, AValueKeptEarlierIsStillReachedAfterMoreRunsButNotOnceBothFilesAreRewritten)
{
    TempDir dir;
    ASSERT_EQ(screen(dir, sessions[0]).status, 0);
    ASSERT_EQ(screen(dir, sessions[1]).status, 0);
    // Verifying after two screenings prints the chain value of the fourth seal line.
    const ProgramRun kept = verify_in(dir);
    ASSERT_EQ(kept.status, 0);
    // The first 64 characters of the output are that chain value. They are kept to pass back
    // later.
    const std::string value = kept.out.substr(0, 64);
    ASSERT_EQ(screen(dir, sessions[2]).status, 0);
    // After one more screening, "--verify=<value>" still finds the earlier value in the chain.
    EXPECT_EQ(verify_in(dir, "=" + value).status, 0);

    // A chain value edited in the seal: the kept value is no longer reached
    // through an unbroken chain, though the line carrying it is intact.
    {
        // Held so the seal can be restored once this block's check is done.
        const std::string seal = read_file(dir / "etohdsmv.txt.seal");
        std::string edited = seal;
        const std::size_t at = edited.find(seal_lines(seal)[2].chain);
        edited[at] = edited[at] == 'a' ? 'b' : 'a';
        write_file(dir / "etohdsmv.txt.seal", edited);
        const ProgramRun broken = verify_in(dir, "=" + value);
        EXPECT_EQ(broken.status, 1);
        EXPECT_NE(broken.err.find("the record does not lead to the chain value " + value), std::string::npos)
            << broken.err;
        // Restored, so the edit below is judged on an otherwise intact seal.
        write_file(dir / "etohdsmv.txt.seal", seal);
    }

    // Someone changes a name and seals the record anew from its end.
    std::string record = read_file(dir / "etohdsmv.txt");
    // The first client's first name is replaced with another of the same length.
    record.replace(record.find("Ann"), 3, "Amy");
    write_file(dir / "etohdsmv.txt", record);
    // The seal is removed, and the next screening begins a new one from the record's end.
    std::filesystem::remove(dir / "etohdsmv.txt.seal");
    ASSERT_EQ(screen(dir, sessions[3]).status, 0);
    // Without the kept value, the new seal vouches for the edited bytes, and verification passes.
    EXPECT_EQ(verify_in(dir).status, 0);  // the seal alone cannot tell
    // With the kept value, the edit shows up, because the new chain never passes through it.
    const ProgramRun r = verify_in(dir, "=" + value);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("the record does not lead to the chain value " + value), std::string::npos) << r.err;

    // A value of 63 characters is an argument error, status 2, not a finding.
    EXPECT_EQ(verify_in(dir, "=" + std::string(63, 'a')).status, 2);
    // Upper-case hex digits are rejected in the same way.
    EXPECT_EQ(verify_in(dir, "=" + std::string(64, 'A')).status, 2);
}

// Bytes the record held before sealing began: the seal's first line carries
// their digest, and an edit there is said for the reports that hold it.
TEST(Verify, ARecordThatExistedBeforeSealingIsSealedFromItsEnd)
{
    // Screens two clients before any seal is in the way.
    TempDir dir;
    ASSERT_EQ(screen(dir, sessions[0]).status, 0);
    ASSERT_EQ(screen(dir, sessions[1]).status, 0);
    // The two reports become bytes written before sealing began.
    std::filesystem::remove(dir / "etohdsmv.txt.seal");
    // A copy of those bytes, taken before the third screening appends more.
    const std::string earlier = read_file(dir / "etohdsmv.txt");
    ASSERT_EQ(screen(dir, sessions[2]).status, 0);

    write_file(dir / "earlier", earlier);
    // The sha256sum line begins with the 64-digit hex digest of the copy.
    const ProgramRun digest = run_shell_in(dir, "sha256sum earlier");
    const std::vector<Line> lines = seal_lines(read_file(dir / "etohdsmv.txt.seal"));
    // A "before" line for the earlier bytes, then the third report's two blocks.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].kind, "before");
    // The "before" line covers the record from byte 0 up to its size at the time the seal was
    // removed.
    EXPECT_EQ(lines[0].offset, 0u);
    EXPECT_EQ(lines[0].length, earlier.size());
    EXPECT_EQ(lines[0].digest, digest.out.substr(0, 64));
    // The first sealed block starts exactly where the earlier bytes end.
    EXPECT_EQ(lines[1].offset, earlier.size());
    EXPECT_EQ(verify_in(dir).status, 0);

    // A "before" line anywhere but first is no seal line, and breaks nothing
    // else.
    {
        // Held to restore the seal after the duplicated-line check.
        const std::string seal = read_file(dir / "etohdsmv.txt.seal");
        // The seal's first line, the "before" line, including its line break.
        const std::string first_line = seal.substr(0, seal.find('\n') + 1);
        write_file(dir / "etohdsmv.txt.seal", first_line + seal);
        const ProgramRun copied = verify_in(dir);
        EXPECT_EQ(copied.status, 1);
        // That single line is the whole of standard error. Nothing else is reported as broken.
        EXPECT_EQ(copied.err, "aud-screen-export: etohdsmv.txt.seal: seal line 2: is not a seal line\n");
        // The seal is restored before the record is edited.
        write_file(dir / "etohdsmv.txt.seal", seal);
    }

    std::string record = read_file(dir / "etohdsmv.txt");
    // The second client's last name is replaced. It lies in the earlier bytes, which hold reports
    // 1 and 2 together.
    record.replace(record.find("Birch"), 5, "Beech");
    write_file(dir / "etohdsmv.txt", record);
    const ProgramRun r = verify_in(dir);
    EXPECT_EQ(r.status, 1);
    // Those bytes have one digest, so an edit in them names both reports as a range.
    EXPECT_NE(r.err.find("etohdsmv.txt: reports 1-2: changed: the bytes written before sealing began (seal line 1) "
                         "are not as sealed"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(reports_named(r.err), std::set<std::string>{"reports 1-2"}) << r.err;
}

// Bytes from before sealing that take many reads to hash: the digest is
// of all of them, as another tool computes it.
TEST(Verify, ALongRecordSealedFromItsEndCarriesTheDigestOfAllItsBytes)
{
    // Screens thirty clients, then checks the digest of everything they wrote.
    TempDir dir;
    std::string script;
    // Thirty screenings, cycling through the four sessions.
    for (int i = 0; i < 30; ++i) {
        write_file(dir / ("in" + std::to_string(i)), sessions[i % 4]);
        // The runs are chained with "&&", so the first failing run stops the script.
        script += aud::test::on_test_day(AUD_SCREEN_BINARY) + " < in" + std::to_string(i) + " && ";
    }
    // The trailing "true" completes the last "&&".
    ASSERT_EQ(run_shell_in(dir, script + "true").status, 0);
    std::filesystem::remove(dir / "etohdsmv.txt.seal");
    const std::string earlier = read_file(dir / "etohdsmv.txt");
    // The earlier bytes are more than 65,536, the size the test requires before the digest is
    // taken.
    ASSERT_GT(earlier.size(), 65'536u);
    ASSERT_EQ(screen(dir, sessions[0]).status, 0);
    // Only the first bytes are hashed, as many as the earlier record held. The record has grown by
    // one report since.
    const ProgramRun digest = run_shell_in(dir, "head -c " + std::to_string(earlier.size()) + " etohdsmv.txt | sha256sum");
    const std::vector<Line> lines = seal_lines(read_file(dir / "etohdsmv.txt.seal"));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].kind, "before");
    EXPECT_EQ(lines[0].length, earlier.size());
    EXPECT_EQ(lines[0].digest, digest.out.substr(0, 64));
    // The long record still verifies with status 0.
    EXPECT_EQ(verify_in(dir).status, 0);
}

// One seal line edited is said once, for that line alone.
TEST(Verify, AnEditedSealLineIsSaidOnceForThatLineAlone)
{
    // The record and seal of four_sessions.
    const Sealed& sealed = four_sessions();
    const std::vector<Line> lines = seal_lines(sealed.seal);
    const struct {
        const char* what;
        std::string field;
    } cases[] = {{"its chain value", lines[2].chain}, {"its digest", lines[2].digest}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string seal = sealed.seal;
        const std::size_t at = seal.find(c.field);
        // Toggles the sixth character of the field's first occurrence. A '0' becomes '1', and
        // anything else becomes '0'.
        seal[at + 5] = seal[at + 5] == '0' ? '1' : '0';
        TempDir dir;
        write_file(dir / "etohdsmv.txt", sealed.record);
        write_file(dir / "etohdsmv.txt.seal", seal);
        const ProgramRun r = verify_in(dir);
        EXPECT_EQ(r.status, 1);
        // The whole of standard error is this single line. No report is named, although the digest
        // no longer matches its block.
        EXPECT_EQ(r.err, "aud-screen-export: etohdsmv.txt.seal: seal line 3: was changed: its chain value does not "
                         "follow from the lines before it\n");
    }
}

// Earlier bytes that end in a torn fragment run on into the first sealed
// block once an edit breaks it: the edit is still that block's change.
TEST(Verify, AnEditRightAfterATornEarlierRecordIsTheSealedBlocksChange)
{
    // A record that holds only a fragment before any screening.
    TempDir dir;
    // "FIRST NAME:  torn" is 17 bytes with no line break. The first sealed block therefore begins
    // at byte 17.
    write_file(dir / "etohdsmv.txt", "FIRST NAME:  torn");
    ASSERT_EQ(screen(dir, sessions[0]).status, 0);
    std::string record = read_file(dir / "etohdsmv.txt");
    // The first "LAST NAME" lies in the first screening's block, not in the fragment. Four of its
    // letters are overwritten.
    record.replace(record.find("LAST NAME"), 4, "LOST");
    write_file(dir / "etohdsmv.txt", record);
    const ProgramRun r = verify_in(dir);
    EXPECT_EQ(r.status, 1);
    // The change is placed in the block that starts at byte 17.
    EXPECT_NE(r.err.find("changed: the first block sealed as bytes 17-"), std::string::npos) << r.err;
    // No part of the record may be reported as removed.
    EXPECT_EQ(r.err.find("removed"), std::string::npos) << r.err;
}

// A seal that cannot be written costs no screening: the block stays, the
// run says so with status 1, and --verify shows the block as not sealed,
// never as changed. The next run seals its own blocks again.
TEST(Verify, ASealThatCannotBeWrittenLeavesItsBlocksUnsealedNeverChanged)
{
    // One way a seal write can fail, and what the run then prints.
    struct Case {
        // Shown by SCOPED_TRACE when a case fails.
        const char* what;
        // An environment setting passed with the second screening.
        std::string fault;
        // The text expected in the failure message. Empty marks the case that is killed.
        std::string reason;
    };
    const Case cases[] = {
        {"a full file system", "AUD_FAULT_FULL=.seal:0:28", "No space left on device"},
        {"a size limit part way through a line", "AUD_FAULT_FULL=.seal:30:27", "File too large"},
        {"killed at the seal's write", "AUD_FAULT_KILL_AT=.seal", ""},
    };
    // Each case gets a new folder and a first report sealed normally.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        ASSERT_EQ(screen(dir, sessions[0]).status, 0);
        const std::string first = read_file(dir / "etohdsmv.txt");
        // Where the second report begins.
        const std::size_t first_report = first.size();
        // The second screening, run with the fault.
        const ProgramRun faulty = screen(dir, sessions[1], c.fault);
        const std::size_t two_reports = read_file(dir / "etohdsmv.txt").size();
        // A killed run prints nothing, so only its status and the record's growth are checked.
        if (c.reason.empty()) {
            // Status 128 + SIGKILL, since the program is run through a shell.
            EXPECT_EQ(faulty.status, 128 + SIGKILL);  // as the shell says a death by the signal
            EXPECT_GT(two_reports, first_report);
        } else {
            // The message gives the reason and says the block stays in the record, unsealed.
            const std::string line = "aud-screen: cannot write seal file etohdsmv.txt.seal: " + c.reason +
                                     "; the block stays recorded in etohdsmv.txt, unsealed\n";
            // Standard error holds exactly this line twice.
            EXPECT_EQ(faulty.err, line + line);
            // The run ends with status 1, though the report was kept.
            EXPECT_EQ(faulty.status, 1);
        }
        // The first report's bytes are left as they were.
        EXPECT_EQ(read_file(dir / "etohdsmv.txt").substr(0, first_report), first);
        // The seal still holds only the first report's two lines.
        EXPECT_EQ(seal_lines(read_file(dir / "etohdsmv.txt.seal")).size(), 2u);
        // The next screening runs normally.
        ASSERT_EQ(screen(dir, sessions[2]).status, 0);
        // The third screening adds its two lines, making four.
        EXPECT_EQ(seal_lines(read_file(dir / "etohdsmv.txt.seal")).size(), 4u);

        // The record now holds three reports, with the seal's lines for the first and third.
        const ProgramRun r = verify_in(dir);
        EXPECT_EQ(r.status, 1);
        // Report 2 is the only finding, named as not sealed and never as changed. Its byte range
        // runs from the first report's end up to the size the record had after the fault.
        EXPECT_EQ(r.err, "aud-screen-export: etohdsmv.txt: report 2: not sealed: bytes " +
                             std::to_string(first_report) + "-" + std::to_string(two_reports - 1) +
                             " were added between sealed blocks\n");
    }
}

// What a cut-short write or a conversion of line ends leaves at the seal's
// end never stops sealing: later runs go on from the last whole line with
// status 0, --verify names the damage once, and every chain value printed,
// before the damage or after it, is still reached.
TEST(Verify, ADamagedSealEndIsNamedOnceAndSealingGoesOn)
{
    // Each case writes the untouched record with a damaged copy of the seal.
    const Sealed& sealed = four_sessions();
    // One way the seal's end can be damaged.
    const struct {
        const char* what;
        std::function<std::string(const std::string&)> damage;
        std::string said;  // the one line about the seal
        std::string found;  // what the first screening after the damage says of it
    } cases[] = {
        {"an extra line end", [](const std::string& s) { return s + "\n"; },
         "etohdsmv.txt.seal: seal line 9: is empty: an extra line end",
         "its end holds a torn line or an extra line end (bytes " + std::to_string(sealed.seal.size()) + "-" +
             std::to_string(sealed.seal.size()) + ")"},
        {"CR LF line ends", [](const std::string& s) { return aud::test::with_crlf(s); },
         "etohdsmv.txt.seal: seal lines 1-8 (bytes 0-" + std::to_string(sealed.seal.size() + 8 - 1) +
             "): CR LF line ends: the seal's line ends were converted",
         "its lines end in CR LF"},
        {"a torn last line", [](const std::string& s) { return s + s.substr(0, 30); },
         "etohdsmv.txt.seal: seal line 9: ends before its line break: a seal write was cut short",
         "its end holds a torn line or an extra line end (bytes " + std::to_string(sealed.seal.size()) + "-" +
             std::to_string(sealed.seal.size() + 29) + ")"},
    };
    // Each case begins in a new folder.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        write_file(dir / "etohdsmv.txt", sealed.record);
        write_file(dir / "etohdsmv.txt.seal", c.damage(sealed.seal));
        // The last chain value of the seal before any damage.
        const std::string before_damage = seal_lines(sealed.seal).back().chain;
        std::vector<std::string> printed;
        // Two screenings: the first finds the damage, and the second comes after it.
        for (int run = 0; run < 2; ++run) {
            // Sessions 0 and 1, one per screening.
            const ProgramRun screening = screen(dir, sessions[run]);
            EXPECT_EQ(screening.status, 0);
            // Said once, by the run that goes on past it.
            EXPECT_EQ(screening.err, run == 0 ? "aud-screen: seal file etohdsmv.txt.seal: " + c.found +
                                                    "; sealing goes on after its last whole line, and "
                                                    "aud-screen-export --verify names the damage\n"
                                              : "");
            // Verified after each screening.
            const ProgramRun r = verify_in(dir);
            // Status 1, since the damage is still there.
            EXPECT_EQ(r.status, 1);
            // The damage is the only finding, with the same line after each run.
            EXPECT_EQ(r.err, "aud-screen-export: " + c.said + "\n");
            // The chain value printed after each screening.
            printed.push_back(r.out.substr(0, 64));
        }
        // The seal as the two screenings left it.
        const std::string seal = read_file(dir / "etohdsmv.txt.seal");
        // The seal's last 65 bytes are the chain value printed last and a line break.
        EXPECT_EQ(printed.back() + "\n", seal.substr(seal.size() - 65));
        // The value from before the damage, and the values printed after each screening.
        for (const std::string& value : {before_damage, printed.front(), printed.back()}) {
            // Each value is checked with "--verify=<value>".
            const ProgramRun r = verify_in(dir, "=" + value);
            // The damage still gives status 1.
            EXPECT_EQ(r.status, 1);
            // Standard error holds only the damage line, so every value is still reached.
            EXPECT_EQ(r.err, "aud-screen-export: " + c.said + "\n") << value;
        }
    }
}

// A record whose line ends were converted to CR LF, with one name changed
// besides: each block is said for the report that holds it, or by its bytes
// alone, never for another report.
TEST(Verify, AfterALineEndConversionEachChangeIsSaidForItsOwnReportOrByBytes)
{
    // The record and seal of four_sessions.
    const Sealed& sealed = four_sessions();
    const struct {
        const char* what;
        // Returns a changed copy of the record.
        std::function<std::string(std::string)> edit;
    } cases[] = {
        {"converted", [](std::string r) { return aud::test::with_crlf(r); }},
        {"converted, a name changed",
         [](std::string r) {
             // Same length as the original name.
             r.replace(r.find("Cid"), 3, "Kid");
             return aud::test::with_crlf(r);
         }},
        {"converted, a name lengthened",
         [](std::string r) {
             // Longer than the original name, so every later byte shifts by five.
             r.replace(r.find("Ben"), 3, "Benjamin");
             return aud::test::with_crlf(r);
         }},
    };
    // Captures the report number, which block, and the seal line.
    const std::regex said(R"(report (\d+): changed: the (first|second) block sealed as bytes \d+-\d+ \(seal line (\d+)\))");
    // Each case begins in a new folder.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        // The seal itself is written unchanged.
        write_file(dir / "etohdsmv.txt", c.edit(sealed.record));
        write_file(dir / "etohdsmv.txt.seal", sealed.seal);
        const ProgramRun r = verify_in(dir);
        // Converted line ends are a finding, so the status is 1.
        EXPECT_EQ(r.status, 1);
        // Standard error, read one line at a time.
        std::istringstream lines(r.err);
        // Counts the lines that name a seal line.
        int named = 0;
        // Every line of standard error is checked.
        for (std::string line; std::getline(lines, line);) {
            // Holds the report and seal line numbers the message gives.
            std::smatch match;
            // Lines that place a block in a report.
            if (std::regex_search(line, match, said)) {
                EXPECT_EQ(std::stoi(match[1]), (std::stoi(match[3]) + 1) / 2) << line;
            } else {
                // By bytes alone, with at most the report they come after.
                EXPECT_TRUE(std::regex_search(line, std::regex(R"(etohdsmv.txt: bytes \d+-\d+ (\(after report \d+\) )?: changed: )")) ||
                            std::regex_search(line, std::regex(R"(etohdsmv.txt: bytes \d+-\d+( \(after report \d+\))?: changed: )")))
                    << line;
            }
            // Counted whether the block was placed in a report or named only by its bytes.
            named += line.find("(seal line") != std::string::npos ? 1 : 0;
        }
        // Eight: one line for each block in the seal, since the conversion changes them all.
        EXPECT_EQ(named, 8) << r.err;
    }
}

// Two practitioners of one group share a record made by one of them and
// shared afterwards. Run as root, the test takes their places with setpriv,
// inside its own folder.
class SharedRecord : public ::testing::Test {
protected:
    // The group the folder and both practitioners share.
    static constexpr int group = 64'000;
    // The user id passed to setpriv for the first practitioner.
    static constexpr int ann = 64'001;
    // The user id passed to setpriv for the second practitioner.
    static constexpr int ben = 64'002;

    // Skips the test unless it can take the practitioners' places, then prepares the shared
    // folder.
    void SetUp() override
    {
        // Without root or setpriv, the tests are skipped rather than failed.
        if (geteuid() != 0 || !aud::test::installed("setpriv")) {
            GTEST_SKIP() << "taking the place of two users of one group needs root and setpriv";
        }
        // The folder is owned by root and given the shared group.
        ASSERT_EQ(chown(dir.path().c_str(), 0, group), 0);
        // 02770 sets the set-group-id bit, so files made inside take the folder's group. Owner and
        // group get full access, and others get none.
        ASSERT_EQ(chmod(dir.path().c_str(), 02770), 0);
    }

    // Runs one screening as the given user.
    ProgramRun screen_as(int user, const std::string& input)
    {
        // The input is written to a file that the shell redirects.
        write_file(dir / "in.txt", input);
        // setpriv sets the real and effective user and group ids to the user's number, and leaves
        // the shared group as the only supplementary group.
        return run_shell_in(dir, "setpriv --reuid=" + std::to_string(user) + " --regid=" + std::to_string(user) +
                                     " --groups=" + std::to_string(group) + " " +
                                     aud::test::on_test_day(AUD_SCREEN_BINARY) + " < in.txt");
    }

    // The shared folder, a new one for each test.
    TempDir dir;
};

// Both users screen clients into the shared files.
TEST_F(SharedRecord, BothFilesSharedEveryRunOfEitherIsSealedAndTheRecordVerifies)
{
    // The first screening, by the first practitioner.
    ASSERT_EQ(screen_as(ann, sessions[0]).status, 0);
    // Made private by the first run; shared afterwards, both files.
    ASSERT_EQ(run_shell_in(dir, "chmod 660 etohdsmv.txt etohdsmv.txt.seal").status, 0);
    // Twenty rounds, with both users in each round.
    for (int run = 0; run < 20; ++run) {
        // Alternates between the two users.
        for (const int user : {ann, ben}) {
            const ProgramRun r = screen_as(user, sessions[run % 4]);
            // Every run ends with status 0.
            ASSERT_EQ(r.status, 0) << r.err;
            // And prints nothing on stderr.
            ASSERT_EQ(r.err, "");
        }
    }
    // 1 + 20 × 2 = 41 reports, at two seal lines each, gives 82.
    EXPECT_EQ(seal_lines(read_file(dir / "etohdsmv.txt.seal")).size(), 82u);
    // The record verifies once all runs are done.
    const ProgramRun r = verify_in(dir);
    // Verification prints nothing on stderr.
    EXPECT_EQ(r.err, "");
    // And ends with status 0.
    EXPECT_EQ(r.status, 0);
}

// A record created shared (0660 in a folder whose group it takes): the seal
// the first run makes is shared just as it is.
TEST_F(SharedRecord, ASealMadeForASharedRecordIsSharedAsItIs)
{
    // The first practitioner creates an empty record with mode 0660 before any screening.
    ASSERT_EQ(run_shell_in(dir, "setpriv --reuid=" + std::to_string(ann) + " --regid=" + std::to_string(ann) +
                                    " --groups=" + std::to_string(group) + " sh -c ': > etohdsmv.txt; chmod 660 etohdsmv.txt'")
                  .status,
              0);
    // The first screening creates the seal next to the shared record.
    ASSERT_EQ(screen_as(ann, sessions[0]).status, 0);
    // Filled by stat for the seal file.
    struct stat seal {};
    // Fails if the seal file does not exist.
    ASSERT_EQ(stat((dir / "etohdsmv.txt.seal").c_str(), &seal), 0);
    // Masked with 07777, so the special bits must match too, not only read and write.
    EXPECT_EQ(seal.st_mode & 07777, 0660u);
    // The seal takes the shared group, as the record does.
    EXPECT_EQ(seal.st_gid, static_cast<gid_t>(group));
    // The second practitioner can then screen into both files.
    const ProgramRun r = screen_as(ben, sessions[1]);
    // Without any error.
    EXPECT_EQ(r.err, "");
    // With status 0.
    EXPECT_EQ(r.status, 0);
    // The shared record verifies.
    EXPECT_EQ(verify_in(dir).status, 0);
}

// The record shared, its seal not: the run keeps its report, and its line
// says how to share the seal as the record is.
TEST_F(SharedRecord, ASealLeftPrivateSaysHowToShareIt)
{
    // The first screening, by the first practitioner.
    ASSERT_EQ(screen_as(ann, sessions[0]).status, 0);
    // Only the record is opened to the group. The seal keeps the mode the first run gave it.
    ASSERT_EQ(run_shell_in(dir, "chmod 660 etohdsmv.txt").status, 0);
    // The second practitioner screens into the shared record.
    const ProgramRun r = screen_as(ben, sessions[1]);
    // Status 1, since the seal could not be written.
    EXPECT_EQ(r.status, 1);
    // The message says how to share the seal as the record is shared, and that the block stays
    // unsealed.
    const std::string line = "aud-screen: cannot write seal file etohdsmv.txt.seal: Permission denied: give it the "
                             "record's mode and group, e.g. chmod 660 etohdsmv.txt.seal; the block stays recorded in "
                             "etohdsmv.txt, unsealed\n";
    // The same line appears twice.
    EXPECT_EQ(r.err, line + line);
    // The report itself reached the record.
    EXPECT_NE(read_file(dir / "etohdsmv.txt").find("Ben"), std::string::npos);
}

// Two hundred screenings run together while a reader verifies.
TEST(Verify, TwoHundredConcurrentRunsLeaveASealThatMatchesTheRecord)
{
    // A new folder.
    TempDir dir;
    std::string script;
    // Two hundred inputs, one per client.
    for (int i = 0; i < 200; ++i) {
        // Each client gets a distinct name.
        const std::string name = "C" + std::to_string(i);
        // Odd-numbered clients answer three criteria 'y', and even-numbered ones answer all 'n'.
        write_file(dir / ("in" + std::to_string(i)), session("06/01/2026", name, name, i % 2 ? "yynynnnnnnn" : "nnnnnnnnnnn"));
        // Each run goes into the background, appending stdout to console and stderr to errors.
        script += "'" AUD_SCREEN_BINARY "' < in" + std::to_string(i) + " >> console 2>> errors & ";
    }
    // A reader verifies again and again meanwhile: it never costs a run,
    // and each time it finds the record as sealed.
    ASSERT_EQ(screen(dir, sessions[0]).status, 0);
    // The reader loops until the file "done" exists, appending each verification's status on its
    // own line.
    const std::string verifying = "(while [ ! -e done ]; do " + aud::test::on_test_day(AUD_SCREEN_EXPORT_BINARY) +
                                  " --verify > verify.out 2>> verify.err; echo $? >> verify.status; done) & ";
    // Starts the reader, runs all screenings and waits for them, touches "done" to end the
    // reader's loop, then waits for the reader.
    const std::string command = "(" + verifying + "(" + script + "wait); touch done; wait)";
    // The whole command ends with status 0.
    ASSERT_EQ(run_shell_in(dir, command).status, 0);
    // No screening printed an error.
    EXPECT_EQ(read_file(dir / "errors"), "");
    // Neither did any verification.
    EXPECT_EQ(read_file(dir / "verify.err"), "");
    // The exit status of each verification.
    const std::string statuses = read_file(dir / "verify.status");
    // At least one verification ran.
    EXPECT_FALSE(statuses.empty());
    // Only "0" and line breaks, so every verification found the record as sealed.
    EXPECT_EQ(statuses.find_first_not_of("0\n"), std::string::npos) << statuses;
    // The final seal lines.
    const std::vector<Line> lines = seal_lines(read_file(dir / "etohdsmv.txt.seal"));
    // 201 reports, counting the one screened first, at two lines each, gives 402.
    EXPECT_EQ(lines.size(), 402u);
    // A last verification once everything is done.
    const ProgramRun r = verify_in(dir);
    // Prints nothing on stderr.
    EXPECT_EQ(r.err, "");
    // It prints the final chain value.
    EXPECT_EQ(r.out, lines.back().chain + "\n");
    // And ends with status 0.
    EXPECT_EQ(r.status, 0);
}

// What the seal says of each report of the record as it stands: a report is
// as sealed only where no difference touches it, and a block whose seal
// line was edited is never vouched for, since the edit may forge its digest.
TEST(Verify, EachReportIsAsSealedNotSealedOrChangedByTheDifferencesThatTouchIt)
{
    // The record and seal of four_sessions.
    const Sealed& sealed = four_sessions();
    // The four-session seal lines.
    const std::vector<Line> blocks = seal_lines(sealed.seal);
    // Eight lines, two per report.
    ASSERT_EQ(blocks.size(), 8u);
    // The same span as report_bytes in the test above: from report N's first block to the end of
    // its second.
    const auto bytes_of_report = [&](int report) {  // 1-based, both blocks
        return sealed.record.substr(blocks[2 * (report - 1)].offset,
                                    blocks[2 * report - 1].offset + blocks[2 * report - 1].length -
                                        blocks[2 * (report - 1)].offset);
    };
    // Toggles the character five past the start of the field's first occurrence. A '0' becomes
    // '1', and anything else becomes '0'.
    const auto flip = [](std::string& text, const std::string& field) {
        const std::size_t at = text.find(field) + 5;
        text[at] = text[at] == '0' ? '1' : '0';
    };
    using enum aud::ReportSeal;
    // One edit and the state expected for each report.
    struct Case {
        // Shown by SCOPED_TRACE when a case fails.
        const char* what;
        // Edits the record, or resets the optional seal to stand for a missing seal file.
        std::function<void(std::string& record, std::optional<std::string>& seal)> edit;
        // Its length gives how many reports to query. The duplicated case has five.
        std::vector<aud::ReportSeal> seals;  // of reports 1, 2, ... of the edited record
    };
    const Case cases[] = {
        {"untouched", [](std::string&, std::optional<std::string>&) {}, {as_sealed, as_sealed, as_sealed, as_sealed}},
        {"a name in report 2",
         [&](std::string& r, std::optional<std::string>&) { r.replace(r.find("Birch"), 5, "Bitch"); },
         {as_sealed, changed, as_sealed, as_sealed}},
        {"a copy of report 2 before report 3",
         [&](std::string& r, std::optional<std::string>&) { r.insert(blocks[4].offset, bytes_of_report(2)); },
         {as_sealed, as_sealed, not_sealed, as_sealed, as_sealed}},
        {"report 1 moved to the end",
         [&](std::string& r, std::optional<std::string>&) { r = r.substr(bytes_of_report(1).size()) + bytes_of_report(1); },
         {as_sealed, as_sealed, as_sealed, changed}},
        {"bytes that are no report at the end", [](std::string& r, std::optional<std::string>&) { r += "by hand\n"; },
         {as_sealed, as_sealed, as_sealed, as_sealed}},
        {"the seal without its last two lines",
         [](std::string&, std::optional<std::string>& s) { s->resize(s->rfind('\n', s->rfind('\n', s->size() - 2) - 1) + 1); },
         {as_sealed, as_sealed, as_sealed, not_sealed}},
        {"no seal", [](std::string&, std::optional<std::string>& s) { s.reset(); },
         {not_sealed, not_sealed, not_sealed, not_sealed}},
        {"the digest of report 3's first block in the seal",
         [&](std::string&, std::optional<std::string>& s) { flip(*s, blocks[4].digest); },
         {as_sealed, as_sealed, changed, as_sealed}},
        {"report 3's date, and its seal line's digest to match",
         [&](std::string& r, std::optional<std::string>& s) {
             // The date is searched for from report 3's first block onward.
             r.replace(r.find("03/01/2026", blocks[4].offset), 10, "13/01/2026");
             // The digest is recomputed from the edited block, so the digest field matches the
             // bytes.
             const std::string digest = aud::hex(aud::sha256(r.substr(blocks[4].offset, blocks[4].length)));
             // The new digest replaces the old one. The chain value, left unchanged, no longer
             // follows, so report 3 is still changed.
             s->replace(s->find(blocks[4].digest), digest.size(), digest);
         },
         {as_sealed, as_sealed, changed, as_sealed}},
    };
    // Each case starts from fresh copies.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string record = sealed.record;
        std::optional<std::string> seal = sealed.seal;
        c.edit(record, seal);
        TempDir dir;
        write_file(dir / "etohdsmv.txt", record);
        // verify_record is given the record as a descriptor opened read-only.
        const int fd = open((dir / "etohdsmv.txt").c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        // The record's size and the seal text, or no seal when the optional is empty, go in
        // alongside the descriptor.
        const aud::Verification verification = aud::verify_record(fd, {record.size(), seal});
        close(fd);
        // An edited record still gives an ok status. Its findings live in the verification, not in
        // the status.
        ASSERT_TRUE(verification.status.ok());
        std::vector<aud::ReportSeal> seals;
        // Reports are numbered from 1.
        for (std::uint64_t report = 1; report <= c.seals.size(); ++report) {
            seals.push_back(aud::report_seal(verification, report));
        }
        // The states must match in order.
        EXPECT_EQ(seals, c.seals);
    }
}

// Argument errors and unreadable files end with status 2.
TEST(Verify, FilesThatCannotBeReadAndWrongArgumentsEndWithStatus2)
{
    TempDir dir;
    // The folder holds no record yet.
    EXPECT_EQ(verify_in(dir).status, 2);  // no record
    ASSERT_EQ(screen(dir, sessions[0]).status, 0);
    // Arguments that are not accepted end with status 2.
    EXPECT_EQ(verify_in(dir, " -").status, 2);
    EXPECT_EQ(verify_in(dir, " --format=csv").status, 2);
    EXPECT_EQ(verify_in(dir, " -o out.csv").status, 2);
    // An empty value after "=".
    EXPECT_EQ(verify_in(dir, "=").status, 2);
    std::filesystem::remove(dir / "etohdsmv.txt.seal");
    // A directory where the seal file belongs.
    std::filesystem::create_directory(dir / "etohdsmv.txt.seal");
    const ProgramRun r = verify_in(dir);
    EXPECT_EQ(r.status, 2);
    // The error is the system's message for the seal path.
    EXPECT_EQ(r.err, "aud-screen-export: etohdsmv.txt.seal: Is a directory\n");
}

}  // namespace

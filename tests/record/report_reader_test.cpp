// Pairing blocks into reports, read in-process from a string in small chunks.
#include "record/report_reader.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "fixtures.h"
#include "record/block_checksum.h"
#include "record/report_text.h"
#include "kit/files.h"

namespace aud {
namespace {

// Whole blocks of the golden sessions, written by hand.
struct Blocks {
    std::string typical_1, typical_2, all_no_1, all_no_2;
};

Blocks golden_blocks()
{
    const std::string typical = test::golden("typical.record");
    const std::string all_no = test::golden("all_no.record");
    const std::size_t t = typical.find("\n\nADDITIONAL");
    const std::size_t a = all_no.find("\n\nADDITIONAL");
    return {typical.substr(0, t), typical.substr(t), all_no.substr(0, a), all_no.substr(a)};
}

// The same reports as written before the credit carried the checksum, and
// before it named the client.
Blocks blocks_of(const std::string& golden)
{
    const std::string record = test::golden(golden);
    const std::size_t t = record.find("\n\nADDITIONAL");
    const std::size_t a1 = record.find("FIRST NAME:", t);
    const std::size_t a = record.find("\n\nADDITIONAL", a1);
    return {record.substr(0, t), record.substr(t, a1 - t), record.substr(a1, a - a1), record.substr(a)};
}

Blocks naming_blocks() { return blocks_of("naming_credit.record"); }
Blocks plain_credit_blocks() { return blocks_of("plain_credit.record"); }

// The golden blocks of one client, the names replaced by hand.
std::string renamed(std::string block, const std::string& from, const std::string& to)
{
    for (std::size_t at = block.find(from); at != std::string::npos; at = block.find(from, at + to.size())) {
        block.replace(at, from.size(), to);
    }
    return block;
}

// Each event as one line: "report NUMBER at OFFSET+SIZE[ and OFFSET+SIZE]:
// STATUS SPECIFIERS NAME" or the problem's text. Each report carries its
// blocks' bytes as the record holds them.
// The day the reader's clock says: after every screening date the fixtures hold.
const CalendarDate clock_today = std::chrono::year(2027) / 6 / 15;

// Each event the reader gives as one line: a report's as `report_line`
// renders it, a skip's or a problem's as the programs say it.
template <typename ReportLine>
std::vector<std::string> lines_of(ReportReader& reader, ReportLine&& report_line)
{
    std::vector<std::string> lines;
    while (const ReportEvent* const event = reader.next()) {
        if (const auto* report = std::get_if<Report>(event)) {
            lines.push_back(report_line(*report));
        } else if (const auto* skipped = std::get_if<SkippedBytes>(event)) {
            lines.push_back(skipped_line(*skipped));
        } else {
            lines.push_back(problem_line(std::get<ReportProblem>(*event)));
        }
    }
    EXPECT_TRUE(reader.status().ok());
    return lines;
}

std::vector<std::string> events_of(const std::string& record)
{
    ReportReader reader(test::chunks_of(record, 97), true, clock_today);
    return lines_of(reader, [&](const Report& report) {
        const char* status = report.status == ReportStatus::complete           ? "complete"
                             : report.status == ReportStatus::no_specifier_block ? "no specifier block"
                                                                                 : "specifiers uncertain";
        EXPECT_EQ(report.bytes, record.substr(report.offset, report.size) +
                                     record.substr(report.second_offset, report.second_size))
            << report.number;
        const auto& s = report.assessment.specifier_answers;
        const std::string second = report.second_size == 0 ? ""
                                   : " and " + std::to_string(report.second_offset) + "+" +
                                         std::to_string(report.second_size);
        return "report " + std::to_string(report.number) + " at " + std::to_string(report.offset) + "+" +
               std::to_string(report.size) + second + ": " + status + " " + std::string(s.begin(), s.end()) +
               " " + report.assessment.client.first_name;
    });
}

std::string at(std::size_t offset, std::size_t size)
{
    return std::to_string(offset) + "+" + std::to_string(size);
}

std::string bytes(std::size_t offset, std::size_t size)
{
    return "bytes " + std::to_string(offset) + "-" + std::to_string(offset + size - 1);
}

struct PairingCase {
    const char* name;
    std::string record;
    std::vector<std::string> events;
};

TEST(ReportReader, ASecondBlockNamingItsClientIsPairedWithThatClientsFirstBlock)
{
    const Blocks b = golden_blocks();
    const std::size_t t1 = b.typical_1.size(), t2 = b.typical_2.size(), a1 = b.all_no_1.size(),
                      a2 = b.all_no_2.size();
    const PairingCase cases[] = {
        {"two whole reports", b.typical_1 + b.typical_2 + b.all_no_1 + b.all_no_2,
         {"report 1 at " + at(0, t1) + " and " + at(t1, t2) + ": complete nny Jane",
          "report 2 at " + at(t1 + t2, a1) + " and " + at(t1 + t2 + a1, a2) + ": complete yyy John"}},
        {"two runs overlapping, the later one ending first", b.typical_1 + b.all_no_1 + b.all_no_2 + b.typical_2,
         {"report 1 at " + at(0, t1) + " and " + at(t1 + a1 + a2, t2) + ": complete nny Jane",
          "report 2 at " + at(t1, a1) + " and " + at(t1 + a1, a2) + ": complete yyy John"}},
        {"two runs overlapping, the earlier one ending first", b.typical_1 + b.all_no_1 + b.typical_2 + b.all_no_2,
         {"report 1 at " + at(0, t1) + " and " + at(t1 + a1, t2) + ": complete nny Jane",
          "report 2 at " + at(t1, a1) + " and " + at(t1 + a1 + t2, a2) + ": complete yyy John"}},
        {"a second block missing", b.typical_1 + b.all_no_1 + b.all_no_2,
         {"report 1 at " + at(0, t1) + ": no specifier block --- Jane", "report 1: no specifier block",
          "report 2 at " + at(t1, a1) + " and " + at(t1 + a1, a2) + ": complete yyy John"}},
        {"first, second, second", b.typical_1 + b.typical_2 + b.typical_2,
         {"report 1 at " + at(0, t1) + " and " + at(t1, t2) + ": complete nny Jane",
          bytes(t1 + t2, t2) + " are a second block without its first; skipped"}},
        {"a second block of a client with no first block", b.typical_1 + b.all_no_2,
         {"report 1 at " + at(0, t1) + ": no specifier block --- Jane", "report 1: no specifier block",
          bytes(t1, a2) + " are a second block without its first; skipped"}},
        {"junk between reports", "junk" + b.typical_1 + "junk" + b.typical_2,
         {"bytes 0-3 are not a report; skipped",
          "report 1 at " + at(4, t1) + " and " + at(8 + t1, t2) + ": complete nny Jane",
          bytes(4 + t1, 4) + " are not a report; skipped"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(events_of(c.record), c.events);
    }
}

// The words may hold what the credit puts around them: the credit counts
// when rendering it from the words read gives its bytes. (The blocks come
// from the writer; what they must pair as is written here.)
TEST(ReportReader, ACreditWhoseWordsHoldCommasAndParenthesesNamesItsClient)
{
    Assessment a = test::typical_assessment();
    a.client = {"13)12", "J,ane)", "Doe,", "01/02/1980,"};
    const std::string first = first_block_text(a), second = second_block_text(a);
    const std::size_t f = first.size(), s = second.size();
    const std::string not_real = "screening date '13)12' is not a real DD/MM/YYYY date";
    const std::string birth_not_real = "date of birth '01/02/1980,' is not a real DD/MM/YYYY date";
    EXPECT_EQ(events_of(first + second + first + second),
              (std::vector<std::string>{"report 1 at " + at(0, f) + " and " + at(f, s) + ": complete nny J,ane)",
                                        "report 1: " + not_real, "report 1: " + birth_not_real,
                                        "report 2 at " + at(f + s, f) + " and " + at(2 * f + s, s) +
                                            ": complete nny J,ane)",
                                        "report 2: " + not_real, "report 2: " + birth_not_real}));
}

// Issue by issue, what makes a pairing uncertain or impossible, for a
// credit with its first block's checksum and for one that names the client
// only.
TEST(ReportReader, ASecondBlockPairsOnlyWithAFirstBlockOfItsOwnClientAndScoreForm)
{
    const Blocks b = golden_blocks();
    const Blocks n = naming_blocks();
    const std::size_t t1 = b.typical_1.size();
    for (const Blocks* blocks : {&b, &n}) {
        SCOPED_TRACE(blocks == &b ? "with the checksum" : "naming the client only");
        const std::string first = blocks->typical_1;
        const std::string jane = "for Jane Doe, born 01/02/1980, screened 13/12/2026";
        const std::string john = "for John Roe, born 31/12/1969, screened 01/01/2027";
        // The same names and day, born another day; the checksum left as it was.
        const std::string other_birth = renamed(blocks->typical_2, "born 01/02/1980", "born 01/02/1981");
        // The client and checksum of the typical report in a block for a score of 0.
        std::string other_form = renamed(blocks->all_no_2, john, jane);
        if (blocks == &b) {
            other_form = renamed(other_form, "54b9a854279919bb", "c5136f8e4c55aaab");
        }
        for (const std::string& second : {other_birth, other_form}) {
            EXPECT_EQ(events_of(first + second),
                      (std::vector<std::string>{"report 1 at " + at(0, t1) + ": no specifier block --- Jane",
                                                "report 1: no specifier block",
                                                bytes(t1, second.size()) +
                                                    " are a second block without its first; skipped"}));
        }
    }
    // The checksum names the first block: a first block edited by hand is not it.
    std::string edited = b.typical_1;
    edited.replace(edited.find("Answer:  y"), 10, "Answer:  n");
    EXPECT_EQ(events_of(edited + b.typical_2),
              (std::vector<std::string>{"report 1 at " + at(0, t1) + ": no specifier block --- Jane",
                                        "report 1: score 3 but 2 criteria answered y", "report 1: no specifier block",
                                        bytes(t1, b.typical_2.size()) +
                                            " are a second block without its first; skipped"}));
}

// A first block is paired once: a1 t1 a1 t2 t2 a2 a2 (letters: clients; 1
// and 2: blocks).
TEST(ReportReader, AFirstBlockIsPairedOnce)
{
    const Blocks b = golden_blocks();
    const Blocks n = naming_blocks();
    for (const Blocks* blocks : {&b, &n}) {
        SCOPED_TRACE(blocks == &b ? "with the checksum" : "naming the client only");
        const Blocks& x = *blocks;
        const std::size_t a1 = x.all_no_1.size(), t1 = x.typical_1.size(), t2 = x.typical_2.size(),
                          a2 = x.all_no_2.size();
        const std::string record = x.all_no_1 + x.typical_1 + x.all_no_1 + x.typical_2 + x.typical_2 + x.all_no_2 +
                                   x.all_no_2;
        const std::size_t second_t2 = 2 * a1 + t1 + t2;
        EXPECT_EQ(events_of(record),
                  (std::vector<std::string>{
                      "report 1 at " + at(0, a1) + " and " + at(second_t2 + t2, a2) + ": complete yyy John",
                      "report 2 at " + at(a1, t1) + " and " + at(2 * a1 + t1, t2) + ": complete nny Jane",
                      "report 3 at " + at(a1 + t1, a1) + " and " + at(second_t2 + t2 + a2, a2) + ": complete yyy John",
                      bytes(second_t2, t2) + " are a second block without its first; skipped"}));
    }
}

// Records written before the second block named its client are paired by
// order, as they always were; a record may hold both kinds.
TEST(ReportReader, ASecondBlockWithTheEarlierCreditIsPairedByOrder)
{
    const Blocks b = golden_blocks();
    const Blocks e = plain_credit_blocks();
    const std::size_t t1 = e.typical_1.size(), t2 = e.typical_2.size(), a1 = e.all_no_1.size(),
                      a2 = e.all_no_2.size(), n2 = b.typical_2.size();
    const PairingCase cases[] = {
        {"two whole reports", e.typical_1 + e.typical_2 + e.all_no_1 + e.all_no_2,
         {"report 1 at " + at(0, t1) + " and " + at(t1, t2) + ": complete nny Jane",
          "report 2 at " + at(t1 + t2, a1) + " and " + at(t1 + t2 + a1, a2) + ": complete yyy John"}},
        {"a second block missing", e.typical_1 + e.all_no_1 + e.all_no_2,
         {"report 1 at " + at(0, t1) + ": no specifier block --- Jane", "report 1: no specifier block",
          "report 2 at " + at(t1, a1) + " and " + at(t1 + a1, a2) + ": specifiers uncertain --- John",
          "report 2: specifiers uncertain"}},
        {"first, second, second", e.typical_1 + e.typical_2 + e.typical_2,
         {"report 1 at " + at(0, t1) + " and " + at(t1, t2) + ": specifiers uncertain --- Jane",
          "report 1: specifiers uncertain", bytes(t1 + t2, t2) + " are a second block without its first; skipped"}},
        {"two sessions interleaved", e.typical_1 + e.typical_1 + e.typical_2 + e.typical_2,
         {"report 1 at " + at(0, t1) + ": no specifier block --- Jane", "report 1: no specifier block",
          "report 2 at " + at(t1, t1) + " and " + at(2 * t1, t2) + ": specifiers uncertain --- Jane",
          "report 2: specifiers uncertain", bytes(2 * t1 + t2, t2) + " are a second block without its first; skipped"}},
        {"a second block that does not fit its score", e.typical_1 + e.all_no_2,
         {"report 1 at " + at(0, t1) + ": no specifier block --- Jane", "report 1: no specifier block",
          bytes(t1, a2) + " are a second block without its first; skipped"}},
        {"earlier reports, then new ones", e.typical_1 + e.typical_2 + b.typical_1 + b.typical_2,
         {"report 1 at " + at(0, t1) + " and " + at(t1, t2) + ": complete nny Jane",
          "report 2 at " + at(t1 + t2, t1) + " and " + at(2 * t1 + t2, n2) + ": complete nny Jane"}},
        {"an earlier run and a new one overlapping", b.typical_1 + e.all_no_1 + e.all_no_2 + b.typical_2,
         {"report 1 at " + at(0, t1) + " and " + at(t1 + a1 + a2, n2) + ": complete nny Jane",
          "report 2 at " + at(t1, a1) + " and " + at(t1 + a1, a2) + ": specifiers uncertain --- John",
          "report 2: specifiers uncertain"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(events_of(c.record), c.events);
    }
}

// Ann's first block, Cat's, Cat's second, Bob's first, Ann's second (Bob's
// run never wrote its second): records written before the checksum, by hand
// from the golden blocks.
TEST(ReportReader, AnnCatAndBobInRecordsWrittenBefore)
{
    const auto ann_cat_bob = [](const Blocks& x) {
        const std::string jane = "Jane", doe = "Doe";
        const std::string ann_1 = x.typical_1, ann_2 = x.typical_2;
        const std::string cat_1 = renamed(x.all_no_1, "John", "Cat"), cat_2 = renamed(x.all_no_2, "John", "Cat");
        const std::string bob_1 = renamed(x.typical_1, jane, "Bob");
        return std::vector<std::string>{ann_1, cat_1, cat_2, bob_1, ann_2};
    };
    struct Case {
        const char* name;
        Blocks blocks;
        std::vector<std::string> statuses;  // of Ann, Cat and Bob
    };
    const Case cases[] = {
        // A second block that names nobody may be any waiting run's.
        {"naming nobody", plain_credit_blocks(),
         {"no specifier block --- Jane", "specifiers uncertain --- Cat", "specifiers uncertain --- Bob"}},
        {"naming the client", naming_blocks(),
         {"complete nny Jane", "complete yyy Cat", "no specifier block --- Bob"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> blocks = ann_cat_bob(c.blocks);
        std::string record;
        for (const std::string& block : blocks) {
            record += block;
        }
        std::vector<std::string> statuses;
        for (const std::string& event : events_of(record)) {
            if (event.starts_with("report ") && event.find(" at ") != std::string::npos) {
                statuses.push_back(event.substr(event.find(": ") + 2));
            }
        }
        EXPECT_EQ(statuses, c.statuses);
    }
}

// Two runs of one client on one day, their blocks in every order in which
// each run's first block comes before its second: a complete report carries
// its own run's specifiers. (The blocks come from the writer.)
TEST(ReportReader, RunsOfOneClientOnOneDayPairWithTheirOwnBlocks)
{
    Assessment a = test::typical_assessment();  // nny
    Assessment b = a;
    b.answers[0] = 'n';
    b.answers[2] = 'y';  // still a score of 3
    b.specifier_answers = {'y', 'y', 'n'};
    const std::string blocks[2][2] = {{first_block_text(a), second_block_text(a)},
                                      {first_block_text(b), second_block_text(b)}};
    const std::string naming[2] = {second_block_text(a, CreditForm::naming), second_block_text(b, CreditForm::naming)};
    // The orders of a1 a2 b1 b2 with each 1 before its 2; the specifiers of
    // the report of the first block written first, then of the other.
    const struct {
        const char* order;
        const char* with_checksum;
        const char* naming_only;
    } orders[] = {
        {"a1 a2 b1 b2", "complete nny|complete yyn", "complete nny|complete yyn"},
        {"a1 b1 a2 b2", "complete nny|complete yyn", "specifiers uncertain ---|specifiers uncertain ---"},
        {"a1 b1 b2 a2", "complete nny|complete yyn", "specifiers uncertain ---|specifiers uncertain ---"},
        {"b1 a1 a2 b2", "complete yyn|complete nny", "specifiers uncertain ---|specifiers uncertain ---"},
        {"b1 a1 b2 a2", "complete yyn|complete nny", "specifiers uncertain ---|specifiers uncertain ---"},
        {"b1 b2 a1 a2", "complete yyn|complete nny", "complete yyn|complete nny"},
    };
    for (const auto& o : orders) {
        SCOPED_TRACE(o.order);
        for (const bool with_checksum : {true, false}) {
            std::string record;
            for (const std::string& step : {std::string(o.order, 2), std::string(o.order + 3, 2),
                                           std::string(o.order + 6, 2), std::string(o.order + 9, 2)}) {
                const int run = step[0] == 'a' ? 0 : 1;
                record += step[1] == '1' ? blocks[run][0] : with_checksum ? blocks[run][1] : naming[run];
            }
            std::string statuses;
            for (const std::string& event : events_of(record)) {
                if (event.starts_with("report ") && event.find(" at ") != std::string::npos) {
                    statuses += (statuses.empty() ? "" : "|") +
                                event.substr(event.find(": ") + 2, event.rfind(' ') - event.find(": ") - 2);
                }
            }
            EXPECT_EQ(statuses, with_checksum ? o.with_checksum : o.naming_only) << (with_checksum ? "checksum" : "naming");
        }
    }
}

// A whole second block followed by bytes that are no block is read whole,
// in each form of its credit, whatever those bytes hold: the bytes skipped
// begin right after it.
TEST(ReportReader, ABlocksExtentNeverDependsOnTheBytesAfterIt)
{
    const Blocks forms[] = {golden_blocks(), naming_blocks(), plain_credit_blocks()};
    for (const Blocks& x : forms) {
        for (const std::string junk : {")", "x)", "2026)x)y", ")\n", "x\t)"}) {
            SCOPED_TRACE(x.typical_2.substr(x.typical_2.rfind('(')) + junk);
            const std::size_t t1 = x.typical_1.size(), t2 = x.typical_2.size();
            EXPECT_EQ(events_of(x.typical_1 + x.typical_2 + junk),
                      (std::vector<std::string>{"report 1 at " + at(0, t1) + " and " + at(t1, t2) + ": complete nny Jane",
                                                bytes(t1 + t2, junk.size()) + " are not a report; skipped"}));
        }
    }
}

// Line ends alone, between blocks or at the end, are no damage; any other
// byte with them is.
TEST(ReportReader, LineEndsAloneAreNoDamage)
{
    const Blocks b = golden_blocks();
    const std::string typical = b.typical_1 + b.typical_2, all_no = b.all_no_1 + b.all_no_2;
    const std::size_t t = typical.size(), t1 = b.typical_1.size(), t2 = b.typical_2.size(), a1 = b.all_no_1.size(),
                      a2 = b.all_no_2.size();
    const std::string jane = "report 1 at " + at(0, t1) + " and " + at(t1, t2) + ": complete nny Jane";
    const PairingCase cases[] = {
        {"one at the end", typical + "\n", {jane}},
        {"CR LF and LF at the end", typical + "\r\n\n\r\n", {jane}},
        {"between reports", typical + "\n\n" + all_no,
         {jane, "report 2 at " + at(t + 2, a1) + " and " + at(t + 2 + a1, a2) + ": complete yyy John"}},
        {"between the blocks of a report", b.typical_1 + "\r\n" + b.typical_2,
         {"report 1 at " + at(0, t1) + " and " + at(t1 + 2, t2) + ": complete nny Jane"}},
        {"before the first block", "\n" + typical,
         {"report 1 at " + at(1, t1) + " and " + at(1 + t1, t2) + ": complete nny Jane"}},
        {"a CR alone", typical + "\r", {jane, bytes(t, 1) + " are not a report; skipped"}},
        {"LF CR", typical + "\n\r", {jane, bytes(t, 2) + " are not a report; skipped"}},
        {"a space among them", typical + "\n \n", {jane, bytes(t, 3) + " are not a report; skipped"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(events_of(c.record), c.events);
    }
}

// A first block waits for its second block while at most so many reports,
// and so many bytes of the record, come between them; then it has none, and
// the second block that comes after all is said to be without its first.
struct Waited {
    std::size_t complete = 0;
    std::vector<std::string> lines;
};

Waited waited(const std::string& record)
{
    ReportReader reader(test::chunks_of(record, 1 << 16), false, clock_today);
    Waited w;
    while (auto event = reader.next()) {
        if (const auto* report = std::get_if<Report>(&*event)) {
            w.complete += report->status == ReportStatus::complete;
        } else {
            w.lines.push_back(std::holds_alternative<SkippedBytes>(*event) ? skipped_line(std::get<SkippedBytes>(*event))
                                                                          : problem_line(std::get<ReportProblem>(*event)));
        }
    }
    return w;
}

TEST(ReportReader, AFirstBlockWaitsForItsSecondBlockOnlySoLong)
{
    const Blocks b = golden_blocks();
    // Reports between: 10,000 at most.
    std::string record = b.typical_1;
    for (std::size_t i = 0; i < 10000; ++i) {
        record += b.all_no_1 + b.all_no_2;
    }
    Waited w = waited(record + b.typical_2);
    EXPECT_EQ(w.complete, 10001u);
    EXPECT_EQ(w.lines, std::vector<std::string>{});
    record += b.all_no_1 + b.all_no_2;
    w = waited(record + b.typical_2);
    EXPECT_EQ(w.complete, 10001u);
    EXPECT_EQ(w.lines, (std::vector<std::string>{"report 1: no specifier block",
                                                 bytes(record.size(), b.typical_2.size()) +
                                                     " are a second block without its first; skipped"}));

    // Bytes between: 64 MiB at most.
    const std::size_t t1 = b.typical_1.size();
    const std::string most(std::size_t{64} << 20, 'x');
    w = waited(b.typical_1 + most + b.typical_2);
    EXPECT_EQ(w.complete, 1u);
    EXPECT_EQ(w.lines, std::vector<std::string>{bytes(t1, most.size()) + " are not a report; skipped"});
    w = waited(b.typical_1 + most + "x" + b.typical_2);
    EXPECT_EQ(w.complete, 0u);
    EXPECT_EQ(w.lines, (std::vector<std::string>{"report 1: no specifier block",
                                                 bytes(t1, most.size() + 1) + " are not a report; skipped",
                                                 bytes(t1 + most.size() + 1, b.typical_2.size()) +
                                                     " are a second block without its first; skipped"}));
}

TEST(ReportReader, EachProblemOfAReportIsSaidAfterItInAFixedOrder)
{
    // A credit without a checksum: the first block may be edited by hand.
    std::string record = test::golden("naming_credit.record");
    record.resize(record.find("FIRST NAME:", 1));
    record.replace(record.find("urge to use alcohol. \t Answer:  y"), 33, "urge to use alcohol. \t Answer:  Y");
    record.replace(record.rfind("Answer: \tn"), 10, "Answer: \t-");  // a specifier never read
    const std::vector<std::string> events = events_of(record);
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[1], "report 1: 1 answer is neither y nor n");
    EXPECT_EQ(events[2], "report 1: 1 answer was not given");
    EXPECT_EQ(events[3], "report 1: score 3 but 2 criteria answered y");

    ReportReader reader(test::chunks_of(record, 1 << 16), false, clock_today);
    const Report report = std::get<Report>(*reader.next());
    EXPECT_EQ(report.problems.answers_neither_y_nor_n, 1);
    EXPECT_EQ(report.problems.answers_not_given, 1);
    EXPECT_TRUE(report.problems.score_differs_from_answers);
    EXPECT_EQ(problem_names(report.problems),
              "answers neither y nor n;answers not given;score differs from answers");
    EXPECT_FALSE(sound(report));
}

TEST(ReportReader, OneOddAnswerIsSaidInTheSingularAndSpecifiersCountOnlyWhenPaired)
{
    std::string first = test::golden("typical.record");
    first = first.substr(0, first.find("\n\nADDITIONAL"));
    first.replace(first.find("from its effects. \t Answer:  n"), 30, "from its effects. \t Answer:  e");
    const std::vector<std::string> events = events_of(first);
    EXPECT_EQ(events, (std::vector<std::string>{"report 1 at 0+" + std::to_string(first.size()) +
                                                    ": no specifier block --- Jane",
                                                "report 1: 1 answer is neither y nor n",
                                                "report 1: no specifier block"}));
    EXPECT_EQ(problem_names(ReportProblems{}), "");
}

// An answer never given (input ended or was cut off) is its own problem, and
// never sound, apart from an answer typed that is neither y nor n.
TEST(ReportReader, AnswersNeverGivenAreTheirOwnProblem)
{
    const std::string record = test::golden("ends_after_criterion_3.record");
    const std::vector<std::string> events = events_of(record);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1], "report 1: 11 answers were not given");
    ReportReader reader(test::chunks_of(record, 1 << 16), false, clock_today);
    const Report report = std::get<Report>(*reader.next());
    EXPECT_EQ(report.status, ReportStatus::complete);
    EXPECT_EQ(report.problems.answers_neither_y_nor_n, 0);
    EXPECT_EQ(report.problems.answers_not_given, 11);
    EXPECT_EQ(problem_names(report.problems), "answers not given");
    EXPECT_FALSE(sound(report));
}

TEST(ReportReader, AReadErrorEndsTheReportsAndIsKept)
{
    ReportReader reader([](char*, std::size_t, Status& status) -> std::size_t {
        status = Status::error("Input/output error");
        return 0;
    });
    EXPECT_EQ(reader.next(), nullptr);
    EXPECT_EQ(reader.status().message(), "Input/output error");
}

// Everything a reader hands on, one line each, every field of a report.
std::vector<std::string> everything_read(const std::string& record, std::size_t chunk, bool keep_bytes,
                                         FirstChecksums checksums)
{
    ReportReader reader(test::chunks_of(record, chunk), keep_bytes, clock_today, checksums);
    return lines_of(reader, [](const Report& r) {
        const Assessment& a = r.assessment;
        return std::to_string(r.number) + " " + std::to_string(r.offset) + "+" + std::to_string(r.size) +
               " " + std::to_string(r.second_offset) + "+" + std::to_string(r.second_size) + " " +
               std::string(status_name(r.status)) + " " + std::string(a.answers.begin(), a.answers.end()) +
               " " + std::string(a.specifier_answers.begin(), a.specifier_answers.end()) + " " +
               std::to_string(a.score) + " " + a.client.today + " " + a.client.first_name.substr(0, 40) +
               " " + a.client.last_name + " " + a.client.date_of_birth + " " +
               problem_names(r.problems) + " " + std::to_string(r.bytes.size()) + " " +
               std::to_string(std::hash<std::string>{}(r.bytes));
    });
}

// Runs of several clients interleaved, their second blocks with each form
// of credit, and damage: checksums of no first block or of another client's,
// torn blocks, CR LF line ends, junk, a name longer than the reader's
// buffer. A first block hashed only when asked gives every report, status
// and problem that hashing each as it is read gives.
TEST(ReportReader, HashingFirstBlocksWhenAskedReadsAsHashingEachAsRead)
{
    std::mt19937 random(41);
    const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    const std::string long_name(300000, 'L');
    Assessment zero = test::typical_assessment();
    zero.answers.fill('n');
    zero.score = 0;
    std::size_t complete = 0, uncertain = 0, alone = 0;
    for (int round = 0; round < 300; ++round) {
        // The clients: Jane twice with the same score (same words, other
        // answers), Jane with a score of 0, Ann, and now and then one with a
        // long name.
        std::vector<Assessment> runs;
        for (std::size_t i = 0, count = 2 + pick(5); i < count; ++i) {
            Assessment a = pick(3) == 0 ? zero : test::typical_assessment();
            if (a.score > 0 && pick(2) == 0) {
                std::swap(a.answers[0], a.answers[2]);
            }
            if (pick(4) == 0) {
                a.client.first_name = "Ann";
            }
            if (round % 50 == 0 && i == 0) {
                a.client.first_name = long_name;
            }
            a.specifier_answers = {"yn"[pick(2)], "yn"[pick(2)], "yn"[pick(2)]};
            runs.push_back(a);
        }
        std::vector<std::string> firsts, checksums;
        for (const Assessment& a : runs) {
            firsts.push_back(first_block_text(a));
            checksums.push_back(checksum_text(block_checksum(firsts.back())));
        }
        // Each run's blocks in order, the runs interleaved at random.
        std::vector<std::size_t> written(runs.size(), 0);
        std::string record;
        for (std::size_t left = 2 * runs.size(); left > 0;) {
            const std::size_t run = pick(runs.size());
            if (written[run] == 2) {
                continue;
            }
            std::string block;
            if (written[run]++ == 0) {
                block = firsts[run];
            } else {
                const std::size_t form = pick(6);
                const std::string& shown = form == 3 ? checksums[pick(runs.size())]  // maybe another's
                                           : form == 4 ? std::string("0123456789abcdef")  // nobody's
                                                       : checksums[run];
                block = second_block_text(runs[run], form == 1 ? CreditForm::naming
                                                     : form == 2 ? CreditForm::plain
                                                                 : CreditForm::checksum,
                                          shown);
            }
            switch (pick(12)) {
            case 0: block = block.substr(0, pick(block.size())); break;  // torn
            case 1: block = renamed(block, "\n", "\r\n"); break;
            case 2: block += "junk"; break;
            case 3: block += "\n"; break;
            default: break;
            }
            record += block;
            --left;
        }
        const std::size_t chunk = 1 + pick(pick(2) == 0 ? 64 : 70000);
        const bool keep_bytes = pick(2) == 0;
        SCOPED_TRACE("round " + std::to_string(round) + ", chunks of " + std::to_string(chunk));
        const std::vector<std::string> as_read = everything_read(record, chunk, keep_bytes, FirstChecksums::as_read);
        ASSERT_EQ(everything_read(record, chunk, keep_bytes, FirstChecksums::when_asked), as_read);
        for (const std::string& line : as_read) {
            complete += line.find(" complete ") != std::string::npos ? 1 : 0;
            uncertain += line.find(" specifiers uncertain ") != std::string::npos ? 1 : 0;
            alone += line.find("second block without its first") != std::string::npos ? 1 : 0;
        }
    }
    // The records reached each way a second block goes.
    EXPECT_GT(complete, 0u);
    EXPECT_GT(uncertain, 0u);
    EXPECT_GT(alone, 0u);
}

}  // namespace
}  // namespace aud

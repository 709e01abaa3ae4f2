// Pairing blocks into reports, read in-process from a string in small pieces.
#include "record/report_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_kit.h"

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

// The same reports as written before the second block named its client.
Blocks earlier_blocks()
{
    const std::string record = test::golden("earlier_credit.record");
    const std::size_t t = record.find("\n\nADDITIONAL");
    const std::size_t a1 = record.find("FIRST NAME:", t);
    const std::size_t a = record.find("\n\nADDITIONAL", a1);
    return {record.substr(0, t), record.substr(t, a1 - t), record.substr(a1, a - a1), record.substr(a)};
}

// Each event as one line: "report NUMBER at OFFSET+SIZE[ and OFFSET+SIZE]:
// STATUS SPECIFIERS NAME" or the problem's text. Each report carries its
// blocks' bytes as the record holds them.
// The day the reader's clock says: after every screening date the fixtures hold.
const CalendarDate today = std::chrono::year(2027) / 6 / 15;

std::vector<std::string> events_of(const std::string& record)
{
    ReportReader reader(test::pieces_of(record, 97), true, today);
    std::vector<std::string> events;
    while (auto event = reader.next()) {
        if (const auto* report = std::get_if<Report>(&*event)) {
            const char* status = report->status == ReportStatus::complete           ? "complete"
                                 : report->status == ReportStatus::no_specifier_block ? "no specifier block"
                                                                                     : "specifiers uncertain";
            EXPECT_EQ(report->bytes, record.substr(report->offset, report->size) +
                                         record.substr(report->second_offset, report->second_size))
                << report->number;
            const auto& s = report->assessment.specifier_answers;
            const std::string second = report->second_size == 0 ? ""
                                       : " and " + std::to_string(report->second_offset) + "+" +
                                             std::to_string(report->second_size);
            events.push_back("report " + std::to_string(report->number) + " at " + std::to_string(report->offset) +
                             "+" + std::to_string(report->size) + second + ": " + status + " " +
                             std::string(s.begin(), s.end()) + " " + report->assessment.client.first_name);
        } else {
            events.push_back(std::get<RecordProblem>(*event).text);
        }
    }
    EXPECT_TRUE(reader.status().ok());
    return events;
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
// when rendering it from the words read gives its bytes.
TEST(ReportReader, ACreditWhoseWordsHoldCommasAndParenthesesNamesItsClient)
{
    std::string first = test::golden("typical.record");
    std::string second = first.substr(first.find("\n\nADDITIONAL"));
    first.resize(first.size() - second.size());
    const auto rename = [](std::string& text, const std::string& from, const std::string& to) {
        text.replace(text.find(from), from.size(), to);
    };
    rename(first, "FIRST NAME:  Jane", "FIRST NAME:  J,ane)");
    rename(first, "LAST NAME:  Doe", "LAST NAME:  Doe,");
    rename(first, "TODAYS DATE:  13/12/2026", "TODAYS DATE:  13)12");
    rename(second, "for Jane Doe, born 01/02/1980, screened 13/12/2026)",
           "for J,ane) Doe,, born 01/02/1980, screened 13)12)");
    const std::size_t f = first.size(), s = second.size();
    const std::string not_real = "screening date '13)12' is not a real DD/MM/YYYY date";
    EXPECT_EQ(events_of(first + second + first + second),
              (std::vector<std::string>{"report 1 at " + at(0, f) + " and " + at(f, s) + ": complete nny J,ane)",
                                        "report 1: " + not_real,
                                        "report 2 at " + at(f + s, f) + " and " + at(2 * f + s, s) +
                                            ": complete nny J,ane)",
                                        "report 2: " + not_real}));
    // The same words, one changed in the credit: a client without a first block.
    std::string other = second;
    rename(other, "screened 13)12)", "screened 13)13)");
    EXPECT_EQ(events_of(first + other),
              (std::vector<std::string>{"report 1 at " + at(0, f) + ": no specifier block --- J,ane)",
                                        "report 1: " + not_real, "report 1: no specifier block",
                                        bytes(f, s) + " are a second block without its first; skipped"}));
}

// Records written before the second block named its client are paired by
// order, as they always were; a record may hold both kinds.
TEST(ReportReader, ASecondBlockWithTheEarlierCreditIsPairedByOrder)
{
    const Blocks b = golden_blocks();
    const Blocks e = earlier_blocks();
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

// A first block waits for its second block only so long; then it has none,
// and the second block that comes after all is said to be without its first.
TEST(ReportReader, AFirstBlockWaitsForItsSecondBlockOnlySoLong)
{
    const Blocks b = golden_blocks();
    std::string record = b.typical_1;
    for (std::size_t i = 0; i <= ReportReader::waiting_limit_reports; ++i) {
        record += b.all_no_1 + b.all_no_2;
    }
    const std::size_t late = record.size();
    record += b.typical_2;
    ReportReader reader(test::pieces_of(record, 1 << 16), false, today);
    std::vector<std::string> lines;
    std::size_t complete = 0;
    while (auto event = reader.next()) {
        if (const auto* report = std::get_if<Report>(&*event)) {
            complete += report->status == ReportStatus::complete;
        } else {
            lines.push_back(std::get<RecordProblem>(*event).text);
        }
    }
    EXPECT_EQ(complete, ReportReader::waiting_limit_reports + 1);
    EXPECT_EQ(lines, (std::vector<std::string>{"report 1: no specifier block",
                                               bytes(late, b.typical_2.size()) +
                                                   " are a second block without its first; skipped"}));
}

TEST(ReportReader, EachProblemOfAReportIsSaidAfterItInAFixedOrder)
{
    std::string record = test::golden("typical.record");
    record.replace(record.find("urge to use alcohol. \t Answer:  y"), 33, "urge to use alcohol. \t Answer:  Y");
    record.replace(record.rfind("Answer: \tn"), 10, "Answer: \t-");  // a specifier never read
    const std::vector<std::string> events = events_of(record);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[1], "report 1: 2 answers are neither y nor n");
    EXPECT_EQ(events[2], "report 1: score 3 but 2 criteria answered y");

    ReportReader reader(test::pieces_of(record, 1 << 16), false, today);
    const Report report = std::get<Report>(*reader.next());
    EXPECT_EQ(report.problems.answers_neither_y_nor_n, 2);
    EXPECT_TRUE(report.problems.score_differs_from_answers);
    EXPECT_EQ(problem_names(report.problems), "answers neither y nor n;score differs from answers");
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

TEST(ReportReader, AReadErrorEndsTheReportsAndIsKept)
{
    ReportReader reader([](char*, std::size_t, Status& status) -> std::size_t {
        status = Status::error("Input/output error");
        return 0;
    });
    EXPECT_FALSE(reader.next().has_value());
    EXPECT_EQ(reader.status().message(), "Input/output error");
}

}  // namespace
}  // namespace aud

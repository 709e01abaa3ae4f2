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

// Each event as one line: "report NUMBER at OFFSET+SIZE: STATUS SPECIFIERS"
// or the problem's text. Each report carries its bytes as the record holds
// them.
std::vector<std::string> events_of(const std::string& record)
{
    ReportReader reader(test::pieces_of(record, 97));
    std::vector<std::string> events;
    while (auto event = reader.next()) {
        if (const auto* report = std::get_if<Report>(&*event)) {
            const char* status = report->status == ReportStatus::complete           ? "complete"
                                 : report->status == ReportStatus::no_specifier_block ? "no specifier block"
                                                                                     : "specifiers uncertain";
            EXPECT_EQ(report->bytes, record.substr(report->offset, report->size)) << report->number;
            const auto& s = report->assessment.specifier_answers;
            events.push_back("report " + std::to_string(report->number) + " at " + std::to_string(report->offset) +
                             "+" + std::to_string(report->size) + ": " + status + " " + std::string(s.begin(), s.end()) +
                             " " + report->assessment.client.first_name);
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

TEST(ReportReader, PairsEachFirstBlockWithTheSecondThatFollowsWhenThatIsCertain)
{
    const Blocks b = golden_blocks();
    const std::size_t t1 = b.typical_1.size(), t2 = b.typical_2.size(), a1 = b.all_no_1.size(),
                      a2 = b.all_no_2.size();
    const std::string range_t2_after_two_t1 =
        "bytes " + std::to_string(2 * t1 + t2) + "-" + std::to_string(2 * t1 + 2 * t2 - 1);
    const struct {
        const char* name;
        std::string record;
        std::vector<std::string> events;
    } cases[] = {
        {"two whole reports", b.typical_1 + b.typical_2 + b.all_no_1 + b.all_no_2,
         {"report 1 at " + at(0, t1 + t2) + ": complete nny Jane",
          "report 2 at " + at(t1 + t2, a1 + a2) + ": complete yyy John"}},
        {"a second block missing", b.typical_1 + b.all_no_1 + b.all_no_2,
         {"report 1 at " + at(0, t1) + ": no specifier block --- Jane", "report 1: no specifier block",
          "report 2 at " + at(t1, a1 + a2) + ": specifiers uncertain --- John", "report 2: specifiers uncertain"}},
        {"first, second, second", b.typical_1 + b.typical_2 + b.typical_2,
         {"report 1 at " + at(0, t1 + t2) + ": specifiers uncertain --- Jane", "report 1: specifiers uncertain",
          "bytes " + std::to_string(t1 + t2) + "-" + std::to_string(t1 + 2 * t2 - 1) +
              " are a second block without its first; skipped"}},
        {"two sessions interleaved", b.typical_1 + b.typical_1 + b.typical_2 + b.typical_2,
         {"report 1 at " + at(0, t1) + ": no specifier block --- Jane", "report 1: no specifier block",
          "report 2 at " + at(t1, t1 + t2) + ": specifiers uncertain --- Jane", "report 2: specifiers uncertain",
          range_t2_after_two_t1 + " are a second block without its first; skipped"}},
        {"a second block that does not fit its score", b.typical_1 + b.all_no_2,
         {"report 1 at " + at(0, t1) + ": no specifier block --- Jane", "report 1: no specifier block",
          "bytes " + std::to_string(t1) + "-" + std::to_string(t1 + a2 - 1) +
              " are a second block without its first; skipped"}},
        {"junk between reports", "junk" + b.typical_1 + b.typical_2,
         {"bytes 0-3 are not a report; skipped", "report 1 at " + at(4, t1 + t2) + ": complete nny Jane"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(events_of(c.record), c.events);
    }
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

    ReportReader reader(test::pieces_of(record, 1 << 16));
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

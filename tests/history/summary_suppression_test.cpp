// A summary's small counts withheld: every count from 1 to N-1 shown as <N,
// and further counts withheld (*) wherever one sum of the table would let a
// withheld count be worked out, by subtraction or by the bounds the marks
// give; zero always shown.
#include "history/summary_suppression.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>

#include "history/summary.h"
#include "history/summary_chart.h"
#include "chart_kit.h"

namespace {

using aud::test::Element;
using aud::test::with_class;
using aud::test::xml_elements;

// A line's counts; its screenings are its bands' and `unbanded` more.
aud::PeriodCounts counts(std::uint64_t clients, std::uint64_t first_time, std::array<std::uint64_t, 4> bands,
                         std::uint64_t not_sound, std::uint64_t unbanded = 0)
{
    aud::PeriodCounts c;
    c.by_band = bands;
    c.screenings = bands[0] + bands[1] + bands[2] + bands[3] + unbanded;
    c.clients = clients;
    c.first_time = first_time;
    c.not_sound = not_sound;
    return c;
}

// A table of these periods, their total (its clients given) and no other line.
aud::SummaryTable table_of(std::vector<aud::PeriodRow> periods, std::uint64_t total_clients)
{
    aud::SummaryTable table{.periods = std::move(periods)};
    for (const aud::PeriodRow& row : table.periods) {
        table.total.screenings += row.counts.screenings;
        table.total.first_time += row.counts.first_time;
        for (std::size_t band = 0; band < 4; ++band) {
            table.total.by_band[band] += row.counts.by_band[band];
        }
        table.total.not_sound += row.counts.not_sound;
    }
    table.total.clients = total_clients;
    return table;
}

std::string suppressed_csv(const aud::SummaryTable& table, std::uint64_t below)
{
    return aud::summary_csv(table, aud::suppress_small_counts(table, below));
}

const std::string header = "period,screenings,clients,first time,none,mild,moderate,severe,not sound\n";
const std::string no_date = "date?,0,0,0,0,0,0,0,0\n";

// The CSV's lines as cells, the header left out.
std::vector<std::vector<std::string>> cells_of(const std::string& csv)
{
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(csv);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::vector<std::string> cells;
        std::istringstream fields(line);
        for (std::string field; std::getline(fields, field, ',');) {
            cells.push_back(field);
        }
        lines.push_back(cells);
    }
    return lines;
}

// What a reader of the output alone can say of each count, given the rule
// the manual states: an exact count is itself; <N is 1 to N-1; * is N or
// more. Then, for every sum the output shows (a line's screenings as its
// four severities; each column but the clients over the periods, as the
// total line; the total's clients as its first-time clients), whether any
// withheld count has one value only: it must not. `banded` says the
// screenings of each line are exactly its severities.
//
// Written apart from the code under test: each withheld count's candidate
// values are tried one by one against the others' bounds.
testing::AssertionResult nothing_worked_out(const std::string& csv, std::uint64_t below, bool banded = true)
{
    const std::vector<std::vector<std::string>> lines = cells_of(csv);
    const std::int64_t n = static_cast<std::int64_t>(below);
    const std::int64_t far = 1000000000;  // above any count here
    struct Bounds {
        std::int64_t low, high;
        bool withheld;
    };
    const auto bounds = [&](std::size_t line, std::size_t column) {
        const std::string& cell = lines.at(line).at(column + 1);
        if (cell == "<" + std::to_string(below)) {
            return Bounds{1, n - 1, true};
        }
        if (cell == "*") {
            return Bounds{n, far, true};
        }
        const std::int64_t value = std::stoll(cell);
        return Bounds{value, value, false};
    };
    // total = parts (+ an unseen count of at least 0 when not exact).
    struct Sum {
        std::pair<std::size_t, std::size_t> total;
        std::vector<std::pair<std::size_t, std::size_t>> parts;
        bool exact;
    };
    std::vector<Sum> sums;
    std::size_t total = 0;
    while (lines.at(total).at(0) != "total") {
        ++total;
    }
    for (std::size_t line = 0; line < lines.size(); ++line) {
        sums.push_back({{line, 0}, {{line, 3}, {line, 4}, {line, 5}, {line, 6}}, banded});
    }
    for (const std::size_t column : {0, 2, 3, 4, 5, 6, 7}) {
        Sum sum{{total, column}, {}, true};
        for (std::size_t line = 0; line < total; ++line) {
            sum.parts.push_back({line, column});
        }
        if (total > 0) {
            sums.push_back(sum);
        }
    }
    sums.push_back({{total, 1}, {{total, 2}}, true});

    for (const Sum& sum : sums) {
        std::vector<std::pair<std::size_t, std::size_t>> members = {sum.total};
        members.insert(members.end(), sum.parts.begin(), sum.parts.end());
        std::size_t withheld = 0;
        for (const auto& [line, column] : members) {
            withheld += bounds(line, column).withheld ? 1 : 0;
        }
        if (withheld == 1) {
            return testing::AssertionFailure() << "one withheld count in the sum at line " << sum.total.first
                                               << ", column " << sum.total.second << ":\n" << csv;
        }
        // Each withheld member: how many of its values leave the others a
        // way to make the sum hold (two are enough).
        for (std::size_t m = 0; m < members.size(); ++m) {
            const Bounds own = bounds(members[m].first, members[m].second);
            if (!own.withheld) {
                continue;
            }
            std::size_t possible = 0;
            for (std::int64_t value = own.low; value <= own.high && value < own.low + 1000 && possible < 2; ++value) {
                // total - parts, with this member's value: its range over the others.
                std::int64_t low = 0, high = 0;
                for (std::size_t k = 0; k < members.size(); ++k) {
                    const Bounds b = bounds(members[k].first, members[k].second);
                    const std::int64_t lo = k == m ? value : b.low, hi = k == m ? value : b.high;
                    if (k == 0) {
                        low += lo, high += hi;
                    } else {
                        low -= hi, high -= lo;
                    }
                }
                // It is 0, or, with an unseen count, 0 or more.
                if (high >= 0 && (low <= 0 || !sum.exact)) {
                    ++possible;
                }
            }
            if (possible < 2) {
                return testing::AssertionFailure() << "line " << members[m].first << ", column " << members[m].second
                                                   << " has one possible value:\n" << csv;
            }
        }
    }
    return testing::AssertionSuccess();
}

TEST(SummarySuppression, WithholdsSmallCountsAndWhatWouldRevealThem)
{
    struct Case {
        const char* name;
        aud::SummaryTable table;
        std::uint64_t below;
        std::string csv;  // without the header
    };
    const Case cases[] = {
        // The line's screenings less its other severities would give the 3
        // mild: the smallest other severity is withheld too, in the total
        // (the same line) alike.
        {"one small count in a line",
         table_of({{"2026", counts(50, 50, {20, 3, 30, 40}, 0)}}, 50), 11,
         "2026,93,50,50,*,<11,30,40,0\n"
         "total,93,50,50,*,<11,30,40,0\n" + no_date},
        // Q2's 5 none: its line and its column would each give it away.
        // Q2's mild is withheld for the line; Q1's none for the column; and
        // Q1's mild, for Q2's mild was then the total's less Q1's.
        {"a line and a column that would reveal",
         table_of({{"2026-Q1", counts(20, 20, {12, 15, 0, 0}, 0)}, {"2026-Q2", counts(15, 11, {5, 20, 0, 0}, 0)}}, 31),
         11,
         "2026-Q1,27,20,20,*,*,0,0,0\n"
         "2026-Q2,25,15,11,<11,*,0,0,0\n"
         "total,52,31,31,17,35,0,0,0\n" + no_date},
        // 42 less 40 leaves 2 for two counts below 11: both would be 1.
        {"two small counts that can only be 1",
         table_of({{"2026", counts(42, 42, {1, 1, 40, 0}, 0)}}, 42), 11,
         "2026,42,42,42,<11,<11,*,0,0\n"
         "total,42,42,42,<11,<11,*,0,0\n" + no_date},
        // 12 less a withheld count of 11 or more leaves 1 at most for a
        // count of at least 1: the screenings are withheld as well.
        {"a small count beside a withheld one in a sum of 12",
         table_of({{"2026", counts(12, 12, {1, 11, 0, 0}, 0)}}, 12), 11,
         "2026,*,12,12,<11,*,0,0,0\n"
         "total,*,12,12,<11,*,0,0,0\n" + no_date},
        // Screenings of a score no band holds, which the table does not
        // show: a reader who guesses them would have the 3.
        {"screenings no band holds",
         table_of({{"2026", counts(25, 25, {3, 20, 0, 0}, 0, 2)}}, 25), 11,
         "2026,25,25,25,<11,*,0,0,0\n"
         "total,25,25,25,<11,*,0,0,0\n" + no_date},
        // Zero stays 0; with N = 3 only 1 and 2 are withheld.
        {"zero and the smallest N",
         table_of({{"2026", counts(4, 4, {0, 2, 3, 0}, 1)}}, 4), 3,
         "2026,5,4,4,0,<3,*,0,<3\n"
         "total,5,4,4,0,<3,*,0,<3\n" + no_date},
    };
    for (const Case& c : cases) {
        const std::string csv = suppressed_csv(c.table, c.below);
        EXPECT_EQ(csv, header + c.csv) << c.name;
        EXPECT_TRUE(nothing_worked_out(csv, c.below, c.table.periods.front().counts.screenings ==
                                                       c.table.periods.front().counts.by_band[0] +
                                                           c.table.periods.front().counts.by_band[1] +
                                                           c.table.periods.front().counts.by_band[2] +
                                                           c.table.periods.front().counts.by_band[3]))
            << c.name;
        EXPECT_EQ(aud::suppress_small_counts(c.table, c.below).still_known, std::vector<std::string>{}) << c.name;
    }
}

// N-1 counts of 1 and zeros summing to a withheld total: no mark that shows
// zero hides them, and the sums that pin them are named, once each.
TEST(SummarySuppression, NamesEachSumThatStillPinsAWithheldCount)
{
    std::vector<aud::PeriodRow> months;
    for (int month = 1; month <= 10; ++month) {
        months.push_back({"2025-" + std::string(month < 10 ? "0" : "") + std::to_string(month),
                          counts(1, month == 1 ? 1 : 0, {0, 0, 0, 1}, 0)});
    }
    const aud::SummaryTable ten_months = table_of(months, 1);
    EXPECT_EQ(aud::suppress_small_counts(ten_months, 11).still_known,
              (std::vector<std::string>{"screenings column", "severe column"}));
    // Nine months are protected: nine counts of at least 1 may sum to 10.
    months.pop_back();
    EXPECT_EQ(aud::suppress_small_counts(table_of(months, 1), 11).still_known, std::vector<std::string>{});

    // With N = 3, a line's screenings of 2 from two severities of 1.
    const aud::SummaryTable two_bands = table_of({{"2026-Q1", counts(2, 2, {1, 1, 0, 0}, 0)}}, 2);
    EXPECT_EQ(aud::suppress_small_counts(two_bands, 3).still_known,
              (std::vector<std::string>{"2026-Q1 line", "total line"}));
}

// A clinic's record over two years, made up the same on every run: each
// count is shown exactly, or withheld with the mark its value calls for, and
// no sum gives one away.
TEST(SummarySuppression, ARealisticRecordShowsOrMarksEveryCountAndGivesNoneAway)
{
    std::mt19937 random(20261214);
    std::vector<aud::Report> reports;
    for (int client = 0; client < 70; ++client) {
        const int screenings = 1 + static_cast<int>(random() % 4);
        for (int s = 0; s < screenings; ++s) {
            aud::Report r;
            r.number = reports.size() + 1;
            char screening_date[16];
            std::snprintf(screening_date, sizeof screening_date, "%02u/%02u/%04u", static_cast<unsigned>(1 + random() % 28),
                          static_cast<unsigned>(1 + random() % 12),
                          static_cast<unsigned>(2025 + random() % 2));
            const bool damaged = random() % 40 == 0;
            r.assessment.client = {.today = damaged ? "31/02/2026" : screening_date, .first_name = "F" + std::to_string(client),
                                   .last_name = "L", .date_of_birth = "01/01/1970"};
            const unsigned draw = random() % 10;
            r.assessment.score = static_cast<int>(draw < 5 ? random() % 2 : draw < 8 ? 2 + random() % 4 : 6 + random() % 6);
            if (random() % 9 == 0) {
                r.status = aud::ReportStatus::no_specifier_block;
            }
            reports.push_back(r);
        }
    }
    std::size_t protecting = 0;  // counts withheld to protect others, of all
    for (const aud::PeriodLength length : {aud::PeriodLength::month, aud::PeriodLength::quarter, aud::PeriodLength::year}) {
        aud::PeriodSummary summary(length);
        for (const aud::Report& r : reports) {
            summary.add(r);
        }
        const aud::SummaryTable table = summary.table();
        for (const std::uint64_t below : {5u, 11u, 25u}) {
            const std::string csv = suppressed_csv(table, below);
            const auto shown = cells_of(csv);
            const auto exact = cells_of(aud::summary_csv(table));
            ASSERT_EQ(shown.size(), exact.size());
            std::size_t small = 0;
            for (std::size_t line = 0; line < shown.size(); ++line) {
                ASSERT_EQ(shown[line].size(), exact[line].size());
                EXPECT_EQ(shown[line][0], exact[line][0]);
                for (std::size_t column = 1; column < shown[line].size(); ++column) {
                    const std::uint64_t value = std::stoull(exact[line][column]);
                    const std::string& cell = shown[line][column];
                    if (value > 0 && value < below) {
                        EXPECT_EQ(cell, "<" + std::to_string(below)) << line << " " << column;
                        ++small;
                    } else if (cell == "*") {
                        EXPECT_GE(value, below) << line << " " << column;
                        ++protecting;
                    } else {
                        EXPECT_EQ(cell, exact[line][column]) << line << " " << column;
                    }
                }
            }
            EXPECT_GT(small, 0u);
            EXPECT_TRUE(nothing_worked_out(csv, below)) << below;
        }
    }
    EXPECT_GT(protecting, 0u);
}

// Q2's screenings and all of Q3's counts are withheld; Q1's severities are
// withheld but its screenings shown.
const aud::SummaryTable three_quarters =
    table_of({{"2026-Q1", counts(20, 20, {12, 15, 0, 0}, 0)},
              {"2026-Q2", counts(15, 11, {5, 20, 0, 0}, 0)},
              {"2026-Q3", counts(3, 3, {0, 3, 0, 0}, 0)}},
             34);

TEST(SummarySuppression, TheTableAndItsCsvShowTheSameMarks)
{
    const aud::CountMarks marks = aud::suppress_small_counts(three_quarters, 11);
    EXPECT_EQ(aud::summary_csv(three_quarters, marks),
              header + "2026-Q1,27,20,20,*,*,0,0,0\n"
                       "2026-Q2,*,15,*,<11,*,0,0,0\n"
                       "2026-Q3,<11,<11,<11,0,<11,0,0,0\n"
                       "total,55,34,34,17,38,0,0,0\n" + no_date);
    EXPECT_EQ(aud::summary_text(three_quarters, marks),
              "period   screenings  clients  first time  none  mild  moderate  severe  not sound\n"
              "2026-Q1          27       20          20     *     *         0       0          0\n"
              "2026-Q2           *       15           *   <11     *         0       0          0\n"
              "2026-Q3         <11      <11         <11     0   <11         0       0          0\n"
              "total            55       34          34    17    38         0       0          0\n"
              "date?             0        0           0     0     0         0       0          0\n");
    EXPECT_TRUE(nothing_worked_out(aud::summary_csv(three_quarters, marks), 11));
}

// No withheld count is drawn or written: a period whose screenings are
// withheld has its mark instead of a bar, withheld severities are one grey
// block as high as the shown screenings leave, the tooltips and captions
// carry the marks.
TEST(SummarySuppression, TheChartDrawsAndWritesNoWithheldCount)
{
    const std::string svg =
        aud::summary_chart_svg(three_quarters, aud::PeriodLength::quarter, aud::suppress_small_counts(three_quarters, 11));
    const std::vector<Element> ticks = with_class(svg, "text", "count-label");
    ASSERT_GE(ticks.size(), 2u);
    const double foot = aud::test::number(ticks[0], "y");
    const double unit = (foot - aud::test::number(ticks[1], "y")) / std::stod(ticks[1].at("#text"));

    // Q1's rects: moderate and severe (0 high), the withheld block, the
    // hatching (0 high); Q2 and Q3 none.
    std::vector<Element> rects;
    for (const Element& rect : xml_elements(svg, "rect")) {
        const std::string what = rect.count("class") ? rect.at("class") : "";
        if (what.rfind("bar ", 0) == 0 || what == "not-sound") {
            rects.push_back(rect);
        }
    }
    ASSERT_EQ(rects.size(), 4u);
    EXPECT_EQ(rects[0].at("class"), "bar moderate");
    EXPECT_EQ(rects[1].at("class"), "bar severe");
    EXPECT_EQ(rects[2].at("class"), "bar withheld");
    EXPECT_EQ(rects[3].at("class"), "not-sound");
    EXPECT_NEAR(aud::test::number(rects[0], "height"), 0, 0.01);
    EXPECT_NEAR(aud::test::number(rects[1], "height"), 0, 0.01);
    EXPECT_NEAR(aud::test::number(rects[2], "height"), 27 * unit, 0.02);
    EXPECT_NEAR(aud::test::number(rects[2], "y") + aud::test::number(rects[2], "height"), foot, 0.02);
    EXPECT_NEAR(aud::test::number(rects[3], "height"), 0, 0.01);

    const std::vector<Element> marks = with_class(svg, "text", "withheld-label");
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[0].at("#text"), "*");
    EXPECT_EQ(marks[1].at("#text"), "&lt;11");
    const std::vector<Element> titles = xml_elements(svg, "title");
    ASSERT_EQ(titles.size(), 4u);
    EXPECT_EQ(titles[1].at("#text"), "2026-Q1: 27 screenings, * none, * mild, 0 moderate, 0 severe, 0 not sound");
    EXPECT_EQ(titles[2].at("#text"), "2026-Q2: * screenings, &lt;11 none, * mild, 0 moderate, 0 severe, 0 not sound");
    EXPECT_EQ(titles[3].at("#text"),
              "2026-Q3: &lt;11 screenings, 0 none, &lt;11 mild, 0 moderate, 0 severe, 0 not sound");
    const std::vector<Element> captions = with_class(svg, "text", "caption");
    ASSERT_EQ(captions.size(), 5u);
    EXPECT_EQ(captions[0].at("#text"),
              "55 screenings of 34 clients charted. Left out: 0 screenings whose recorded date is not a real date.");
    EXPECT_EQ(captions[3].at("#text"),
              "Withheld: counts from 1 to 10, shown as &lt;11, and, shown as *, counts that would reveal them.");
    EXPECT_EQ(captions[4].at("#text"), "Grey: screenings whose severity is withheld.");
    // The canvas holds the last caption line.
    const Element canvas = xml_elements(svg, "svg").at(0);
    EXPECT_LT(aud::test::number(captions[4], "y"), aud::test::number(canvas, "height"));

    // A small total and small left-out counts are marks in the captions.
    aud::SummaryTable few = table_of({{"2026-Q1", counts(3, 3, {0, 3, 0, 0}, 0)}}, 3);
    few.date_not_real = counts(1, 0, {1, 0, 0, 0}, 1);
    few.future = counts(2, 0, {0, 0, 0, 2}, 0);
    const std::string small =
        aud::summary_chart_svg(few, aud::PeriodLength::quarter, aud::suppress_small_counts(few, 11));
    const std::vector<Element> lines = with_class(small, "text", "caption");
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].at("#text"), "&lt;11 screenings of &lt;11 clients charted. Left out: &lt;11 screenings whose "
                                    "recorded date is not a real date.");
    EXPECT_EQ(lines[1].at("#text"),
              "Also left out: &lt;11 screenings dated after today by this computer's clock (a typo in the year?).");
    EXPECT_LT(aud::test::number(lines[4], "y"), aud::test::number(xml_elements(small, "svg").at(0), "height"));
}

}  // namespace

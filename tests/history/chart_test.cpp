// The chart: well-formed SVG whose points, line and bands sit where the
// dates, scores and the band table say, readable in a real browser.
#include "history/chart.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>

#include <chrono>

#include "chart_kit.h"
#include "dsm5/severity.h"

namespace {

using aud::test::Element;
using aud::test::number;
using aud::test::read_file;
using aud::test::TempDir;
using aud::test::with_class;
using aud::test::write_file;
using aud::test::xml_elements;

// A course entry on `date` with the given report number and score. An entry that is not sound also
// gets a problem text.
aud::CourseEntry entry(std::uint64_t report, const std::string& date, int score, bool sound = true)
{
    aud::CourseEntry e;
    e.time = {.date = aud::calendar_date(date), .report = report};
    e.date = date;
    e.score = score;
    e.sound = sound;
    if (!sound) {
        e.problems = "answers neither y nor n";
    }
    return e;
}

// The fields are in the order last name, first name, date of birth: the title reads "Jane Doe".
const aud::ClientKey jane{"Doe", "Jane", "01/02/1980"};

// In time order, as the program hands them over: 13/12/2025 is day 0 of
// the others, 01/01/2026 day 19.
const std::vector<aud::CourseEntry> course = {
    entry(1, "13/12/2025", 3), entry(6, "10/01/2026", 4),         // day 28
    entry(3, "15/03/2026", 5), entry(9, "01/06/2026", 2, false),  // days 92 and 170
    entry(7, "31/02/2026", 2),                                    // not a real date: left out
};
// Days after 13/12/2025 of the four real dates. For example, 15/03/2026 is 18 + 31 + 28 + 15 = 92.
const double days[] = {0, 28, 92, 170};

// The height of each score, from the labels of the score axis.
std::map<int, double> score_heights(const std::string& svg)
{
    // Each score axis label's number mapped to its y. A later label with the same number
    // overwrites an earlier one.
    std::map<int, double> heights;
    for (const Element& label : with_class(svg, "text", "score-label")) {
        heights[std::stoi(label.at("#text"))] = number(label, "y");
    }
    return heights;
}

TEST(Chart, IsAnSvgDocumentWithAViewBoxTitledWithTheClient)
{
    const std::string svg = aud::chart_svg(jane, course);
    const std::vector<Element> root = xml_elements(svg, "svg");
    ASSERT_EQ(root.size(), 1u);
    EXPECT_EQ(root[0].at("xmlns"), "http://www.w3.org/2000/svg");
    EXPECT_EQ(root[0].at("version"), "1.1");
    EXPECT_EQ(root[0].at("viewBox"), "0 0 " + root[0].at("width") + " " + root[0].at("height"));
    EXPECT_EQ(with_class(svg, "text", "title").at(0).at("#text"), "Jane Doe, born 01/02/1980");

    AUD_EXPECT_WELL_FORMED_SVG(svg);
}

TEST(Chart, PointsSitAtTheirDatesToScaleAndAtTheHeightOfTheirScores)
{
    const std::string svg = aud::chart_svg(jane, course);
    const std::map<int, double> height = score_heights(svg);
    // Twelve rows, 0 to 11, equally spaced. A higher score has a smaller y because SVG's y grows
    // downward.
    ASSERT_EQ(height.size(), 12u);
    for (int score = 1; score <= 11; ++score) {
        EXPECT_NEAR(height.at(score - 1) - height.at(score), height.at(0) - height.at(1), 0.01) << score;
        EXPECT_LT(height.at(score), height.at(score - 1));  // up is more
    }

    const std::vector<Element> points = xml_elements(svg, "circle");
    ASSERT_EQ(points.size(), 4u);  // the screening without a real date is left out
    const int scores[] = {3, 4, 5, 2};
    // Canvas units per day, taken from the first and last points, which are 170 days apart.
    const double scale = (number(points[3], "cx") - number(points[0], "cx")) / days[3];
    EXPECT_GT(scale, 0);
    for (std::size_t i = 0; i < points.size(); ++i) {
        // Each point sits at its day times the scale from the first point. For example, the second
        // is at first + 28·scale.
        EXPECT_NEAR(number(points[i], "cx"), number(points[0], "cx") + days[i] * scale, 0.02) << i;
        EXPECT_NEAR(number(points[i], "cy"), height.at(scores[i]), 0.01) << i;
    }
    const std::vector<Element> labels = with_class(svg, "text", "point-label");
    ASSERT_EQ(labels.size(), 4u);
    for (std::size_t i = 0; i < labels.size(); ++i) {
        EXPECT_EQ(labels[i].at("#text"), std::to_string(scores[i]));
        // Each label shares its point's x text exactly, not just approximately.
        EXPECT_EQ(labels[i].at("x"), points[i].at("cx"));
    }

    // The time axis is labelled at month starts, to the same scale.
    const std::vector<Element> dates = with_class(svg, "text", "date-label");
    ASSERT_FALSE(dates.empty());
    EXPECT_EQ(dates[0].at("#text"), "Jan 2026");
    // 01/01/2026 is 19 days after 13/12/2025. The last label, Jun 2026, falls on 01/06/2026, a
    // month start, so its x equals the fourth point's x.
    EXPECT_NEAR(number(dates[0], "x"), number(points[0], "cx") + 19 * scale, 0.02);
    EXPECT_EQ(dates.back().at("#text"), "Jun 2026");
    EXPECT_EQ(dates.back().at("x"), points[3].at("cx"));
}

TEST(Chart, UnsoundScreeningsAreHollowAndLeftOutOfTheLine)
{
    const std::string svg = aud::chart_svg(jane, course);
    const std::vector<Element> points = xml_elements(svg, "circle");
    ASSERT_EQ(points.size(), 4u);
    for (std::size_t i = 0; i < 3; ++i) {
        // A sound point is filled with its stroke colour; the unsound fourth is white inside with
        // a coloured rim.
        EXPECT_EQ(points[i].at("class"), "point sound");
        EXPECT_EQ(points[i].at("fill"), points[i].at("stroke"));
    }
    EXPECT_EQ(points[3].at("class"), "point not-sound");
    EXPECT_EQ(points[3].at("fill"), "#ffffff");
    EXPECT_NE(points[3].at("stroke"), "#ffffff");

    const std::vector<Element> line = with_class(svg, "polyline", "course");
    ASSERT_EQ(line.size(), 1u);
    std::string joined;
    // The expected points attribute is "cx,cy" of the three sound points in order, joined by
    // spaces; the unsound fourth is absent from it.
    for (std::size_t i = 0; i < 3; ++i) {
        joined += (i ? " " : "") + points[i].at("cx") + "," + points[i].at("cy");
    }
    EXPECT_EQ(line[0].at("points"), joined);
    EXPECT_EQ(line[0].at("fill"), "none");
}

TEST(Chart, BandsSpanTheScoresOfTheBandTableAndAreLabelled)
{
    const std::string svg = aud::chart_svg(jane, course);
    const std::map<int, double> height = score_heights(svg);
    // Bands reach half a row step past their highest and lowest scores, so that neighbouring bands
    // meet midway between rows.
    const double half_step = (height.at(0) - height.at(1)) / 2;
    const std::vector<Element> bands = with_class(svg, "rect", "band");
    const std::vector<Element> names = with_class(svg, "text", "band-label");
    ASSERT_EQ(bands.size(), aud::severity_band_table().size());
    ASSERT_EQ(names.size(), bands.size());
    for (std::size_t i = 0; i < bands.size(); ++i) {
        const aud::SeverityBand& band = aud::severity_band_table()[i];
        EXPECT_EQ(bands[i].at("id"), "band-" + std::string(band.name));
        EXPECT_EQ(names[i].at("#text"), band.name);
        const double top = number(bands[i], "y");
        EXPECT_NEAR(top, height.at(band.highest) - half_step, 0.01) << band.name;
        // A band without a lowest score reaches down to the row of score 0.
        EXPECT_NEAR(top + number(bands[i], "height"), height.at(band.lowest.value_or(0)) + half_step, 0.01)
            << band.name;
        const double label = number(names[i], "y");
        // The band name's baseline lies strictly inside its band.
        EXPECT_TRUE(label > top && label < top + number(bands[i], "height")) << band.name;
    }
    std::vector<std::string> shown;
    for (const Element& name : names) {
        shown.push_back(name.at("#text"));
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"none", "mild", "moderate", "severe"}));
}

TEST(Chart, CaptionCountsTheScreeningsLeftOutForDatesThatAreNotReal)
{
    const std::vector<Element> caption = with_class(aud::chart_svg(jane, course), "text", "caption");
    ASSERT_FALSE(caption.empty());
    EXPECT_EQ(caption[0].at("#text"),
              "Charted: 4 screenings. Left out: 1 screening whose recorded date is not a real date.");

    // "00/01/2026" has day zero and "2026-01-05" is in another form, so neither is a real date.
    // Nothing is charted, and the caption uses the plural for both counts.
    const std::string none_real = aud::chart_svg(jane, {entry(1, "00/01/2026", 2), entry(2, "2026-01-05", 3)});
    EXPECT_TRUE(xml_elements(none_real, "circle").empty());
    EXPECT_EQ(with_class(none_real, "text", "caption").at(0).at("#text"),
              "Charted: 0 screenings. Left out: 2 screenings whose recorded date is not a real date.");
}

// The plot's sides, from the path of its two axes: "Mleft topVbottomHright".
struct Plot {
    double left, top, bottom, right;
};

Plot plot_of(const std::string& svg)
{
    const std::vector<Element> axes = with_class(svg, "path", "axes");
    EXPECT_EQ(axes.size(), 1u);
    Plot plot{};
    // The axes path must have exactly this form. sscanf stops at the first mismatch, which leaves
    // the remaining sides at zero from `Plot{}`.
    std::sscanf(axes.at(0).at("d").c_str(), "M%lf %lfV%lfH%lf", &plot.left, &plot.top, &plot.bottom, &plot.right);
    return plot;
}

// The recorded form of the day `days` after 01/01/2000.
std::string date_after(int days)
{
    // For example, days = 31 gives 01/02/2000.
    const std::chrono::year_month_day day{std::chrono::sys_days{std::chrono::year{2000} / 1 / 1} +
                                          std::chrono::days{days}};
    char text[16];
    std::snprintf(text, sizeof text, "%02u/%02u/%04d", static_cast<unsigned>(day.day()),
                  static_cast<unsigned>(day.month()), static_cast<int>(day.year()));
    return text;
}

// `count` screenings a day apart whose score drifts slowly up and down, every
// seventh not sound.
std::vector<aud::CourseEntry> crowded_course(int count)
{
    std::vector<aud::CourseEntry> course;
    for (int i = 0; i < count; ++i) {
        // Scores climb 0 to 11 and fall back to 0 across the course. For count ≤ 24, phase is
        // simply i, so 2 screenings score 0 and 1. For 100, i = 50 gives phase 12 and score 11.
        // Entries 3, 10, 17 and so on are not sound.
        const int phase = (i * 24 / std::max(count, 24)) % 24;
        course.push_back(entry(static_cast<std::uint64_t>(i + 1), date_after(i), phase < 12 ? phase : 23 - phase,
                               i % 7 != 3));
    }
    return course;
}

TEST(Chart, ScoreRowsSitInsideThePlotWithTheNoneBandAboveTheTimeAxis)
{
    const std::string svg = aud::chart_svg(jane, course);
    const Plot plot = plot_of(svg);
    const std::map<int, double> height = score_heights(svg);
    const double half_step = (height.at(0) - height.at(1)) / 2;
    ASSERT_GT(half_step, 0);
    // Score 0 sits half a step above the time axis and 11 half a step below the top, so the four
    // bands fill the plot's height exactly.
    EXPECT_NEAR(height.at(0), plot.bottom - half_step, 0.01);  // 0 is not on the axis
    EXPECT_NEAR(height.at(11), plot.top + half_step, 0.01);
    const std::vector<Element> bands = with_class(svg, "rect", "band");
    ASSERT_EQ(bands.size(), 4u);
    EXPECT_NEAR(number(bands[0], "y") + number(bands[0], "height"), plot.bottom, 0.01);  // none
    EXPECT_NEAR(number(bands[3], "y"), plot.top, 0.01);                                 // severe
    for (const Element& band : bands) {
        // Exact equality: the bands take their x and width from the same numbers as the axes.
        EXPECT_EQ(number(band, "x"), plot.left);
        EXPECT_EQ(number(band, "width"), plot.right - plot.left);
    }
}

TEST(Chart, TheFirstAndLastScreeningsStandInsideThePlot)
{
    // Both the small course and 100 screenings a day apart are checked: the end points are inset
    // from the plot's sides.
    for (const auto& shown : {course, crowded_course(100)}) {
        const std::string svg = aud::chart_svg(jane, shown);
        const Plot plot = plot_of(svg);
        const std::vector<Element> points = xml_elements(svg, "circle");
        ASSERT_FALSE(points.empty());
        for (const Element* point : {&points.front(), &points.back()}) {
            // The circle's drawn extent: its radius plus half its stroke.
            const double r = number(*point, "r") + number(*point, "stroke-width") / 2;
            EXPECT_GT(number(*point, "cx") - r, plot.left) << shown.size();
            EXPECT_LT(number(*point, "cx") + r, plot.right) << shown.size();
        }
    }
}

TEST(Chart, OneDayStandsInTheMiddleLabelledWithItsDateItsScreeningsSideBySide)
{
    // All screenings on one date give no span to scale. One screening or three on that date must
    // centre on the plot, and the axis shows the full date.
    for (const std::size_t count : {1u, 3u}) {
        std::vector<aud::CourseEntry> one_day;
        for (std::size_t i = 0; i < count; ++i) {
            one_day.push_back(entry(i + 1, "29/02/2028", 6));
        }
        const std::string svg = aud::chart_svg(jane, one_day);
        const Plot plot = plot_of(svg);
        const std::vector<Element> points = xml_elements(svg, "circle");
        ASSERT_EQ(points.size(), count);
        double sum = 0;
        for (std::size_t i = 0; i < count; ++i) {
            sum += number(points[i], "cx");
            if (i > 0) {  // apart by at least a point's width, in file order
                // Neighbouring points lie at least a diameter apart, so no two circles overlap.
                EXPECT_GE(number(points[i], "cx") - number(points[i - 1], "cx"), 2 * number(points[i], "r")) << i;
            }
        }
        EXPECT_NEAR(sum / static_cast<double>(count), (plot.left + plot.right) / 2, 0.02) << count;
        const std::vector<Element> dates = with_class(svg, "text", "date-label");
        ASSERT_EQ(dates.size(), 1u);
        EXPECT_EQ(dates[0].at("#text"), "29/02/2028");
        EXPECT_NEAR(number(dates[0], "x"), (plot.left + plot.right) / 2, 0.02);
    }
}

TEST(Chart, ScreeningsOfOneDaySitSideBySideAroundTheirDate)
{
    const std::string svg = aud::chart_svg(jane, {entry(1, "01/01/2026", 2), entry(2, "11/01/2026", 4),
                                                  entry(3, "11/01/2026", 4), entry(4, "11/01/2026", 5),
                                                  entry(5, "21/01/2026", 3)});
    const std::vector<Element> points = xml_elements(svg, "circle");
    ASSERT_EQ(points.size(), 5u);
    // 11/01 is ten days after 01/01 and ten days before 21/01, so its x is the midpoint of the
    // outer two points.
    const double middle = (number(points[0], "cx") + number(points[4], "cx")) / 2;  // 11/01 to scale
    EXPECT_NEAR((number(points[1], "cx") + number(points[2], "cx") + number(points[3], "cx")) / 3, middle, 0.02);
    for (std::size_t i = 2; i <= 3; ++i) {
        EXPECT_GE(number(points[i], "cx") - number(points[i - 1], "cx"), 2 * number(points[i], "r")) << i;
    }
}

TEST(Chart, ASingleSoundScreeningDrawsNoLine)
{
    // Only one screening is sound, so there is no line; the unsound one is still drawn as a point.
    // Two sound screenings do draw a line.
    const std::string one = aud::chart_svg(jane, {entry(1, "01/01/2026", 2), entry(2, "01/03/2026", 4, false)});
    EXPECT_TRUE(with_class(one, "polyline", "course").empty());
    EXPECT_EQ(xml_elements(one, "circle").size(), 2u);
    const std::string two = aud::chart_svg(jane, {entry(1, "01/01/2026", 2), entry(2, "01/03/2026", 4)});
    EXPECT_EQ(with_class(two, "polyline", "course").size(), 1u);
}

TEST(Chart, ScoresBeyondTheScaleAreDrawnAtItsEndsAndLabelledAsRecorded)
{
    // 14 is drawn on row 11 and −2 on row 0, while their labels keep the recorded numbers.
    const std::string svg = aud::chart_svg(jane, {entry(1, "01/01/2026", 14), entry(2, "01/03/2026", -2)});
    const std::map<int, double> height = score_heights(svg);
    const std::vector<Element> points = xml_elements(svg, "circle");
    ASSERT_EQ(points.size(), 2u);
    EXPECT_NEAR(number(points[0], "cy"), height.at(11), 0.01);
    EXPECT_NEAR(number(points[1], "cy"), height.at(0), 0.01);
    const std::vector<Element> labels = with_class(svg, "text", "point-label");
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[0].at("#text"), "14");
    EXPECT_EQ(labels[1].at("#text"), "-2");
}

// Five years of screenings: the time axis is labelled at a step of whole
// months or years, no more than seven labels, each at its month's first day.
TEST(Chart, YearsAreLabelledAtAStepOfWholeMonthsEachAtItsDay)
{
    // 01/01/2020 to 31/12/2024 is 366 + 365 + 365 + 365 + 365 = 1826 days, 2020 being a leap year.
    const std::string svg = aud::chart_svg(jane, {entry(1, "01/01/2020", 3), entry(2, "31/12/2024", 4)});
    const std::vector<Element> points = xml_elements(svg, "circle");
    ASSERT_EQ(points.size(), 2u);
    const double first = number(points[0], "cx");
    const double scale = (number(points[1], "cx") - first) / 1826;  // 01/01/2020 to 31/12/2024
    const std::vector<Element> dates = with_class(svg, "text", "date-label");
    ASSERT_GE(dates.size(), 2u);
    EXPECT_LE(dates.size(), 7u);
    std::vector<int> years;
    for (const Element& date : dates) {
        // A four-character label is a year, placed at the day offset of its 1 January from the
        // first point.
        ASSERT_EQ(date.at("#text").size(), 4u) << date.at("#text");  // a year: its first of January
        years.push_back(std::stoi(date.at("#text")));
        const int days = static_cast<int>((std::chrono::sys_days{std::chrono::year{years.back()} / 1 / 1} -
                                           std::chrono::sys_days{std::chrono::year{2020} / 1 / 1})
                                              .count());
        EXPECT_NEAR(number(date, "x"), first + days * scale, 0.02) << date.at("#text");
    }
    for (std::size_t i = 2; i < years.size(); ++i) {
        // Every step between labels equals the first step.
        EXPECT_EQ(years[i] - years[i - 1], years[1] - years[0]);
    }
}

TEST(Chart, ALongNameIsShortenedSoThatTheTitleAndTheDateOfBirthFit)
{
    // In any common bold sans-serif a W is at least 0.9 of the font size wide:
    // a title of more characters than this cannot fit the 800 wide canvas.
    const auto fits = [](const std::string& title) {
        std::size_t characters = 0;
        for (const char c : title) {
            // Counts UTF-8 characters by skipping continuation bytes (10xxxxxx). 800 / (0.9 × 18)
            // ≈ 49.4, so at most 49 characters fit.
            characters += (static_cast<unsigned char>(c) & 0xc0) != 0x80;
        }
        return characters * 0.9 * 18 <= 800;
    };
    const std::string ws(200, 'W');
    struct Case {
        aud::ClientKey client;
        std::string begins, ends;
    };
    // Each case gives the title's expected start and end around the cut: a long last name, a long
    // first name, both, and a long date of birth.
    const Case cases[] = {
        {{ws, "Jane", "01/02/1980"}, "Jane WWW", "W\xe2\x80\xa6, born 01/02/1980"},
        {{"Doe", ws, "01/02/1980"}, "WWW", "W\xe2\x80\xa6 Doe, born 01/02/1980"},
        {{ws, ws, "01/02/1980"}, "WWW", "W\xe2\x80\xa6, born 01/02/1980"},
        {{"Doe", "Jane", ws}, "Jane Doe, born WWW", "W\xe2\x80\xa6"},
    };
    for (const Case& c : cases) {
        const std::string title = with_class(aud::chart_svg(c.client, course), "text", "title").at(0).at("#text");
        EXPECT_TRUE(fits(title)) << title;
        EXPECT_EQ(title.substr(0, c.begins.size()), c.begins) << title;
        ASSERT_GE(title.size(), c.ends.size());
        EXPECT_EQ(title.substr(title.size() - c.ends.size()), c.ends) << title;
    }
    // A name that fits is shown whole.
    EXPECT_EQ(with_class(aud::chart_svg({"Doe", ws.substr(0, 20), "01/02/1980"}, course), "text", "title")
                  .at(0)
                  .at("#text"),
              ws.substr(0, 20) + " Doe, born 01/02/1980");
}

// A label's box: its characters at most 0.75 of the font size wide (bold
// digits), as tall as the font.
struct Box {
    double left, right, top, bottom;
};

Box label_box(const Element& label)
{
    // For example, "11" is 2 × 0.75 × 12 = 18 wide, centred on x, from 12 above the baseline y
    // down to it.
    const double width = static_cast<double>(label.at("#text").size()) * 0.75 * 12;
    return {number(label, "x") - width / 2, number(label, "x") + width / 2, number(label, "y") - 12,
            number(label, "y")};
}

TEST(Chart, PointLabelsNeverOverlapAndEveryPointKeepsItsScoreInATooltip)
{
    // The test allows fewer labels than points, as long as at least two are shown and no two label
    // boxes intersect.
    for (const int count : {2, 100, 10000}) {
        const std::vector<aud::CourseEntry> crowded = crowded_course(count);
        const std::string svg = aud::chart_svg(jane, crowded);
        const std::vector<Element> labels = with_class(svg, "text", "point-label");
        ASSERT_GE(labels.size(), 2u) << count;
        for (std::size_t i = 0; i < labels.size(); ++i) {
            const Box a = label_box(labels[i]);
            for (std::size_t j = i + 1; j < labels.size(); ++j) {
                const Box b = label_box(labels[j]);
                EXPECT_FALSE(a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom)
                    << count << ": labels " << i << " and " << j;
            }
        }
        // The first and the last are labelled.
        const std::vector<Element> points = xml_elements(svg, "circle");
        ASSERT_EQ(points.size(), static_cast<std::size_t>(count));
        EXPECT_EQ(labels.front().at("x"), points.front().at("cx")) << count;
        EXPECT_EQ(labels.back().at("x"), points.back().at("cx")) << count;
        const std::vector<Element> tooltips = xml_elements(svg, "title");
        // One title element for the document, then one per circle in course order, e.g.
        // "01/01/2000: score 0", with ", not sound" for entries like index 3.
        ASSERT_EQ(tooltips.size(), static_cast<std::size_t>(count) + 1) << count;  // the document's, then the points'
        for (int i = 0; i < count; ++i) {
            const aud::CourseEntry& e = crowded[static_cast<std::size_t>(i)];
            ASSERT_EQ(tooltips[static_cast<std::size_t>(i) + 1].at("#text"),
                      e.date + ": score " + std::to_string(e.score) + (e.sound ? "" : ", not sound"))
                << count << " " << i;
        }
    }
    // The highest and the lowest score among a hundred are labelled.
    const std::string svg = aud::chart_svg(jane, crowded_course(100));
    std::set<std::string> shown;
    for (const Element& label : with_class(svg, "text", "point-label")) {
        shown.insert(label.at("#text"));
    }
    // 0 and 11 are the lowest and highest scores of crowded_course(100), at phases 0 and 11–12.
    EXPECT_TRUE(shown.count("0") && shown.count("11"));
}

TEST(Chart, ThousandsOfPointsStayALine)
{
    const std::string svg = aud::chart_svg(jane, crowded_course(10000));
    const Plot plot = plot_of(svg);
    double ink = 0;
    for (const Element& point : xml_elements(svg, "circle")) {
        const double r = number(point, "r") + number(point, "stroke-width") / 2;
        // Each circle's area, radius including half its stroke, summed over all 10,000 points.
        ink += 3.14159 * r * r;
    }
    // Drawn one by one, the points would cover no more than a quarter of the plot.
    EXPECT_LT(ink, 0.25 * (plot.right - plot.left) * (plot.bottom - plot.top));
    // The line's points are too many for a regular expression: its width is
    // read after them.
    const std::size_t line = svg.find("<polyline class=\"course\"");
    ASSERT_NE(line, std::string::npos);
    // The first stroke-width after the points attribute's closing quote and `fill=`. The 14 skips
    // `stroke-width="`, and stod reads the number up to its quote.
    const std::size_t width = svg.find("stroke-width=\"", svg.find("\" fill=", line));
    EXPECT_LE(std::stod(svg.substr(width + 14)), 1);
}

// In a real browser, with the fonts it picks: every text within the canvas,
// no two point labels overlapping, the title clear of the subtitle; at 1, 2,
// 100 (with a 200-character name) and 10,000 screenings.
TEST(Chart, TextsStayWithinTheCanvasAndApartInABrowser)
{
    // 120 M's and 80 W's, a 200-character name.
    const aud::ClientKey long_name{std::string(120, 'M'), std::string(80, 'W'), "01/02/1980"};
    struct Case {
        aud::ClientKey client;
        std::vector<aud::CourseEntry> course;
    };
    const Case cases[] = {{jane, crowded_course(1)}, {jane, crowded_course(2)},
                          {long_name, crowded_course(100)}, {jane, crowded_course(10000)}};
    for (const Case& c : cases) {
        TempDir dir;
        const std::optional<aud::test::Layout> layout = aud::test::browser_layout(dir, aud::chart_svg(c.client, c.course));
        // The layout is none when the script exits with status 77, i.e. Chromium is missing.
        if (!layout) {
            GTEST_SKIP() << "chromium is not installed (Debian package chromium): the layout was not checked";
        }
        std::vector<aud::test::TextBox> labels;
        const aud::test::TextBox* title = nullptr;
        const aud::test::TextBox* subtitle = nullptr;
        for (const aud::test::TextBox& text : layout->texts) {
            EXPECT_TRUE(aud::test::within(text, *layout))
                << c.course.size() << ": " << text.name << " at " << text.x << "," << text.y << " " << text.width;
            if (text.name == "point-label") {
                labels.push_back(text);
            }
            // If several texts had this class, the last one would be kept.
            title = text.name == "title" ? &text : title;
            subtitle = text.name == "subtitle" ? &text : subtitle;
        }
        ASSERT_TRUE(title && subtitle);
        EXPECT_FALSE(aud::test::overlap(*title, *subtitle));
        for (std::size_t i = 0; i < labels.size(); ++i) {
            for (std::size_t j = i + 1; j < labels.size(); ++j) {
                EXPECT_FALSE(aud::test::overlap(labels[i], labels[j])) << c.course.size() << ": " << i << " " << j;
            }
        }
    }
}

TEST(Chart, RecordedWordsCannotBreakTheDocument)
{
    // Markup, a control byte, a byte that starts nothing, an encoded
    // surrogate, an overlong form, a code point past U+10FFFF and U+FFFE:
    // each shown, never passed on.
    const aud::ClientKey odd{"<b>&amp;\"", "\xff\x1b\xc3\xa9\xed\xa0\x80", "\xc0\xaf\xf4\x90\x80\x80\xef\xbf\xbe"};
    // The forms that are not valid UTF-8 are replaced per byte: the surrogate and the byte
    // sequences after "born " except U+FFFE, which gives one replacement mark. The control byte
    // shows as "\x1b", é stays, and the markup is escaped.
    const std::string svg = aud::chart_svg(odd, course);
    const std::string fffd = "\xef\xbf\xbd";
    EXPECT_EQ(with_class(svg, "text", "title").at(0).at("#text"),
              fffd + "\\x1b\xc3\xa9" + fffd + fffd + fffd + " &lt;b&gt;&amp;amp;&quot;, born " + fffd + fffd + fffd +
                  fffd + fffd + fffd + fffd);
    // The surrogate's leading bytes appear nowhere in the document.
    EXPECT_EQ(svg.find("\xed\xa0"), std::string::npos);
    AUD_EXPECT_WELL_FORMED_SVG(svg);
}

// Headless Chromium renders the chart into a screenshot that is not blank.
TEST(Chart, RendersInABrowser)
{
    TempDir dir;
    write_file(dir / "chart.svg", aud::chart_svg(jane, course));
    // The render script is given the SVG, the PNG path and an 800 × 540 size, with its errors
    // logged to `log`.
    const std::string command = "TMPDIR='" + dir.path().string() + "' sh '" RENDER_CHECK_SCRIPT "' '" + (dir / "chart.svg").string() + "' '" +
                                (dir / "chart.png").string() + "' 800 540 2> '" + (dir / "log").string() + "'";
    const int raw = std::system(command.c_str());
    const int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    // Status 77 from the script means Chromium is missing, and the test is skipped.
    if (status == 77) {
        GTEST_SKIP() << "chromium is not installed (Debian package chromium): the chart was not rendered";
    }
    EXPECT_EQ(status, 0) << read_file(dir / "log");
}

}  // namespace

// The chart: well-formed SVG whose points, line and bands sit where the
// dates, scores and the band table say, readable in a real browser.
#include "history/chart.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>

#include "dsm5/severity.h"
#include "test_kit.h"

namespace {

using aud::test::read_file;
using aud::test::TempDir;
using aud::test::write_file;
using aud::test::xml_elements;
using Element = std::map<std::string, std::string>;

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

const aud::ClientKey jane{"Doe", "Jane", "01/02/1980"};

// In time order, as the program hands them over: 13/12/2025 is day 0 of
// the others, 01/01/2026 day 19.
const std::vector<aud::CourseEntry> course = {
    entry(1, "13/12/2025", 3), entry(6, "10/01/2026", 4),         // day 28
    entry(3, "15/03/2026", 5), entry(9, "01/06/2026", 2, false),  // days 92 and 170
    entry(7, "31/02/2026", 2),                                    // not a real date: left out
};
const double days[] = {0, 28, 92, 170};

double number(const Element& element, const std::string& attribute)
{
    return std::stod(element.at(attribute));
}

std::vector<Element> with_class(const std::string& svg, const std::string& tag, const std::string& name)
{
    std::vector<Element> found;
    for (const Element& e : xml_elements(svg, tag)) {
        if (e.count("class") && e.at("class") == name) {
            found.push_back(e);
        }
    }
    return found;
}

// The height of each score, from the labels of the score axis.
std::map<int, double> score_heights(const std::string& svg)
{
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

    TempDir dir;
    write_file(dir / "chart.svg", svg);
    const std::optional<bool> well_formed = aud::test::xmllint_well_formed(dir / "chart.svg");
    if (!well_formed) {
        GTEST_SKIP() << "xmllint is not installed (Debian package libxml2-utils): well-formedness not checked";
    }
    EXPECT_TRUE(*well_formed);
}

TEST(Chart, PointsSitAtTheirDatesToScaleAndAtTheHeightOfTheirScores)
{
    const std::string svg = aud::chart_svg(jane, course);
    const std::map<int, double> height = score_heights(svg);
    ASSERT_EQ(height.size(), 12u);
    for (int score = 1; score <= 11; ++score) {
        EXPECT_NEAR(height.at(score - 1) - height.at(score), height.at(0) - height.at(1), 0.01) << score;
        EXPECT_LT(height.at(score), height.at(score - 1));  // up is more
    }

    const std::vector<Element> points = xml_elements(svg, "circle");
    ASSERT_EQ(points.size(), 4u);  // the screening without a real date is left out
    const int scores[] = {3, 4, 5, 2};
    const double scale = (number(points[3], "cx") - number(points[0], "cx")) / days[3];
    EXPECT_GT(scale, 0);
    for (std::size_t i = 0; i < points.size(); ++i) {
        EXPECT_NEAR(number(points[i], "cx"), number(points[0], "cx") + days[i] * scale, 0.02) << i;
        EXPECT_NEAR(number(points[i], "cy"), height.at(scores[i]), 0.01) << i;
    }
    const std::vector<Element> labels = with_class(svg, "text", "point-label");
    ASSERT_EQ(labels.size(), 4u);
    for (std::size_t i = 0; i < labels.size(); ++i) {
        EXPECT_EQ(labels[i].at("#text"), std::to_string(scores[i]));
        EXPECT_EQ(labels[i].at("x"), points[i].at("cx"));
    }

    // The time axis is labelled at month starts, to the same scale.
    const std::vector<Element> dates = with_class(svg, "text", "date-label");
    ASSERT_FALSE(dates.empty());
    EXPECT_EQ(dates[0].at("#text"), "Jan 2026");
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
        EXPECT_EQ(points[i].at("class"), "point sound");
        EXPECT_EQ(points[i].at("fill"), points[i].at("stroke"));
    }
    EXPECT_EQ(points[3].at("class"), "point not-sound");
    EXPECT_EQ(points[3].at("fill"), "#ffffff");
    EXPECT_NE(points[3].at("stroke"), "#ffffff");

    const std::vector<Element> line = with_class(svg, "polyline", "course");
    ASSERT_EQ(line.size(), 1u);
    std::string joined;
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
        EXPECT_NEAR(top + number(bands[i], "height"), height.at(band.lowest.value_or(0)) + half_step, 0.01)
            << band.name;
        const double label = number(names[i], "y");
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

    const std::string none_real = aud::chart_svg(jane, {entry(1, "00/01/2026", 2), entry(2, "2026-01-05", 3)});
    EXPECT_TRUE(xml_elements(none_real, "circle").empty());
    EXPECT_EQ(with_class(none_real, "text", "caption").at(0).at("#text"),
              "Charted: 0 screenings. Left out: 2 screenings whose recorded date is not a real date.");
}

TEST(Chart, OneDayIsLabelledWithItsDate)
{
    const std::string svg = aud::chart_svg(jane, {entry(1, "29/02/2028", 6), entry(2, "29/02/2028", 7)});
    const std::vector<Element> points = xml_elements(svg, "circle");
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].at("cx"), points[1].at("cx"));
    const std::vector<Element> dates = with_class(svg, "text", "date-label");
    ASSERT_EQ(dates.size(), 1u);
    EXPECT_EQ(dates[0].at("#text"), "29/02/2028");
    EXPECT_EQ(dates[0].at("x"), points[0].at("cx"));
}

TEST(Chart, RecordedWordsCannotBreakTheDocument)
{
    const aud::ClientKey odd{"<b>&amp;\"", "\xff\x1b\xc3\xa9", "01/02/1980"};
    const std::string svg = aud::chart_svg(odd, course);
    EXPECT_EQ(with_class(svg, "text", "title").at(0).at("#text"),
              "\xef\xbf\xbd\\x1b\xc3\xa9 &lt;b&gt;&amp;amp;&quot;, born 01/02/1980");
    TempDir dir;
    write_file(dir / "chart.svg", svg);
    const std::optional<bool> well_formed = aud::test::xmllint_well_formed(dir / "chart.svg");
    if (!well_formed) {
        GTEST_SKIP() << "xmllint is not installed (Debian package libxml2-utils): well-formedness not checked";
    }
    EXPECT_TRUE(*well_formed);
}

// Headless Chromium renders the chart into a screenshot that is not blank.
TEST(Chart, RendersInABrowser)
{
    TempDir dir;
    write_file(dir / "chart.svg", aud::chart_svg(jane, course));
    const std::string command = "sh '" RENDER_CHECK_SCRIPT "' '" + (dir / "chart.svg").string() + "' '" +
                                (dir / "chart.png").string() + "' 800 540 2> '" + (dir / "log").string() + "'";
    const int raw = std::system(command.c_str());
    const int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    if (status == 77) {
        GTEST_SKIP() << "chromium is not installed (Debian package chromium): the chart was not rendered";
    }
    EXPECT_EQ(status, 0) << read_file(dir / "log");
}

}  // namespace

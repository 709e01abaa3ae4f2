// The summary's chart: a bar per period, in time order, stacked by severity
// to the height of its counts, the unsound screenings marked, and labels
// that stay within the canvas and apart.
#include "history/summary_chart.h"

#include <gtest/gtest.h>

#include "chart_kit.h"

namespace {

using aud::test::Element;
using aud::test::number;
using aud::test::TempDir;
using aud::test::with_class;
using aud::test::xml_elements;

aud::PeriodCounts counts(std::uint64_t none, std::uint64_t mild, std::uint64_t moderate, std::uint64_t severe,
                         std::uint64_t not_sound)
{
    aud::PeriodCounts c;
    c.by_band = {none, mild, moderate, severe};
    c.screenings = none + mild + moderate + severe;
    c.clients = c.screenings;
    c.not_sound = not_sound;
    return c;
}

const aud::SummaryTable table = {
    .periods = {{"2026-Q1", counts(1, 2, 0, 3, 1)}, {"2026-Q2", counts(0, 0, 0, 0, 0)}, {"2026-Q3", counts(4, 0, 5, 1, 3)}},
    .total = counts(5, 2, 5, 4, 4),
    .date_not_real = counts(0, 2, 0, 0, 0),
};

std::vector<Element> bars_of(const std::string& svg)
{
    std::vector<Element> bars;
    for (const Element& rect : xml_elements(svg, "rect")) {
        if (rect.count("class") && rect.at("class").rfind("bar ", 0) == 0) {
            bars.push_back(rect);
        }
    }
    return bars;
}

TEST(SummaryChart, BarsStackEachPeriodsCountsBySeverityInTimeOrder)
{
    const std::string svg = aud::summary_chart_svg(table, aud::PeriodLength::quarter);
    // The count axis: a label at the height of its count, 0 at the foot.
    const std::vector<Element> ticks = with_class(svg, "text", "count-label");
    ASSERT_GE(ticks.size(), 2u);
    EXPECT_EQ(ticks[0].at("#text"), "0");
    const double foot = number(ticks[0], "y");
    const double unit = (foot - number(ticks[1], "y")) / std::stod(ticks[1].at("#text"));
    ASSERT_GT(unit, 0);
    EXPECT_GE(std::stod(ticks.back().at("#text")), 10);  // the highest bar's count is on the axis

    const std::vector<Element> bars = bars_of(svg);
    ASSERT_EQ(bars.size(), 3u * 4);
    const std::string bands[] = {"none", "mild", "moderate", "severe"};
    const std::uint64_t expected[3][4] = {{1, 2, 0, 3}, {0, 0, 0, 0}, {4, 0, 5, 1}};
    for (std::size_t period = 0; period < 3; ++period) {
        double top = foot;
        for (std::size_t band = 0; band < 4; ++band) {
            const Element& bar = bars[period * 4 + band];
            EXPECT_EQ(bar.at("class"), "bar " + bands[band]);
            EXPECT_NEAR(number(bar, "height"), static_cast<double>(expected[period][band]) * unit, 0.02)
                << period << " " << band;
            EXPECT_NEAR(number(bar, "y") + number(bar, "height"), top, 0.02) << period << " " << band;
            top = number(bar, "y");
            EXPECT_EQ(bar.at("x"), bars[period * 4].at("x"));
        }
        if (period > 0) {
            EXPECT_GT(number(bars[period * 4], "x"), number(bars[period * 4 - 4], "x"));
        }
    }
    // The unsound screenings hatched over the foot of their bar, as many as they are.
    const std::vector<Element> unsound = with_class(svg, "rect", "not-sound");
    ASSERT_EQ(unsound.size(), 3u);
    const double not_sound[] = {1, 0, 3};
    for (std::size_t period = 0; period < 3; ++period) {
        EXPECT_NEAR(number(unsound[period], "height"), not_sound[period] * unit, 0.02);
        EXPECT_NEAR(number(unsound[period], "y") + number(unsound[period], "height"), foot, 0.02);
        EXPECT_EQ(unsound[period].at("x"), bars[period * 4].at("x"));
    }
    // Each period labelled under its bar, each bar's counts in its tooltip.
    const std::vector<Element> labels = with_class(svg, "text", "period-label");
    ASSERT_EQ(labels.size(), 3u);
    for (std::size_t period = 0; period < 3; ++period) {
        EXPECT_EQ(labels[period].at("#text"), table.periods[period].period);
        EXPECT_NEAR(number(labels[period], "x"),
                    number(bars[period * 4], "x") + number(bars[period * 4], "width") / 2, 0.02);
    }
    const std::vector<Element> titles = xml_elements(svg, "title");
    ASSERT_EQ(titles.size(), 4u);
    EXPECT_EQ(titles[1].at("#text"), "2026-Q1: 6 screenings, 1 none, 2 mild, 0 moderate, 3 severe, 1 not sound");
    EXPECT_EQ(with_class(svg, "text", "title").at(0).at("#text"), "Screenings by quarter");
    EXPECT_EQ(with_class(svg, "text", "caption").at(0).at("#text"),
              "16 screenings of 16 clients charted. Left out: 2 screenings whose recorded date is not a real date.");
}

// The count axis reaches the tallest bar, whose count is not a round one,
// and every bar stays within the plot, under the heading.
TEST(SummaryChart, TheCountAxisReachesTheTallestBarAndNoBarLeavesThePlot)
{
    for (const std::uint64_t tallest : {1u, 9u, 17u, 41u, 99u, 101u, 999u}) {
        const aud::SummaryTable one = {.periods = {{"2026-03", counts(tallest - tallest / 2, tallest / 2, 0, 0, 0)},
                                                   {"2026-04", counts(0, 1, 0, 0, 0)}}};
        const std::string svg = aud::summary_chart_svg(one, aud::PeriodLength::month);
        const std::vector<Element> ticks = with_class(svg, "text", "count-label");
        ASSERT_FALSE(ticks.empty());
        EXPECT_GE(std::stoull(ticks.back().at("#text")), tallest);
        // The plot: "M LEFT TOP V BOTTOM H RIGHT".
        const std::vector<Element> axes = with_class(svg, "path", "axes");
        ASSERT_EQ(axes.size(), 1u);
        double left = 0, top = 0, bottom = 0, right = 0;
        ASSERT_EQ(std::sscanf(axes[0].at("d").c_str(), "M%lf %lfV%lfH%lf", &left, &top, &bottom, &right), 4);
        for (const Element& bar : bars_of(svg)) {
            EXPECT_GE(number(bar, "y"), top - 0.01) << tallest;
            EXPECT_LE(number(bar, "y") + number(bar, "height"), bottom + 0.01) << tallest;
            EXPECT_GE(number(bar, "x"), left);
            EXPECT_LE(number(bar, "x") + number(bar, "width"), right);
        }
        const double highest_label = number(ticks.back(), "y");
        EXPECT_GE(highest_label, top - 0.01) << tallest;
    }
}

// Screenings dated in the future are a note under the plot, not periods.
TEST(SummaryChart, ScreeningsInTheFutureAreANoteNotBars)
{
    aud::SummaryTable later = table;
    later.future = counts(0, 1, 0, 2, 0);
    const std::string svg = aud::summary_chart_svg(later, aud::PeriodLength::quarter);
    EXPECT_EQ(bars_of(svg).size(), 3u * 4);
    const std::vector<Element> captions = with_class(svg, "text", "caption");
    ASSERT_EQ(captions.size(), 4u);
    EXPECT_EQ(captions[1].at("#text"),
              "Also left out: 3 screenings dated after today by this computer's clock (a typo in the year?).");
    EXPECT_EQ(with_class(aud::summary_chart_svg(table, aud::PeriodLength::quarter), "text", "caption").size(), 3u);
}

// Ten years by month: the labels at a step that keeps them apart, every
// text within the canvas, in a browser too.
TEST(SummaryChart, ManyPeriodsAreLabelledApartAndWithinTheCanvas)
{
    aud::SummaryTable months;
    for (int month = 0; month < 120; ++month) {
        char name[16];
        std::snprintf(name, sizeof name, "%04d-%02d", 2016 + month / 12, month % 12 + 1);
        months.periods.push_back({name, counts(static_cast<std::uint64_t>(month % 5), 1, 2,
                                               static_cast<std::uint64_t>(month % 3), 1)});
    }
    months.future = counts(0, 0, 0, 1, 0);  // a fourth caption line
    const std::string svg = aud::summary_chart_svg(months, aud::PeriodLength::month);
    EXPECT_EQ(bars_of(svg).size(), 120u * 4);
    const std::vector<Element> labels = with_class(svg, "text", "period-label");
    ASSERT_GE(labels.size(), 2u);
    for (std::size_t i = 1; i < labels.size(); ++i) {
        // Seven characters, each at most 0.75 of the 12 font size wide.
        EXPECT_GT(number(labels[i], "x") - number(labels[i - 1], "x"), 7 * 0.75 * 12) << i;
    }

    TempDir dir;
    const std::optional<aud::test::Layout> layout = aud::test::browser_layout(dir, svg);
    if (!layout) {
        GTEST_SKIP() << "chromium is not installed (Debian package chromium): the layout was not checked";
    }
    std::vector<aud::test::TextBox> shown;
    for (const aud::test::TextBox& text : layout->texts) {
        EXPECT_TRUE(aud::test::within(text, *layout)) << text.name << " at " << text.x << "," << text.y;
        if (text.name == "period-label") {
            shown.push_back(text);
        }
    }
    for (std::size_t i = 1; i < shown.size(); ++i) {
        EXPECT_FALSE(aud::test::overlap(shown[i - 1], shown[i])) << i;
    }
}

}  // namespace

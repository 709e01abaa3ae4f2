/*
 * Draws a SummaryTable as a standalone SVG bar chart. It first scales the count axis from the
 * highest shown screening count, then builds each period's bar, tooltip and label into a string
 * and gathers the captions. Only then does it open the frame, because the frame's height depends
 * on how many captions there are. Grid lines go under the bars and the axes over them, followed by
 * the legend and the captions. Every count passes through the CountMarks, so a withheld cell is
 * written only as its mark and is never drawn to its own height.
 */
#include "history/summary_chart.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "history/svg.h"

namespace aud {
namespace {

// These are the SVG's size and the plot box inside it; the legend sits right of plot_right and the
// captions below plot_bottom.
constexpr double view_width = 800;
constexpr double view_height = 520;
constexpr double plot_left = 70;
constexpr double plot_right = 660;
constexpr double plot_top = 70;
constexpr double plot_bottom = 400;
constexpr double label_size = 12;
constexpr std::string_view withheld_colour = "#c8c8c8";
constexpr SvgPlot plot{plot_left, plot_right, plot_top, plot_bottom};

// The step between the count axis's labels: 1, 2 or 5 times a power of ten,
// the smallest that labels the highest count with at most eight steps.
std::uint64_t count_step(std::uint64_t highest)
{
    // Tries the steps 1, 2, 5, 10, 20, 50 and so on, returning the first one at which eight steps
    // reach the highest count. For 37, 8*5 = 40 is the first to reach it, so the step is 5.
    for (std::uint64_t power = 1;; power *= 10) {
        for (const std::uint64_t factor : {1, 2, 5}) {
            if (highest <= 8 * factor * power) {
                return factor * power;
            }
        }
    }
}

std::string rect(const std::string& what, double x, double y, double width, double height, const std::string& rest)
{
    return "<rect class=\"" + what + "\" x=\"" + svg_number(x) + "\" y=\"" + svg_number(y) + "\" width=\"" +
           svg_number(width) + "\" height=\"" + svg_number(height) + "\" " + rest + "/>\n";
}

}  // namespace

std::string summary_chart_svg(const SummaryTable& table, PeriodLength length)
{
    return summary_chart_svg(table, length, CountMarks{});
}

std::string summary_chart_svg(const SummaryTable& table, PeriodLength length, const CountMarks& marks)
{
    // These are column positions in the rows the marks index. They follow the header's order:
    // screenings, clients, first time, one column per band, and not sound last.
    constexpr std::size_t screenings = 0, clients = 1, first_band = 3, not_sound = summary_count_columns - 1;
    const std::string ink(chart_ink);
    const SeverityBandTable& bands = severity_band_table();
    const std::string word(period_word(length));
    const bool withholding = !marks.lines.empty();
    // A count of a line as SVG text: "3 screenings", "&lt;11 screenings", "* screenings".
    const auto count_of = [&](std::size_t line, std::size_t column, std::uint64_t count, std::string_view one) {
        return marks.shown(line, column) == CountShown::exact
                   ? counted(count, one)
                   : xml_text(marks.text(line, column, count)) + " " + std::string(one) + "s";
    };

    // The count axis, from 0 to the first label at or above the highest
    // count shown (a withheld one counts as N).
    std::uint64_t highest = 0;
    for (std::size_t i = 0; i < table.periods.size(); ++i) {
        // Only period rows set the axis, and a withheld screening count is taken as marks.below.
        highest = std::max(highest, marks.shown(i, screenings) == CountShown::exact ? table.periods[i].counts.screenings
                                                                                   : marks.below);
    }
    const std::uint64_t step = count_step(std::max<std::uint64_t>(highest, 1));
    // The top is the highest count rounded up to a whole step, at least 1. With highest 37 and
    // step 5, the top is 40 and one screening is 330/40 = 8.25 high; with no screenings, the step
    // and the top are both 1.
    const std::uint64_t top = (std::max<std::uint64_t>(highest, 1) + step - 1) / step * step;
    const double unit = (plot_bottom - plot_top) / static_cast<double>(top);  // the height of one screening

    // One bar per period; the period labels at a step that keeps them apart.
    std::string bars;
    bool withheld_bands = false;  // a bar holds a "withheld" rect
    const double slot = (plot_right - plot_left) / static_cast<double>(std::max<std::size_t>(table.periods.size(), 1));
    const double bar = slot * 0.7;
    double widest = 0;
    for (const PeriodRow& row : table.periods) {
        widest = std::max(widest, text_width(row.period, label_size));
    }
    // Labels every label_step-th period, starting at the first. With 24 periods each slot is
    // 590/24 ≈ 24.6 wide; a widest label of 45 needs (45+8)/24.6 ≈ 2.2 slots, so every third
    // period is labelled.
    const auto label_step = static_cast<std::size_t>(std::max(1.0, std::ceil((widest + 8) / slot)));
    for (std::size_t i = 0; i < table.periods.size(); ++i) {
        const PeriodRow& row = table.periods[i];
        const auto shown = [&](std::size_t column) { return marks.shown(i, column) == CountShown::exact; };
        const auto text = [&](std::size_t column, std::uint64_t count) {
            return xml_text(marks.text(i, column, count));
        };
        const double x = plot_left + slot * static_cast<double>(i) + (slot - bar) / 2;
        std::string title = row.period + ": " + count_of(i, screenings, row.counts.screenings, "screening");
        bars += "<g class=\"period\">";
        if (!shown(screenings)) {
            bars += "<text class=\"withheld-label\" x=\"" + svg_number(x + bar / 2) + "\" y=\"" +
                    svg_number(plot_bottom - 6) + "\" text-anchor=\"middle\">" + text(screenings, 0) + "</text>";
        }
        double base = plot_bottom;
        std::uint64_t stacked = 0;
        bool partly_withheld = false;  // some severities of a bar drawn
        for (std::size_t band = 0; band < bands.size(); ++band) {
            const std::uint64_t count = row.counts.by_band[band];
            title += ", " + text(first_band + band, count) + " " + std::string(bands[band].name);
            // A band is drawn only when both the bar's screenings and that band are shown.
            // partly_withheld is set only when the screenings are shown, so a bar whose total is
            // withheld gets no grey rect.
            if (!shown(screenings) || !shown(first_band + band)) {
                partly_withheld = partly_withheld || shown(screenings);
                continue;
            }
            const double height = static_cast<double>(count) * unit;
            // Bands stack upward from plot_bottom in table order. A zero band has no height and a
            // stroke width of 0, so it leaves no line.
            bars += rect("bar " + std::string(bands[band].name), x, base - height, bar, height,
                         "fill=\"" + std::string(band_colours[band]) + "\" stroke=\"" + ink + "\" stroke-width=\"" +
                             (height > 0 ? "0.5" : "0") + "\"");
            base -= height;
            stacked += count;
        }
        if (partly_withheld) {
            // What the table's screenings leave above the severities shown.
            const double height = static_cast<double>(row.counts.screenings - stacked) * unit;
            bars += rect("bar withheld", x, base - height, bar, height,
                         "fill=\"" + std::string(withheld_colour) + "\" stroke=\"" + ink + "\" stroke-width=\"0.5\"");
            withheld_bands = true;
        }
        // Drawn after the bands, so the hatching lies over the foot of the bar.
        if (shown(screenings) && shown(not_sound)) {
            const double unsound = static_cast<double>(row.counts.not_sound) * unit;
            bars += rect("not-sound", x, plot_bottom - unsound, bar, unsound, "fill=\"url(#hatch)\"");
        }
        bars += "<title>" + title + ", " + text(not_sound, row.counts.not_sound) + " not sound</title></g>\n";
        if (i % label_step == 0) {
            bars += "<text class=\"period-label\" x=\"" + svg_number(x + bar / 2) + "\" y=\"" +
                    svg_number(plot_bottom + 18) + "\" text-anchor=\"middle\">" + row.period + "</text>\n";
        }
    }

    std::vector<std::string> captions = {
        count_of(total_line(table), screenings, table.total.screenings, "screening") + " of " +
        count_of(total_line(table), clients, table.total.clients, "client") + " charted. Left out: " +
        count_of(date_not_real_line(table), screenings, table.date_not_real.screenings, "screening") +
        " whose recorded date is not a real date."};
    if (table.future.screenings > 0) {
        captions.push_back("Also left out: " +
                           count_of(future_line(table), screenings, table.future.screenings, "screening") +
                           " dated after today by this computer's clock (a typo in the year?).");
    }
    captions.push_back("Hatched: not sound (a problem, or specifiers missing or uncertain), as many as they are.");
    captions.push_back("Each bar gives its counts when pointed at.");
    if (withholding) {
        // With below at 11, the counts 1 to 10 read as &lt;11; the escape keeps the SVG text
        // well-formed.
        captions.push_back("Withheld: counts from 1 to " + std::to_string(marks.below - 1) + ", shown as &lt;" +
                           std::to_string(marks.below) + ", and, shown as *, counts that would reveal them.");
    }
    if (withheld_bands) {
        captions.push_back("Grey: screenings whose severity is withheld.");
    }

    // Room under the plot for every caption line.
    const double height = view_height + 20 * static_cast<double>(std::max<std::size_t>(captions.size(), 4) - 4);
    std::string svg = svg_frame_start(
        {.width = view_width,
         .height = height,
         .title = "Alcohol use disorder screenings by " + word,
         .defs = "<pattern id=\"hatch\" width=\"6\" height=\"6\" patternUnits=\"userSpaceOnUse\" "
                 "patternTransform=\"rotate(45)\"><line x1=\"0\" y1=\"0\" x2=\"0\" y2=\"6\" stroke=\"" + ink +
                 "\" stroke-width=\"2\"/></pattern>",
         .heading = "Screenings by " + word,
         .subheading = "alcohol use disorder screenings by severity"});
    // One grid line per step from 0 to the top, drawn before the bars so that the bars cover them.
    for (std::uint64_t count = 0; count <= top; count += step) {
        svg += svg_value_line(plot, plot_bottom - static_cast<double>(count) * unit, std::to_string(count), "#d5dde6",
                              "count-label");
    }
    svg += svg_value_axis_title(plot, 20, "screenings");
    svg += bars;
    svg += svg_axes(plot);

    // The legend: the bands from the top down, as they stack, then the hatching.
    double y = plot_top;
    // Counts down so that the legend's top entry is the highest band, as the bars stack; each
    // entry sits 22 below the one before.
    for (std::size_t band = bands.size(); band-- > 0;) {
        svg += rect("legend", plot_right + 16, y, 14, 14,
                    "fill=\"" + std::string(band_colours[band]) + "\" stroke=\"" + ink + "\" stroke-width=\"0.5\"");
        svg += "<text class=\"legend-label\" x=\"" + svg_number(plot_right + 36) + "\" y=\"" + svg_number(y + 11) +
               "\">" + std::string(bands[band].name) + "</text>\n";
        y += 22;
    }
    svg += rect("legend", plot_right + 16, y, 14, 14, "fill=\"url(#hatch)\" stroke=\"" + ink + "\" stroke-width=\"0.5\"");
    svg += "<text class=\"legend-label\" x=\"" + svg_number(plot_right + 36) + "\" y=\"" + svg_number(y + 11) +
           "\">not sound</text>\n";
    if (withheld_bands) {
        y += 22;
        svg += rect("legend", plot_right + 16, y, 14, 14,
                    "fill=\"" + std::string(withheld_colour) + "\" stroke=\"" + ink + "\" stroke-width=\"0.5\"");
        svg += "<text class=\"legend-label\" x=\"" + svg_number(plot_right + 36) + "\" y=\"" + svg_number(y + 11) +
               "\">withheld</text>\n";
    }
    svg += svg_captions(plot_left, plot_bottom + 50, captions);
    svg += "</svg>\n";
    return svg;
}

}  // namespace aud

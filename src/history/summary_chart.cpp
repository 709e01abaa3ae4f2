#include "history/summary_chart.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "history/svg.h"

namespace aud {
namespace {

constexpr double view_width = 800;
constexpr double view_height = 520;
constexpr double plot_left = 70;
constexpr double plot_right = 660;
constexpr double plot_top = 70;
constexpr double plot_bottom = 400;
constexpr double label_size = 12;
constexpr SvgPlot plot{plot_left, plot_right, plot_top, plot_bottom};

// The step between the count axis's labels: 1, 2 or 5 times a power of ten,
// the smallest that labels the highest count with at most eight steps.
std::uint64_t count_step(std::uint64_t highest)
{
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
    const std::string ink(chart_ink);
    const SeverityBandTable& bands = severity_band_table();
    const std::string word(period_word(length));
    std::string svg = svg_frame_start(
        {.width = view_width,
         .height = view_height,
         .title = "Alcohol use disorder screenings by " + word,
         .defs = "<pattern id=\"hatch\" width=\"6\" height=\"6\" patternUnits=\"userSpaceOnUse\" "
                 "patternTransform=\"rotate(45)\"><line x1=\"0\" y1=\"0\" x2=\"0\" y2=\"6\" stroke=\"" + ink +
                 "\" stroke-width=\"2\"/></pattern>",
         .heading = "Screenings by " + word,
         .subheading = "alcohol use disorder screenings by severity"});

    // The count axis, from 0 to the first label at or above the highest count.
    std::uint64_t highest = 0;
    for (const PeriodRow& row : table.periods) {
        highest = std::max(highest, row.counts.screenings);
    }
    const std::uint64_t step = count_step(std::max<std::uint64_t>(highest, 1));
    const std::uint64_t top = (std::max<std::uint64_t>(highest, 1) + step - 1) / step * step;
    const double unit = (plot_bottom - plot_top) / static_cast<double>(top);  // the height of one screening
    for (std::uint64_t count = 0; count <= top; count += step) {
        svg += svg_value_line(plot, plot_bottom - static_cast<double>(count) * unit, std::to_string(count), "#d5dde6",
                              "count-label");
    }
    svg += svg_value_axis_title(plot, 20, "screenings");

    // One bar per period; the period labels at a step that keeps them apart.
    const double slot = (plot_right - plot_left) / static_cast<double>(std::max<std::size_t>(table.periods.size(), 1));
    const double bar = slot * 0.7;
    double widest = 0;
    for (const PeriodRow& row : table.periods) {
        widest = std::max(widest, text_width(row.period, label_size));
    }
    const auto label_step = static_cast<std::size_t>(std::max(1.0, std::ceil((widest + 8) / slot)));
    for (std::size_t i = 0; i < table.periods.size(); ++i) {
        const PeriodRow& row = table.periods[i];
        const double x = plot_left + slot * static_cast<double>(i) + (slot - bar) / 2;
        std::string title = row.period + ": " + counted(row.counts.screenings, "screening");
        svg += "<g class=\"period\">";
        double base = plot_bottom;
        for (std::size_t band = 0; band < bands.size(); ++band) {
            const double height = static_cast<double>(row.counts.by_band[band]) * unit;
            svg += rect("bar " + std::string(bands[band].name), x, base - height, bar, height,
                        "fill=\"" + std::string(band_colours[band]) + "\" stroke=\"" + ink + "\" stroke-width=\"" +
                            (height > 0 ? "0.5" : "0") + "\"");
            base -= height;
            title += ", " + std::to_string(row.counts.by_band[band]) + " " + std::string(bands[band].name);
        }
        const double unsound = static_cast<double>(row.counts.not_sound) * unit;
        svg += rect("not-sound", x, plot_bottom - unsound, bar, unsound, "fill=\"url(#hatch)\"");
        svg += "<title>" + title + ", " + std::to_string(row.counts.not_sound) + " not sound</title></g>\n";
        if (i % label_step == 0) {
            svg += "<text class=\"period-label\" x=\"" + svg_number(x + bar / 2) + "\" y=\"" +
                   svg_number(plot_bottom + 18) + "\" text-anchor=\"middle\">" + row.period + "</text>\n";
        }
    }
    svg += svg_axes(plot);

    // The legend: the bands from the top down, as they stack, then the hatching.
    double y = plot_top;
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

    std::vector<std::string> captions = {counted(table.total.screenings, "screening") + " of " +
                                         counted(table.total.clients, "client") + " charted. Left out: " +
                                         counted(table.date_not_real.screenings, "screening") +
                                         " whose recorded date is not a real date."};
    if (table.future.screenings > 0) {
        captions.push_back("Also left out: " + counted(table.future.screenings, "screening") +
                           " dated after today by this computer's clock (a typo in the year?).");
    }
    captions.push_back("Hatched: not sound (a problem, or specifiers missing or uncertain), as many as they are.");
    captions.push_back("Each bar gives its counts when pointed at.");
    svg += svg_captions(plot_left, plot_bottom + 50, captions);
    svg += "</svg>\n";
    return svg;
}

}  // namespace aud

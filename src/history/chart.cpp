#include "history/chart.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <string_view>

#include "dsm5/assessment.h"
#include "dsm5/severity.h"
#include "util/text.h"

namespace aud {
namespace {

constexpr int highest_score = static_cast<int>(criterion_count);
constexpr double view_width = 800;
constexpr double plot_left = 90;
constexpr double plot_right = 680;
constexpr double plot_top = 70;
constexpr double score_step = 30;  // the height of one point of score
constexpr double plot_bottom = plot_top + (highest_score + 1) * score_step;
constexpr double view_height = plot_bottom + 110;
constexpr double edge_room = 30;  // between the plot's sides and the first and last screening
constexpr std::string_view ink = "#1f3b5c";

// One colour per band, from no disorder to severe, in table order.
constexpr std::array<std::string_view, std::tuple_size_v<SeverityBandTable>> band_colours = {
    "#dcefdc", "#fdf3c4", "#fddcb5", "#f8c6c6"};

// Scores are whole numbers; each has a row of its own, half a step above and
// below its line, so a band holds its scores' rows whole.
double y_of(double score)
{
    return plot_bottom - (score + 0.5) * score_step;
}

// A coordinate with at most two decimals, without trailing zeros.
std::string number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    std::string shown = text;
    shown.erase(shown.find_last_not_of('0') + 1);
    if (shown.back() == '.') {
        shown.pop_back();
    }
    return shown == "-0" ? "0" : shown;
}

// Recorded words as XML character data: the markup characters escaped, a
// control character as \xNN, and a byte that is not UTF-8 (or a character
// XML does not allow) as U+FFFD.
std::string xml_text(std::string_view text)
{
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        const std::optional<char32_t> c = next_code_point(text, at);
        if (!c || *c == 0xfffe || *c == 0xffff) {
            append_code_point(out, 0xfffd);
        } else if (*c < 0x20 || *c == 0x7f) {
            out += hex_byte(static_cast<unsigned char>(*c));
        } else if (*c == '&') {
            out += "&amp;";
        } else if (*c == '<') {
            out += "&lt;";
        } else if (*c == '>') {
            out += "&gt;";
        } else if (*c == '"') {
            out += "&quot;";
        } else {
            append_code_point(out, *c);
        }
    }
    return out;
}

std::string counted(std::size_t count, std::string_view one)
{
    return std::to_string(count) + " " + std::string(one) + (count == 1 ? "" : "s");
}

// Time along x: the first and last screening `edge_room` inside the plot's
// sides, days to scale between them; a single day in the middle.
struct TimeAxis {
    long first = 0;
    long last = 0;
    double scale = 0;  // per day; 0 for a single day

    double x_of(long days) const
    {
        return scale == 0 ? (plot_left + plot_right) / 2 : plot_left + edge_room + (days - first) * scale;
    }
};

struct DateTick {
    double x;
    std::string label;
};

// Month starts within the plot, every month or every few months or years so
// that no more than seven are labelled; when none falls within it, the
// first and last dates themselves.
std::vector<DateTick> date_ticks(const TimeAxis& axis, const CalendarDate& first, const CalendarDate& last)
{
    static constexpr std::array<std::string_view, 12> months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::vector<DateTick> ticks;
    if (axis.scale > 0) {
        const double lowest = axis.first - edge_room / axis.scale;
        const double highest = axis.last + edge_room / axis.scale;
        std::vector<std::pair<long, long>> starts;  // month number since year 0, day
        constexpr std::chrono::months one_month{1};
        for (auto month = first.year() / first.month() - one_month; month <= last.year() / last.month() + one_month;
             month += one_month) {
            const long day = days_since_epoch(month / std::chrono::day(1));
            if (day >= lowest && day <= highest) {
                starts.emplace_back(static_cast<int>(month.year()) * 12L + static_cast<unsigned>(month.month()) - 1,
                                    day);
            }
        }
        static constexpr long steps[] = {1, 2, 3, 6, 12, 24, 60, 120, 240, 600, 1200, 2400, 6000, 12000, 24000, 60000};
        for (const long step : steps) {
            const auto labelled = std::count_if(starts.begin(), starts.end(),
                                                [&](const auto& start) { return start.first % step == 0; });
            if (labelled <= 7) {
                for (const auto& [month, day] : starts) {
                    if (month % step == 0) {
                        const std::string year = std::to_string(month / 12);
                        ticks.push_back({axis.x_of(day), step < 12 ? std::string(months[month % 12]) + " " + year : year});
                    }
                }
                break;
            }
        }
    }
    if (ticks.empty()) {
        ticks.push_back({axis.x_of(axis.first), recorded_form(first)});
        if (axis.last != axis.first) {
            ticks.push_back({axis.x_of(axis.last), recorded_form(last)});
        }
    }
    return ticks;
}

}  // namespace

std::string chart_svg(const ClientKey& client, const std::vector<CourseEntry>& course)
{
    std::vector<const CourseEntry*> charted;
    for (const CourseEntry& entry : course) {
        if (entry.time.date) {
            charted.push_back(&entry);
        }
    }
    const std::size_t left_out = course.size() - charted.size();

    const std::string width = number(view_width);
    const std::string height = number(view_height);
    const std::string name = xml_text(client.first_name) + " " + xml_text(client.last_name) + ", born " +
                             xml_text(client.date_of_birth);
    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + width + "\" height=\"" +
                      height + "\" viewBox=\"0 0 " + width + " " + height +
                      "\" font-family=\"sans-serif\" font-size=\"12\" fill=\"" + std::string(ink) + "\">\n";
    svg += "<title>" + name + ": alcohol use disorder screenings</title>\n";
    svg += "<rect x=\"0\" y=\"0\" width=\"" + width + "\" height=\"" + height + "\" fill=\"#ffffff\"/>\n";
    svg += "<text class=\"title\" x=\"" + number(view_width / 2) +
           "\" y=\"30\" text-anchor=\"middle\" font-size=\"18\" font-weight=\"bold\">" + name + "</text>\n";
    svg += "<text class=\"subtitle\" x=\"" + number(view_width / 2) +
           "\" y=\"50\" text-anchor=\"middle\">DSM-5 criteria for alcohol use disorder met, screening by "
           "screening</text>\n";

    // The severity bands, each labelled beside the plot.
    const SeverityBandTable& bands = severity_band_table();
    for (std::size_t i = 0; i < bands.size(); ++i) {
        const double top = y_of(std::min(bands[i].highest, highest_score) + 0.5);
        const double bottom = y_of(std::max(bands[i].lowest.value_or(0), 0) - 0.5);
        const std::string band_name(bands[i].name);
        svg += "<rect class=\"band\" id=\"band-" + band_name + "\" x=\"" + number(plot_left) + "\" y=\"" +
               number(top) + "\" width=\"" + number(plot_right - plot_left) + "\" height=\"" + number(bottom - top) +
               "\" fill=\"" + std::string(band_colours[i]) + "\"/>\n";
        svg += "<text class=\"band-label\" x=\"" + number(plot_right + 8) + "\" y=\"" + number((top + bottom) / 2) +
               "\" dy=\"4\">" + band_name + "</text>\n";
    }

    // The score axis: a line and a label for every score.
    for (int score = 0; score <= highest_score; ++score) {
        const std::string y = number(y_of(score));
        svg += "<line x1=\"" + number(plot_left) + "\" y1=\"" + y + "\" x2=\"" + number(plot_right) + "\" y2=\"" + y +
               "\" stroke=\"#ffffff\" stroke-width=\"1\"/>\n";
        svg += "<text class=\"score-label\" x=\"" + number(plot_left - 8) + "\" y=\"" + y +
               "\" dy=\"4\" text-anchor=\"end\">" + std::to_string(score) + "</text>\n";
    }
    svg += "<text class=\"axis-title\" transform=\"rotate(-90)\" x=\"" + number(-(plot_top + plot_bottom) / 2) +
           "\" y=\"40\" text-anchor=\"middle\">score: criteria met (0 to " + std::to_string(highest_score) +
           ")</text>\n";

    // The time axis.
    TimeAxis axis;
    if (!charted.empty()) {
        axis.first = days_since_epoch(*charted.front()->time.date);
        axis.last = days_since_epoch(*charted.back()->time.date);
        if (axis.last > axis.first) {
            axis.scale = (plot_right - plot_left - 2 * edge_room) / static_cast<double>(axis.last - axis.first);
        }
        for (const DateTick& tick : date_ticks(axis, *charted.front()->time.date, *charted.back()->time.date)) {
            const std::string x = number(tick.x);
            svg += "<line x1=\"" + x + "\" y1=\"" + number(plot_top) + "\" x2=\"" + x + "\" y2=\"" +
                   number(plot_bottom + 5) + "\" stroke=\"#8a9bb0\" stroke-width=\"0.5\"/>\n";
            svg += "<text class=\"date-label\" x=\"" + x + "\" y=\"" + number(plot_bottom + 20) +
                   "\" text-anchor=\"middle\">" + tick.label + "</text>\n";
        }
    }
    svg += "<text class=\"axis-title\" x=\"" + number((plot_left + plot_right) / 2) + "\" y=\"" +
           number(plot_bottom + 42) + "\" text-anchor=\"middle\">date of screening</text>\n";
    svg += "<path d=\"M" + number(plot_left) + " " + number(plot_top) + "V" + number(plot_bottom) + "H" +
           number(plot_right) + "\" fill=\"none\" stroke=\"" + std::string(ink) + "\" stroke-width=\"1\"/>\n";

    // The sound screenings joined in time order, then every point over the line.
    struct Point {
        std::string x, y;
        const CourseEntry* entry;
    };
    std::vector<Point> points;
    for (const CourseEntry* entry : charted) {
        const int shown_score = std::clamp(entry->score, 0, highest_score);
        points.push_back({number(axis.x_of(days_since_epoch(*entry->time.date))), number(y_of(shown_score)), entry});
    }
    std::string line;
    std::size_t joined = 0;
    for (const Point& point : points) {
        if (point.entry->sound) {
            line += (line.empty() ? "" : " ") + point.x + "," + point.y;
            ++joined;
        }
    }
    if (joined >= 2) {
        svg += "<polyline class=\"course\" points=\"" + line + "\" fill=\"none\" stroke=\"" + std::string(ink) +
               "\" stroke-width=\"2\"/>\n";
    }
    for (const Point& point : points) {
        const bool sound = point.entry->sound;
        svg += "<circle class=\"point " + std::string(sound ? "sound" : "not-sound") + "\" cx=\"" + point.x +
               "\" cy=\"" + point.y + "\" r=\"6\" fill=\"" + std::string(sound ? ink : "#ffffff") + "\" stroke=\"" +
               std::string(ink) + "\" stroke-width=\"2\"/>\n";
        svg += "<text class=\"point-label\" x=\"" + point.x + "\" y=\"" + point.y +
               "\" dy=\"-11\" text-anchor=\"middle\" font-weight=\"bold\">" + std::to_string(point.entry->score) +
               "</text>\n";
    }

    svg += "<text class=\"caption\" x=\"" + number(plot_left) + "\" y=\"" + number(plot_bottom + 72) + "\">Charted: " +
           counted(charted.size(), "screening") + ". Left out: " + counted(left_out, "screening") +
           " whose recorded date is not a real date.</text>\n";
    svg += "<text class=\"caption\" x=\"" + number(plot_left) + "\" y=\"" + number(plot_bottom + 92) +
           "\">Filled: sound, joined in time order. Hollow: not sound (a problem, or specifiers missing or "
           "uncertain).</text>\n";
    svg += "</svg>\n";
    return svg;
}

}  // namespace aud

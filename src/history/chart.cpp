#include "history/chart.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <string_view>

#include "dsm5/assessment.h"
#include "dsm5/severity.h"
#include "history/svg.h"

namespace aud {
namespace {

constexpr int highest_score = static_cast<int>(criterion_count);
constexpr double view_width = 800;
constexpr double plot_left = 90;
constexpr double plot_right = 680;
constexpr double plot_top = 70;
constexpr double score_step = 30;  // the height of one point of score
constexpr double plot_bottom = plot_top + (highest_score + 1) * score_step;
constexpr double view_height = plot_bottom + 130;
constexpr double edge_room = 30;  // between the plot's sides and the first and last screening
constexpr double title_margin = 20;     // between the title and the canvas's sides
constexpr double title_size = svg_heading_size;
constexpr SvgPlot plot{plot_left, plot_right, plot_top, plot_bottom};
constexpr double label_size = 12;  // of a point's label

// Scores are whole numbers; each has a row of its own, half a step above and
// below its line, so a band holds its scores' rows whole.
double y_of(double score)
{
    return plot_bottom - (score + 0.5) * score_step;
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

// The title: the client's names and date of birth, each word shortened
// with an ellipsis where the whole would not fit between the margins, the
// date of birth given at least a third of the room.
std::string title_of(const ClientKey& client)
{
    const double room = view_width - 2 * title_margin;
    const double birth_room = std::min(text_width(client.date_of_birth, title_size), room / 3);
    const double names_room = room - text_width(", born ", title_size) - birth_room;
    const double space = text_width(" ", title_size);
    double first_room = text_width(client.first_name, title_size);
    double last_room = text_width(client.last_name, title_size);
    if (first_room + space + last_room > names_room) {
        const double half = (names_room - space) / 2;
        if (first_room <= half) {
            last_room = names_room - space - first_room;
        } else if (last_room <= half) {
            first_room = names_room - space - last_room;
        } else {
            first_room = last_room = half;
        }
    }
    return fitted_xml_text(client.first_name, first_room, title_size) + " " +
           fitted_xml_text(client.last_name, last_room, title_size) + ", born " +
           fitted_xml_text(client.date_of_birth, birth_room, title_size);
}

// Where one screening is drawn.
struct Point {
    double x, y;
    const CourseEntry* entry;
};

// Every screening at its date to scale and the height of its score (a score
// outside 0 to 11 at the nearest end); those of one day side by side around
// it, as close as their size allows, all within the plot.
std::vector<Point> points_of(const std::vector<const CourseEntry*>& charted, const TimeAxis& axis, double radius)
{
    std::vector<Point> points;
    for (std::size_t at = 0; at < charted.size();) {
        const CalendarDate day = *charted[at]->time.date;
        std::size_t end = at;
        while (end < charted.size() && *charted[end]->time.date == day) {
            ++end;
        }
        const double count = static_cast<double>(end - at);
        const double room = plot_right - plot_left - 2 * radius;
        const double step = count > 1 ? std::min(2 * radius + 1, room / (count - 1)) : 0;
        const double width = step * (count - 1);
        const double centre = axis.x_of(days_since_epoch(day));
        const double left = std::clamp(centre - width / 2, plot_left + radius, plot_right - radius - width);
        for (std::size_t i = at; i < end; ++i) {
            const int shown_score = std::clamp(charted[i]->score, 0, highest_score);
            points.push_back({left + step * static_cast<double>(i - at), y_of(shown_score), charted[i]});
        }
        at = end;
    }
    return points;
}

// The points that get their score as a label above them, so that no two
// labels overlap: the first, the last, the highest and the lowest in turn,
// then the others in time order, each where its label finds room.
struct Label {
    double x, y;  // the middle of its baseline
    const Point* point;
};

std::vector<Label> labels_of(const std::vector<Point>& points, double radius)
{
    std::vector<std::size_t> order;
    if (!points.empty()) {
        const auto score = [&](std::size_t i) { return points[i].entry->score; };
        std::size_t highest = 0, lowest = 0;
        for (std::size_t i = 1; i < points.size(); ++i) {
            highest = score(i) > score(highest) ? i : highest;
            lowest = score(i) < score(lowest) ? i : lowest;
        }
        order = {0, points.size() - 1, highest, lowest};
        for (std::size_t i = 1; i + 1 < points.size(); ++i) {
            order.push_back(i);
        }
    }
    struct Box {
        double left, right, top, bottom;
    };
    std::vector<Box> taken;
    std::vector<bool> labelled(points.size(), false);
    std::vector<Label> labels;
    for (const std::size_t i : order) {
        if (labelled[i]) {
            continue;
        }
        const Point& point = points[i];
        const double width = text_width(std::to_string(point.entry->score), label_size);
        const double baseline = point.y - radius - 5;
        const Box box{point.x - width / 2 - 1, point.x + width / 2 + 1, baseline - label_size, baseline + 3};
        const bool free = std::none_of(taken.begin(), taken.end(), [&](const Box& other) {
            return box.left < other.right && other.left < box.right && box.top < other.bottom &&
                   other.top < box.bottom;
        });
        if (free) {
            taken.push_back(box);
            labelled[i] = true;
            labels.push_back({point.x, baseline, &point});
        }
    }
    std::sort(labels.begin(), labels.end(), [](const Label& a, const Label& b) { return a.point < b.point; });
    return labels;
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
    const std::string ink(chart_ink);

    std::string svg = svg_frame_start({.width = view_width,
                                       .height = view_height,
                                       .title = xml_text(client.first_name) + " " + xml_text(client.last_name) +
                                                ", born " + xml_text(client.date_of_birth) +
                                                ": alcohol use disorder screenings",
                                       .defs = "",
                                       .heading = title_of(client),
                                       .subheading = "DSM-5 criteria for alcohol use disorder met, screening by "
                                                     "screening"});

    // The severity bands, each labelled beside the plot.
    const SeverityBandTable& bands = severity_band_table();
    for (std::size_t i = 0; i < bands.size(); ++i) {
        const double top = y_of(std::min(bands[i].highest, highest_score) + 0.5);
        const double bottom = y_of(std::max(bands[i].lowest.value_or(0), 0) - 0.5);
        const std::string band_name(bands[i].name);
        svg += "<rect class=\"band\" id=\"band-" + band_name + "\" x=\"" + svg_number(plot_left) + "\" y=\"" +
               svg_number(top) + "\" width=\"" + svg_number(plot_right - plot_left) + "\" height=\"" +
               svg_number(bottom - top) + "\" fill=\"" + std::string(band_colours[i]) + "\"/>\n";
        svg += "<text class=\"band-label\" x=\"" + svg_number(plot_right + 8) + "\" y=\"" +
               svg_number((top + bottom) / 2) + "\" dy=\"4\">" + band_name + "</text>\n";
    }

    // The score axis: a line and a label for every score.
    for (int score = 0; score <= highest_score; ++score) {
        svg += svg_value_line(plot, y_of(score), std::to_string(score), "#ffffff", "score-label");
    }
    svg += svg_value_axis_title(plot, 40, "score: criteria met (0 to " + std::to_string(highest_score) + ")");

    // The time axis.
    TimeAxis axis;
    if (!charted.empty()) {
        axis.first = days_since_epoch(*charted.front()->time.date);
        axis.last = days_since_epoch(*charted.back()->time.date);
        if (axis.last > axis.first) {
            axis.scale = (plot_right - plot_left - 2 * edge_room) / static_cast<double>(axis.last - axis.first);
        }
        for (const DateTick& tick : date_ticks(axis, *charted.front()->time.date, *charted.back()->time.date)) {
            const std::string x = svg_number(tick.x);
            svg += "<line x1=\"" + x + "\" y1=\"" + svg_number(plot_top) + "\" x2=\"" + x + "\" y2=\"" +
                   svg_number(plot_bottom + 5) + "\" stroke=\"#8a9bb0\" stroke-width=\"0.5\"/>\n";
            svg += "<text class=\"date-label\" x=\"" + x + "\" y=\"" + svg_number(plot_bottom + 20) +
                   "\" text-anchor=\"middle\">" + tick.label + "</text>\n";
        }
    }
    svg += "<text class=\"axis-title\" x=\"" + svg_number((plot_left + plot_right) / 2) + "\" y=\"" +
           svg_number(plot_bottom + 42) + "\" text-anchor=\"middle\">date of screening</text>\n";
    svg += svg_axes(plot);

    // Points shrink as they crowd, so that thousands still read as a line:
    // at most half the room each has along the time axis.
    const double room_each = (plot_right - plot_left - 2 * edge_room) /
                             static_cast<double>(std::max<std::size_t>(charted.size(), 2) - 1);
    const double radius = std::clamp(room_each / 2, 1.0, 6.0);
    const double stroke = radius / 3;
    const std::vector<Point> points = points_of(charted, axis, radius);

    // The sound screenings joined in time order, then every point over the line.
    std::string line;
    std::size_t joined = 0;
    for (const Point& point : points) {
        if (point.entry->sound) {
            if (!line.empty()) {
                line += ' ';
            }
            line += svg_number(point.x) + "," + svg_number(point.y);
            ++joined;
        }
    }
    if (joined >= 2) {
        svg += "<polyline class=\"course\" points=\"" + line + "\" fill=\"none\" stroke=\"" + ink +
               "\" stroke-width=\"" + svg_number(std::clamp(radius / 2, 0.75, 2.0)) + "\"/>\n";
    }
    for (const Point& point : points) {
        const bool sound = point.entry->sound;
        svg += "<circle class=\"point " + std::string(sound ? "sound" : "not-sound") + "\" cx=\"" +
               svg_number(point.x) + "\" cy=\"" + svg_number(point.y) + "\" r=\"" + svg_number(radius) +
               "\" fill=\"" + (sound ? ink : "#ffffff") + "\" stroke=\"" + ink + "\" stroke-width=\"" +
               svg_number(stroke) + "\"><title>" + xml_text(point.entry->date) + ": score " +
               std::to_string(point.entry->score) + (sound ? "" : ", not sound") + "</title></circle>\n";
    }
    for (const Label& label : labels_of(points, radius)) {
        svg += "<text class=\"point-label\" x=\"" + svg_number(label.x) + "\" y=\"" + svg_number(label.y) +
               "\" text-anchor=\"middle\" font-weight=\"bold\">" + std::to_string(label.point->entry->score) +
               "</text>\n";
    }

    svg += svg_captions(
        plot_left, plot_bottom + 72,
        {"Charted: " + counted(charted.size(), "screening") + ". Left out: " + counted(left_out, "screening") +
             " whose recorded date is not a real date.",
         "Filled: sound, joined in time order. Hollow: not sound (a problem, or specifiers missing or uncertain).",
         "Each point shows its date and score when pointed at."});
    svg += "</svg>\n";
    return svg;
}

}  // namespace aud

#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "dsm5/severity.h"

namespace aud {

// What the charts share: their ink, the bands' colours, numbers and the
// recorded words as SVG text.

inline constexpr std::string_view chart_ink = "#1f3b5c";

// One colour per band, from no disorder to severe, in table order.
inline constexpr std::array<std::string_view, std::tuple_size_v<SeverityBandTable>> band_colours = {
    "#dcefdc", "#fdf3c4", "#fddcb5", "#f8c6c6"};

// A coordinate with at most two decimals, without trailing zeros.
std::string svg_number(double value);

// Recorded words as XML character data: the markup characters escaped, a
// control character as \xNN, and a byte that is not UTF-8 (or a character
// XML does not allow) as U+FFFD.
std::string xml_text(std::string_view text);

// The same, shortened where needed so that in bold sans-serif of
// `font_size` it takes no more than `width`: as many characters as surely
// fit, then an ellipsis. The widths are those of the widest common fonts,
// so the text fits whatever font the viewer picks.
std::string fitted_xml_text(std::string_view text, double width, double font_size);

// The width that text takes at most in bold sans-serif of `font_size`.
double text_width(std::string_view text, double font_size);

// The caption lines under a plot, each already SVG character data: the
// first at (`x`, `y`), each next one 20 below.
std::string svg_captions(double x, double y, const std::vector<std::string>& lines);

// The font size of a chart's heading.
inline constexpr double svg_heading_size = 18;

// A chart's canvas: its size, the <title> and <defs> (already SVG
// markup), and the heading and the line under it, centred above the plot.
struct SvgFrame {
    double width;
    double height;
    std::string title;
    std::string defs;  // empty: none
    std::string heading;
    std::string subheading;
};

// The XML declaration, the opening <svg> tag, the title, the defs, a white
// background, the heading and the subheading.
std::string svg_frame_start(const SvgFrame& frame);

// The rectangle values are plotted in.
struct SvgPlot {
    double left;
    double right;
    double top;
    double bottom;
};

// The axes: up the left side and along the foot of the plot.
std::string svg_axes(const SvgPlot& plot);

// A line across the plot at `y` and its value labelled left of it, in a
// text of class `label_class`.
std::string svg_value_line(const SvgPlot& plot, double y, const std::string& label, std::string_view line_colour,
                           std::string_view label_class);

// The title of the value axis, written upwards at `x` beside the plot.
std::string svg_value_axis_title(const SvgPlot& plot, double x, const std::string& title);

// "1 screening", "2 screenings".
std::string counted(std::size_t count, std::string_view one);

}  // namespace aud

/*
 * Turns recorded words into SVG character data, estimates how wide they will be drawn, and builds
 * the shared pieces of a chart as markup strings. shown_characters decodes the text once into
 * characters, each with its escaped XML and an upper bound of its width in ems. xml_text joins the
 * XML, text_width sums the widths, and fitted_xml_text uses both to cut the text before an
 * ellipsis. The other functions only concatenate attributes, pass every coordinate through
 * svg_number, and insert the strings they are given without escaping them.
 */
#include "history/svg.h"

#include <cstdio>
#include <optional>
#include <vector>

#include "util/text.h"

namespace aud {
namespace {

// One character as a chart shows it, and the width it takes at most in
// ems of a bold sans-serif: the widths of the widest common fonts, rounded
// up, by kind of character.
struct ShownCharacter {
    // The character as written into the SVG: an entity, the hex form of a control byte, or its
    // UTF-8 bytes.
    std::string xml;
    // Upper bound of the drawn width as a fraction of the font size, from 0.5 to 1.3, or 3.44 for
    // the four characters of a control byte's hex form.
    double ems;
};

// Goes only by code point range and two ASCII lists: 'l' gives 0.5, 'M' 1.1, 'a' or '7' 0.75, 'A'
// or '#' 0.86, U+00E9 1.1 and U+FFFD 1.3.
double ems_of(char32_t c)
{
    static constexpr std::string_view narrow = " !'(),./:;I[]`fijlrt|";
    static constexpr std::string_view wide = "%@MWmw";
    if (c >= 0x80) {
        return c < 0x0300 ? 1.1 : 1.3;  // Latin letters with marks; anything else, up to an emoji
    }
    // Below 0x80 the code point fits in a char unchanged, so the lists can be searched.
    const char ascii = static_cast<char>(c);
    if (narrow.find(ascii) != std::string_view::npos) {
        return 0.5;
    }
    if (wide.find(ascii) != std::string_view::npos) {
        return 1.1;
    }
    if ((ascii >= 'a' && ascii <= 'z') || (ascii >= '0' && ascii <= '9')) {
        return 0.75;
    }
    return 0.86;
}

std::vector<ShownCharacter> shown_characters(std::string_view text)
{
    std::vector<ShownCharacter> shown;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t from = at;
        const std::optional<char32_t> c = next_code_point(text, at);
        ShownCharacter character;
        if (!c) {
            // One U+FFFD for each byte of an ill-formed part.
            append_code_point(character.xml, 0xfffd);
            character.ems = ems_of(0xfffd);
            // at - from is the number of bytes next_code_point stepped over, so each of them gets
            // its own copy of the replacement.
            shown.insert(shown.end(), at - from, character);
            continue;
        }
        // U+FFFE and U+FFFF are not allowed in XML, so they are shown as the replacement
        // character.
        if (*c == 0xfffe || *c == 0xffff) {
            append_code_point(character.xml, 0xfffd);
            character.ems = ems_of(0xfffd);
        } else if (*c < 0x20 || *c == 0x7f) {
            character.xml = hex_byte(static_cast<unsigned char>(*c));
            // Four characters at the default width of 0.86 each.
            character.ems = 4 * 0.86;
        } else if (*c == '&') {
            character = {"&amp;", ems_of(*c)};
        } else if (*c == '<') {
            character = {"&lt;", ems_of(*c)};
        } else if (*c == '>') {
            character = {"&gt;", ems_of(*c)};
        } else if (*c == '"') {
            character = {"&quot;", ems_of(*c)};
        } else {
            append_code_point(character.xml, *c);
            character.ems = ems_of(*c);
        }
        shown.push_back(std::move(character));
    }
    return shown;
}

}  // namespace

std::string svg_number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    std::string shown = text;
    // Trailing zeros are cut back at most to the point, which "%.2f" always writes for a finite
    // value: 12.50 gives "12.5" and 10.00 gives "10.", then "10".
    shown.erase(shown.find_last_not_of('0') + 1);
    if (shown.back() == '.') {
        shown.pop_back();
    }
    // A small negative value such as -0.001 prints as "-0.00" and trims to "-0", which is shown as
    // "0".
    return shown == "-0" ? "0" : shown;
}

std::string xml_text(std::string_view text)
{
    std::string out;
    for (const ShownCharacter& c : shown_characters(text)) {
        out += c.xml;
    }
    return out;
}

double text_width(std::string_view text, double font_size)
{
    double ems = 0;
    for (const ShownCharacter& c : shown_characters(text)) {
        ems += c.ems;
    }
    return ems * font_size;
}

std::string fitted_xml_text(std::string_view text, double width, double font_size)
{
    const std::vector<ShownCharacter> shown = shown_characters(text);
    double ems = 0;
    for (const ShownCharacter& c : shown) {
        ems += c.ems;
    }
    // When the whole text fits, it is returned without an ellipsis.
    if (ems * font_size <= width) {
        return xml_text(text);
    }
    static constexpr double ellipsis_ems = 1.3;
    std::string out;
    // The ellipsis's width is reserved first, so the characters are added only into the room that
    // is left.
    ems = ellipsis_ems;
    for (const ShownCharacter& c : shown) {
        // For example, width 30 at font size 10 allows 3 ems: the ellipsis takes 1.3, 'a' brings
        // it to 2.05 and 'b' to 2.8, and 'c' would reach 3.55, so the result is "ab" and the
        // ellipsis.
        if ((ems + c.ems) * font_size > width) {
            break;
        }
        ems += c.ems;
        out += c.xml;
    }
    // These are the UTF-8 bytes of U+2026. When not even one character fits, only the ellipsis is
    // returned, even if it is wider than the width.
    return out + "\xe2\x80\xa6";
}

std::string svg_captions(double x, double y, const std::vector<std::string>& lines)
{
    std::string captions;
    for (const std::string& line : lines) {
        // The lines go in as given, so each must already be escaped.
        captions += "<text class=\"caption\" x=\"" + svg_number(x) + "\" y=\"" + svg_number(y) + "\">" + line +
                    "</text>\n";
        y += 20;
    }
    return captions;
}

std::string svg_frame_start(const SvgFrame& frame)
{
    const std::string ink(chart_ink);
    const std::string width = svg_number(frame.width);
    const std::string height = svg_number(frame.height);
    // The title, heading and subheading are inserted as given. The heading's baseline is at 30 and
    // the subheading's at 50, both centred on the canvas.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + width + "\" height=\"" + height +
           "\" viewBox=\"0 0 " + width + " " + height + "\" font-family=\"sans-serif\" font-size=\"12\" fill=\"" + ink +
           "\">\n"
           "<title>" + frame.title + "</title>\n" +
           (frame.defs.empty() ? "" : "<defs>" + frame.defs + "</defs>\n") +
           "<rect x=\"0\" y=\"0\" width=\"" + width + "\" height=\"" + height + "\" fill=\"#ffffff\"/>\n"
           "<text class=\"title\" x=\"" + svg_number(frame.width / 2) +
           "\" y=\"30\" text-anchor=\"middle\" font-size=\"" + svg_number(svg_heading_size) +
           "\" font-weight=\"bold\">" + frame.heading + "</text>\n"
           "<text class=\"subtitle\" x=\"" + svg_number(frame.width / 2) + "\" y=\"50\" text-anchor=\"middle\">" +
           frame.subheading + "</text>\n";
}

std::string svg_axes(const SvgPlot& plot)
{
    // "M left top V bottom H right" draws the left edge downwards and then the foot to the right,
    // as one path.
    return "<path class=\"axes\" d=\"M" + svg_number(plot.left) + " " + svg_number(plot.top) + "V" +
           svg_number(plot.bottom) + "H" + svg_number(plot.right) + "\" fill=\"none\" stroke=\"" +
           std::string(chart_ink) + "\" stroke-width=\"1\"/>\n";
}

std::string svg_value_line(const SvgPlot& plot, double y, const std::string& label, std::string_view line_colour,
                           std::string_view label_class)
{
    const std::string at = svg_number(y);
    // The label is right-aligned 8 units left of the plot. dy lowers it by 4 so that it sits about
    // level with the line.
    return "<line x1=\"" + svg_number(plot.left) + "\" y1=\"" + at + "\" x2=\"" + svg_number(plot.right) +
           "\" y2=\"" + at + "\" stroke=\"" + std::string(line_colour) + "\" stroke-width=\"1\"/>\n" +
           "<text class=\"" + std::string(label_class) + "\" x=\"" + svg_number(plot.left - 8) + "\" y=\"" + at +
           "\" dy=\"4\" text-anchor=\"end\">" + label + "</text>\n";
}

std::string svg_value_axis_title(const SvgPlot& plot, double x, const std::string& title)
{
    // Under rotate(-90), a text position (a, b) lands on the canvas at (b, -a). So x is the
    // negated middle of the plot's height, and y holds the canvas x.
    return "<text class=\"axis-title\" transform=\"rotate(-90)\" x=\"" + svg_number(-(plot.top + plot.bottom) / 2) +
           "\" y=\"" + svg_number(x) + "\" text-anchor=\"middle\">" + title + "</text>\n";
}

std::string counted(std::size_t count, std::string_view one)
{
    // Only a count of exactly 1 drops the "s": 0 gives "0 screenings".
    return std::to_string(count) + " " + std::string(one) + (count == 1 ? "" : "s");
}

}  // namespace aud

#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "kit/files.h"
#include "kit/xml.h"

namespace aud::test {

using Element = std::map<std::string, std::string>;

inline double number(const Element& element, const std::string& attribute)
{
    return std::stod(element.at(attribute));
}

// The `tag` elements whose class attribute is `name`.
inline std::vector<Element> with_class(const std::string& svg, const std::string& tag, const std::string& name)
{
    std::vector<Element> found;
    for (const Element& e : xml_elements(svg, tag)) {
        if (e.count("class") && e.at("class") == name) {
            found.push_back(e);
        }
    }
    return found;
}

// The box a text element takes on the canvas, as a browser lays it out.
struct TextBox {
    std::string name;  // its class
    double x, y, width, height;
};

struct Layout {
    double width = 0, height = 0;  // of the canvas
    std::vector<TextBox> texts;
};

inline bool overlap(const TextBox& a, const TextBox& b)
{
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

inline bool within(const TextBox& box, const Layout& layout)
{
    return box.x >= 0 && box.y >= 0 && box.x + box.width <= layout.width && box.y + box.height <= layout.height;
}

// The layout of `svg` in headless Chromium; none where it is not installed.
// A failure to lay out fails the test.
inline std::optional<Layout> browser_layout(const TempDir& dir, const std::string& svg)
{
    write_file(dir / "laid-out.svg", svg);
    // The browser's temporary files and profile stay in the test's folder.
    const std::string command = "TMPDIR='" + dir.path().string() + "' sh '" LAYOUT_CHECK_SCRIPT "' '" + (dir / "laid-out.svg").string() + "' > '" +
                                (dir / "boxes").string() + "' 2> '" + (dir / "layout.log").string() + "'";
    const int raw = std::system(command.c_str());
    const int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    if (status == 77) {
        return std::nullopt;
    }
    Layout layout;
    EXPECT_EQ(status, 0) << read_file(dir / "layout.log");
    std::istringstream lines(read_file(dir / "boxes"));
    for (std::string kind; lines >> kind;) {
        if (kind == "CANVAS") {
            lines >> layout.width >> layout.height;
        } else {
            TextBox box;
            lines >> box.name >> box.x >> box.y >> box.width >> box.height;
            layout.texts.push_back(box);
        }
    }
    EXPECT_GT(layout.width, 0);
    return layout;
}

}  // namespace aud::test

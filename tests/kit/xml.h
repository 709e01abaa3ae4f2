// XML as the tests read it: elements and their attributes, and whether
// xmllint finds a file well-formed.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "kit/files.h"
#include "kit/programs.h"

namespace aud::test {

// The attributes of every `name` element of an XML text written with
// double-quoted attributes, in document order; "#text" holds the text up to
// the next tag.
inline std::vector<std::map<std::string, std::string>> xml_elements(const std::string& xml, const std::string& name)
{
    std::vector<std::map<std::string, std::string>> elements;
    const std::regex tag("<" + name + "((?:\\s+[\\w:-]+=\"[^\"]*\")*)\\s*/?>([^<]*)");
    const std::regex attribute("([\\w:-]+)=\"([^\"]*)\"");
    for (std::sregex_iterator at(xml.begin(), xml.end(), tag), end; at != end; ++at) {
        std::map<std::string, std::string> element;
        const std::string attributes = (*at)[1];
        for (std::sregex_iterator a(attributes.begin(), attributes.end(), attribute); a != end; ++a) {
            element[(*a)[1]] = (*a)[2];
        }
        element["#text"] = (*at)[2];
        elements.push_back(std::move(element));
    }
    return elements;
}

// Whether xmllint finds `path` well-formed XML; none where xmllint is not
// installed (Debian package libxml2-utils).
inline std::optional<bool> xmllint_well_formed(const std::filesystem::path& path)
{
    if (!installed("xmllint")) {
        return std::nullopt;
    }
    return std::system(("xmllint --noout '" + path.string() + "'").c_str()) == 0;
}

// Expects xmllint to find `file` well-formed XML; where xmllint
// is not installed, the test is skipped, saying so.
#define AUD_EXPECT_WELL_FORMED_XML(file)                                                                   \
    do {                                                                                                  \
        const std::filesystem::path xml_path_ = (file);                                                   \
        const std::optional<bool> well_formed_ = aud::test::xmllint_well_formed(xml_path_);               \
        if (!well_formed_) {                                                                              \
            GTEST_SKIP() << "xmllint is not installed (Debian package libxml2-utils): well-formedness not checked"; \
        }                                                                                                 \
        EXPECT_TRUE(*well_formed_) << xml_path_;                                                          \
    } while (false)

// The same for an SVG text: written to a file of a folder of its own first.
#define AUD_EXPECT_WELL_FORMED_SVG(svg)                                                                    \
    do {                                                                                                  \
        const aud::test::TempDir svg_dir_;                                                                \
        aud::test::write_file(svg_dir_ / "chart.svg", (svg));                                             \
        AUD_EXPECT_WELL_FORMED_XML(svg_dir_ / "chart.svg");                                               \
    } while (false)

}  // namespace aud::test

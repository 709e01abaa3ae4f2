// What both charts share: numbers as SVG writes them, and recorded words
// as text that cannot break the document, shortened only between characters.
#include "history/svg.h"

#include <gtest/gtest.h>

namespace {

TEST(SvgNumber, HasAtMostTwoDecimalsAndNoTrailingZeros)
{
    const std::pair<double, const char*> cases[] = {{0, "0"}, {12.5, "12.5"}, {-0.001, "0"}, {1.0 / 3, "0.33"},
                                                    {460, "460"}, {-7.25, "-7.25"}, {0.999, "1"}};
    for (const auto& [value, shown] : cases) {
        EXPECT_EQ(aud::svg_number(value), shown) << value;
    }
}

TEST(XmlText, EscapesMarkupShowsControlsAndReplacesEachByteThatIsNotUtf8)
{
    const std::string r = "\xef\xbf\xbd";  // U+FFFD
    const std::pair<std::string, std::string> cases[] = {
        {"Zo\xc3\xab <&> \"x\"", "Zo\xc3\xab &lt;&amp;&gt; &quot;x&quot;"},
        {"a\x1b[1m\x7f", "a\\x1b[1m\\x7f"},
        {"Sm\xc3\xa9th\xff", "Sm\xc3\xa9th" + r},
        {"\xe2\x82" "a", r + r + "a"},                  // cut short by a letter: one for each byte
        {"\xf0\x9f\x98", r + r + r},                    // cut short by the end
        {"\xc0\xaf\xed\xa0\x80", r + r + r + r + r},  // an overlong form, a surrogate
        {"\xef\xbf\xbe", r},                           // U+FFFE, which XML does not allow
    };
    for (const auto& [text, xml] : cases) {
        EXPECT_EQ(aud::xml_text(text), xml) << ::testing::PrintToString(text);
    }
}

TEST(FittedText, CutsOnlyBetweenShownCharactersAndEndsWithAnEllipsis)
{
    const std::string ellipsis = "\xe2\x80\xa6";
    // Whole when it fits.
    EXPECT_EQ(aud::fitted_xml_text("Zo\xc3\xab & Co", 1000, 18), "Zo\xc3\xab &amp; Co");
    // Every cut of a long word of escapes, two-byte characters and
    // control bytes ends after a whole escape or character.
    const std::string word = std::string(40, 'a') + "&\xc3\xa9\x1b<" + std::string(40, 'b');
    std::size_t last_length = 0;
    for (double width = 20; width < 2000; width += 7) {
        const std::string fitted = aud::fitted_xml_text(word, width, 18);
        if (fitted.size() < ellipsis.size() || fitted.substr(fitted.size() - ellipsis.size()) != ellipsis) {
            EXPECT_EQ(fitted, std::string(40, 'a') + "&amp;\xc3\xa9\\x1b&lt;" + std::string(40, 'b')) << width;
            continue;
        }
        const std::string kept = fitted.substr(0, fitted.size() - ellipsis.size());
        const std::string whole = std::string(40, 'a') + "&amp;\xc3\xa9\\x1b&lt;" + std::string(40, 'b');
        EXPECT_EQ(whole.substr(0, kept.size()), kept) << width;
        // Never inside a character, an escape or an entity.
        for (const std::string inside : {"&", "&a", "&am", "&amp", "\xc3", "\\", "\\x", "\\x1", "&l", "&lt"}) {
            EXPECT_NE(kept.substr(kept.size() >= inside.size() ? kept.size() - inside.size() : 0), inside)
                << width << ": " << kept;
        }
        EXPECT_GE(kept.size(), last_length) << width;  // more room, never less shown
        last_length = kept.size();
    }
}

}  // namespace

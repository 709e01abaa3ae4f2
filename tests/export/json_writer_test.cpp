// The JSON writer against the JSON library it stands in for: the same bytes
// for any text, the hostile ones above all, and for nested documents.
#include "export/json_writer.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "util/text.h"

namespace aud {
namespace {

using Json = nlohmann::ordered_json;

std::string library_dump(const Json& json)
{
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string written(std::string_view text)
{
    std::string out;
    append_json_string(out, text);
    return out;
}

TEST(JsonString, EscapesAndReplacesAsTheLibraryDoes)
{
    // Written by hand: the escapes, and one U+FFFD per ill-formed part.
    EXPECT_EQ(written("a\"b\\c/\x7f"), "\"a\\\"b\\\\c/\x7f\"");
    EXPECT_EQ(written(std::string("\b\t\n\f\r\x01\x1f\0", 8)), "\"\\b\\t\\n\\f\\r\\u0001\\u001f\\u0000\"");
    EXPECT_EQ(written("\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"), "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\"");
    const std::string r = "\xEF\xBF\xBD";
    EXPECT_EQ(written("\xff"), "\"" + r + "\"");
    EXPECT_EQ(written("\xc0\xaf"), "\"" + r + r + "\"");            // overlong
    EXPECT_EQ(written("\xed\xa0\x80"), "\"" + r + r + r + "\"");    // a surrogate
    EXPECT_EQ(written("\xe2\x82" "a"), "\"" + r + "a\"");           // cut short
    EXPECT_EQ(written("\xf0\x9f\x98"), "\"" + r + "\"");            // cut by the end
    EXPECT_EQ(written("\xf4\x90\x80\x80"), "\"" + r + r + r + r + "\"");  // above U+10FFFF
}

// Random texts of every length to 40, drawn mostly from the bytes that
// matter: controls, quotes, backslashes, lead and continuation bytes.
TEST(JsonString, RandomAndHostileTextsGiveTheLibrarysBytes)
{
    std::mt19937 random(20261214);
    const std::string hostile = std::string("\x00\x01\x1f\x7f\"\\/ a\xc2\xc3\xdf\xe0\xe1\xed\xef\xf0\xf4\xf5\xff"
                                            "\x80\x8f\x90\x9f\xa0\xbf\xc0\xc1",
                                            29);
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        const std::size_t length = random() % 41;
        for (std::size_t i = 0; i < length; ++i) {
            text += random() % 2 ? hostile[random() % hostile.size()] : static_cast<char>(random() % 256);
        }
        ASSERT_EQ(written(text), library_dump(Json(text))) << ::testing::PrintToString(text);
        const std::string valid = valid_utf8(text);
        ASSERT_EQ(written(valid), written(text));
        ASSERT_EQ(Json::parse(written(text)).get<std::string>(), valid);
    }
}

TEST(JsonWriter, NestsAndSeparatesAsTheLibraryDumps)
{
    std::string out;
    JsonWriter w(out);
    w.begin_object()
        .member("a", "x")
        .key("b").begin_array().end_array()
        .key("c").begin_array().number(-12).boolean(true).boolean(false).begin_object().end_object()
        .begin_object().key("d").number(0).key("e-f").begin_array().string("").end_array().end_object()
        .end_array()
        .key("f").begin_object().end_object()
        .end_object();
    const Json expected = {{"a", "x"},
                           {"b", Json::array()},
                           {"c", {-12, true, false, Json::object(), {{"d", 0}, {"e-f", {""}}}}},
                           {"f", Json::object()}};
    EXPECT_EQ(out, library_dump(expected));
}

}  // namespace
}  // namespace aud

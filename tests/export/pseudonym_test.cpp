// What a key makes of a client: a fixed value for fixed words, another for
// other words or another key, and a date shift in range.
#include "export/pseudonym.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "export/counting_key.h"

namespace aud {
namespace {

using test::counting_key;

ClientDetails client(std::string first, std::string last, std::string born, std::string screening_date = "13/12/2026")
{
    return {std::move(screening_date), std::move(first), std::move(last), std::move(born)};
}

// Worked out apart from this code (Python's hmac module) from the input the
// header describes: for each of the label, first name, last name and date
// of birth, its length as 8 bytes, most significant first, then its bytes.
// A pseudonym that changed between versions would split every client of a
// study in two.
TEST(ClientPseudonym, IsTheKeyedHashOfTheLabelledWordsAndStaysSo)
{
    EXPECT_EQ(client_pseudonym(counting_key(), client("Jane", "Doe", "01/02/1980")), "76367516332250f1");
    EXPECT_EQ(client_date_shift(counting_key(), client("Jane", "Doe", "01/02/1980")), 255);
}

TEST(ClientPseudonym, DependsOnTheThreeWordsAndTheKeyAlone)
{
    const Key key = counting_key();
    const std::string jane = client_pseudonym(key, client("Jane", "Doe", "01/02/1980"));
    // The screening date is no part of the client.
    EXPECT_EQ(client_pseudonym(key, client("Jane", "Doe", "01/02/1980", "01/01/2020")), jane);
    EXPECT_EQ(client_date_shift(key, client("Jane", "Doe", "01/02/1980", "01/01/2020")),
              client_date_shift(key, client("Jane", "Doe", "01/02/1980")));
    // Words that run together the same way are other clients.
    const std::set<std::string> others = {
        jane,
        client_pseudonym(key, client("JaneD", "oe", "01/02/1980")),
        client_pseudonym(key, client("Jane", "Doe01/02/1980", "")),
        client_pseudonym(key, client("", "JaneDoe", "01/02/1980")),
        client_pseudonym(key, client("jane", "Doe", "01/02/1980")),
        client_pseudonym(key, client("Jane", "Doe", "02/01/1980")),
    };
    EXPECT_EQ(others.size(), 6u);
    Key another = key;
    another.bytes[31] ^= 1;
    EXPECT_NE(client_pseudonym(another, client("Jane", "Doe", "01/02/1980")), jane);
}

TEST(ClientPseudonym, IsSixteenLowerCaseHexDigits)
{
    const Key key = counting_key();
    for (const std::string& name : {std::string(), std::string("a"), std::string(5000, 'x'), std::string("\0\xff", 2)}) {
        const std::string pseudonym = client_pseudonym(key, client(name, name, name));
        EXPECT_EQ(pseudonym.size(), 16u);
        EXPECT_TRUE(std::all_of(pseudonym.begin(), pseudonym.end(),
                                [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }))
            << pseudonym;
    }
}

// Over many clients the shifts fill the range and never leave it.
TEST(ClientDateShift, TakesEveryDayFrom0To364AndNoOther)
{
    const Key key = counting_key();
    std::set<int> shifts;
    for (int i = 0; i < 20000; ++i) {
        const int shift = client_date_shift(key, client("Client" + std::to_string(i), "Doe", "01/02/1980"));
        ASSERT_GE(shift, 0);
        ASSERT_LE(shift, 364);
        shifts.insert(shift);
    }
    EXPECT_EQ(shifts.size(), 365u);
}

}  // namespace
}  // namespace aud

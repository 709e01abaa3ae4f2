/*
 * Checks that NearClients, given one wanted client key and then every recorded key, asks "did you
 * mean" about recorded keys that match the wanted one up to ASCII case, or that differ in just one
 * of last name, first name and date of birth. Keys that differ only in case are named first, and
 * an empty question means no near client.
 */
#include "history/near_clients.h"

#include <gtest/gtest.h>

#include <vector>

namespace aud {
namespace {

// Holds a repeated key, a case variant, keys one word off and a name with a non-ASCII letter, so
// each rule has a key to catch.
const std::vector<ClientKey> record = {
    {"Doe", "Jane", "01/02/1980"},  {"Doe", "Jane", "15/07/1992"}, {"DOE", "JANE", "01/02/1980"},
    {"Roe", "John", "31/12/1969"},  {"Doe", "Janet", "01/02/1980"}, {"Zo\xc3\xab", "Adams", "03/03/1990"},
    {"Doe", "Jane", "01/02/1980"},  // a client screened twice is named once
};

// Builds a fresh NearClients for each call, so no case sees another case's keys.
std::string question_for(const ClientKey& wanted, const std::vector<ClientKey>& clients = record)
{
    NearClients near(wanted);
    for (const ClientKey& client : clients) {
        near.add(client);
    }
    return near.question();
}

TEST(NearClients, NamesThoseThatDifferInCaseFirstThenByOneWord)
{
    struct Case {
        ClientKey wanted;
        std::string question;
    };
    // In the first case, DOE JANE is named before Doe Jane even though it was recorded after it.
    // With date 1/2/1980, all three Jane keys are one word off, so none leads on case.
    const Case cases[] = {
        {{"doe", "jane", "01/02/1980"},
         "did you mean DOE JANE 01/02/1980, Doe Jane 01/02/1980, Doe Jane 15/07/1992 or Doe Janet 01/02/1980?"},
        {{"Doe", "Jane", "1/2/1980"},
         "did you mean DOE JANE 01/02/1980, Doe Jane 01/02/1980 or Doe Jane 15/07/1992?"},
        {{"Roe", "John", ""}, "did you mean Roe John 31/12/1969?"},
        {{"roe", "jOHN", "31/12/1970"}, "did you mean Roe John 31/12/1969?"},
        // Case is folded for ASCII letters only.
        {{"zo\xc3\xab", "Adams", "03/03/1990"}, "did you mean Zo\xc3\xab Adams 03/03/1990?"},
        {{"ZO\xc3\x8b", "ADAMS", "03/03/1991"}, ""},
        // Two words off is another client altogether.
        {{"Roe", "Jane", "31/12/1970"}, ""},
        {{"Smith", "Anna", "01/02/1980"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wanted.last_name + "," + c.wanted.first_name + "," + c.wanted.date_of_birth);
        EXPECT_EQ(question_for(c.wanted), c.question);
    }
}

TEST(NearClients, TheClientAskedForIsNeverItsOwnSuggestion)
{
    // A recorded key equal to the wanted key is not offered back.
    EXPECT_EQ(question_for({"Roe", "John", "31/12/1969"}, {{"Roe", "John", "31/12/1969"}}), "");
}

TEST(NearClients, ManyAreCountedBeyondTheFirstFive)
{
    std::vector<ClientKey> clients;
    for (const char* born : {"01/01/1970", "02/01/1970", "03/01/1970", "04/01/1970", "05/01/1970", "06/01/1970",
                             "07/01/1970"}) {
        clients.push_back({"Doe", "John", born});
    }
    // The 1999 birth date puts the seven keys one word off, and this case-only key leads. Five are
    // named, and 8 - 5 = 3 others.
    clients.push_back({"doe", "john", "01/01/1999"});
    EXPECT_EQ(question_for({"Doe", "John", "01/01/1999"}, clients),
              "did you mean doe john 01/01/1999, Doe John 01/01/1970, Doe John 02/01/1970, Doe John 03/01/1970, "
              "Doe John 04/01/1970 or 3 others?");
    // Dropping to six removes the case-only key, so 6 - 5 = 1 other. With five, all are named and
    // none are counted.
    clients.resize(6);
    EXPECT_EQ(question_for({"Doe", "John", "01/01/1999"}, clients),
              "did you mean Doe John 01/01/1970, Doe John 02/01/1970, Doe John 03/01/1970, Doe John 04/01/1970, "
              "Doe John 05/01/1970 or 1 other?");
    clients.resize(5);
    EXPECT_EQ(question_for({"Doe", "John", "01/01/1999"}, clients),
              "did you mean Doe John 01/01/1970, Doe John 02/01/1970, Doe John 03/01/1970, Doe John 04/01/1970 or "
              "Doe John 05/01/1970?");
}

TEST(NearClients, ControlBytesAreShownEscaped)
{
    // Only the date differs, so the key is one word off, and its ESC byte shows as the text \x1b.
    EXPECT_EQ(question_for({"Doe", "Jane", "x"}, {{"Doe", "Jane", "01/02\x1b"}}), "did you mean Doe Jane 01/02\\x1b?");
}

}  // namespace
}  // namespace aud

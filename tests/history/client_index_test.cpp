// The client index finds each client as an ordered map of the three words
// would, on random clients, on words that run into each other, and on
// enough clients to grow the table many times.
#include "history/client_index.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace {

aud::ClientDetails details(const std::string& last, const std::string& first, const std::string& born)
{
    return {.today = "01/01/2026", .first_name = first, .last_name = last, .date_of_birth = born};
}

// A hash under which every client collides with every other.
struct OneHash {
    std::size_t operator()(const aud::ClientWords&) const { return 0x2a0000002a; }
};

// Every lookup counted both ways; the same clients, counts and order after.
template <class Hash = aud::ClientWordsHash>
void expect_same_as_a_map(const std::vector<aud::ClientDetails>& lookups)
{
    aud::ClientIndex<int, Hash> index;
    std::map<aud::ClientKey, int> plain;
    for (const aud::ClientDetails& c : lookups) {
        ++index[c];
        ++plain[{c.last_name, c.first_name, c.date_of_birth}];
    }
    ASSERT_EQ(index.size(), plain.size());
    const auto in_order = index.in_order();
    auto expected = plain.begin();
    for (const auto& [key, count] : in_order) {
        ASSERT_EQ(*key, expected->first);
        ASSERT_EQ(*count, expected->second) << key->last_name << "," << key->first_name << "," << key->date_of_birth;
        ++expected;
    }
}

TEST(ClientIndex, FindsEachClientAsAMapWouldOnRandomWords)
{
    std::mt19937 random(26);
    const auto word = [&](std::size_t longest) {
        std::string w(random() % (longest + 1), ' ');
        for (char& c : w) {
            c = "ab\xc3,\0"[random() % 5];
        }
        return w;
    };
    for (const std::size_t longest : {1u, 3u, 40u}) {  // few clients met often, to many met once or twice
        std::vector<aud::ClientDetails> lookups;
        for (int i = 0; i < 20000; ++i) {
            lookups.push_back(details(word(longest), word(longest), word(longest)));
        }
        expect_same_as_a_map(lookups);
        // Every hash the same: the words alone tell clients apart.
        lookups.resize(3000);
        expect_same_as_a_map<OneHash>(lookups);
    }
}

TEST(ClientIndex, KeepsWordsThatRunIntoEachOtherApart)
{
    expect_same_as_a_map<OneHash>({details("ab", "c", "d"), details("a", "bc", "d"), details("a", "b", "cd"),
                          details("abc", "", "d"), details("", "", "abcd"), details("ab", "c", "d"),
                          details("", "", ""), details("", "", ""), details("a", "bc", "d")});
}

TEST(ClientIndex, GrowsPastManyClientsWithoutLosingOne)
{
    std::vector<aud::ClientDetails> lookups;
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 70000; ++i) {
            lookups.push_back(details("L" + std::to_string(i * 7919 % 70000), "F" + std::to_string(i), "01/01/1970"));
        }
    }
    expect_same_as_a_map(lookups);
}

}  // namespace

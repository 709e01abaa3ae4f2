#pragma once

#include <compare>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "dsm5/assessment.h"

namespace aud {

// Who a client is, as the record names one: the three words exactly as
// recorded, compared byte for byte, ordered by last name, first name, date
// of birth. The one equality, order and hash of a client; `ClientKey` keeps
// the words, `ClientWords` looks at them where they lie.
struct ClientWords {
    std::string_view last_name;
    std::string_view first_name;
    std::string_view date_of_birth;

    auto operator<=>(const ClientWords&) const = default;
};

inline ClientWords words_of(const ClientDetails& client)
{
    return {client.last_name, client.first_name, client.date_of_birth};
}

struct ClientWordsHash {
    std::size_t operator()(const ClientWords& client) const
    {
        const std::hash<std::string_view> hash;
        std::size_t h = hash(client.last_name);
        h = h * 0x9e3779b97f4a7c15ull + hash(client.first_name);
        return h * 0x9e3779b97f4a7c15ull + hash(client.date_of_birth);
    }
};

struct ClientKey {
    std::string last_name;
    std::string first_name;
    std::string date_of_birth;

    ClientWords words() const { return {last_name, first_name, date_of_birth}; }

    bool operator==(const ClientKey& other) const { return words() == other.words(); }
    auto operator<=>(const ClientKey& other) const { return words() <=> other.words(); }
};

inline ClientKey key_of(const ClientDetails& client)
{
    return {client.last_name, client.first_name, client.date_of_birth};
}

}  // namespace aud

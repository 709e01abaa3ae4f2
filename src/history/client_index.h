#pragma once

#include <algorithm>
#include <compare>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "dsm5/assessment.h"

namespace aud {

// A client as the record names one: the three words exactly as recorded,
// compared byte for byte, ordered by last name, first name, date of birth.
struct ClientKey {
    std::string last_name;
    std::string first_name;
    std::string date_of_birth;

    auto operator<=>(const ClientKey&) const = default;
};

// Something kept for each client of a record, found by the recorded words
// without copying them: a record of many clients looks one up per report.
template <class Value>
class ClientIndex {
public:
    // The client's value, made when the client is new.
    Value& operator[](const ClientDetails& client)
    {
        const Words words{client.last_name, client.first_name, client.date_of_birth};
        auto found = map_.find(words);
        if (found == map_.end()) {
            found = map_.emplace(ClientKey{client.last_name, client.first_name, client.date_of_birth}, Value{}).first;
        }
        return found->second;
    }

    std::size_t size() const { return map_.size(); }

    // Every client and its value, in key order.
    std::vector<std::pair<const ClientKey*, const Value*>> in_order() const
    {
        std::vector<std::pair<const ClientKey*, const Value*>> all;
        all.reserve(map_.size());
        for (const auto& [key, value] : map_) {
            all.emplace_back(&key, &value);
        }
        std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return *a.first < *b.first; });
        return all;
    }

    // Every client's value, in no particular order.
    template <class Visit>
    void for_each(Visit visit) const
    {
        for (const auto& [key, value] : map_) {
            visit(key, value);
        }
    }

private:
    struct Words {
        std::string_view last_name, first_name, date_of_birth;
    };
    static Words words_of(const ClientKey& key) { return {key.last_name, key.first_name, key.date_of_birth}; }
    static Words words_of(const Words& words) { return words; }

    struct Hash {
        using is_transparent = void;
        template <class Key>
        std::size_t operator()(const Key& key) const
        {
            const Words w = words_of(key);
            const std::hash<std::string_view> hash;
            std::size_t h = hash(w.last_name);
            h = h * 0x9e3779b97f4a7c15ull + hash(w.first_name);
            return h * 0x9e3779b97f4a7c15ull + hash(w.date_of_birth);
        }
    };
    struct Equal {
        using is_transparent = void;
        template <class A, class B>
        bool operator()(const A& a, const B& b) const
        {
            const Words x = words_of(a), y = words_of(b);
            return x.last_name == y.last_name && x.first_name == y.first_name && x.date_of_birth == y.date_of_birth;
        }
    };

    std::unordered_map<ClientKey, Value, Hash, Equal> map_;
};

}  // namespace aud

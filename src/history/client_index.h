#pragma once

#include <algorithm>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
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

// The hash of a client's three words.
struct ClientWordsHash {
    std::size_t operator()(std::string_view last_name, std::string_view first_name, std::string_view born) const
    {
        const std::hash<std::string_view> hash;
        std::size_t h = hash(last_name);
        h = h * 0x9e3779b97f4a7c15ull + hash(first_name);
        return h * 0x9e3779b97f4a7c15ull + hash(born);
    }
};

// Something kept for each client of a record, found by the recorded words
// without copying them: a record of many clients looks one up per report.
// The clients lie one after another in the order they came, and an open
// table of their hashes' tags and places finds one with a look at the table
// and one at the client.
template <class Value, class Hash = ClientWordsHash>
class ClientIndex {
public:
    // The client's value, made when the client is new. It stays where it is
    // only until the next client is made.
    Value& operator[](const ClientDetails& client)
    {
        if ((entries_.size() + 1) * 2 > slots_.size()) {
            grow();
        }
        const std::size_t hash = hash_of(client.last_name, client.first_name, client.date_of_birth);
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
            Slot& slot = slots_[at];
            if (slot.place == 0) {
                entries_.emplace_back(ClientKey{client.last_name, client.first_name, client.date_of_birth}, Value{});
                slot = {tag_of(hash), static_cast<std::uint32_t>(entries_.size())};
                return entries_.back().second;
            }
            if (slot.tag == tag_of(hash)) {
                auto& [key, value] = entries_[slot.place - 1];
                if (key.last_name == client.last_name && key.first_name == client.first_name &&
                    key.date_of_birth == client.date_of_birth) {
                    return value;
                }
            }
        }
    }

    std::size_t size() const { return entries_.size(); }

    // Every client and its value, in key order.
    std::vector<std::pair<const ClientKey*, const Value*>> in_order() const
    {
        std::vector<std::pair<const ClientKey*, const Value*>> all;
        all.reserve(entries_.size());
        for (const auto& [key, value] : entries_) {
            all.emplace_back(&key, &value);
        }
        std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return *a.first < *b.first; });
        return all;
    }

    // Every client and its value, in the order they came.
    template <class Visit>
    void for_each(Visit visit) const
    {
        for (const auto& [key, value] : entries_) {
            visit(key, value);
        }
    }

private:
    struct Slot {
        std::uint32_t tag = 0;    // the hash's high half
        std::uint32_t place = 0;  // 1 + the client's place; 0: empty
    };

    static std::size_t hash_of(std::string_view last_name, std::string_view first_name, std::string_view born)
    {
        return Hash{}(last_name, first_name, born);
    }
    static std::uint32_t tag_of(std::size_t hash) { return static_cast<std::uint32_t>(hash >> 32); }

    // Twice the slots, every client put in again: at most half are taken.
    void grow()
    {
        std::vector<Slot> slots(std::max<std::size_t>(slots_.size() * 2, 1024));
        const std::size_t mask = slots.size() - 1;
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            const ClientKey& key = entries_[i].first;
            const std::size_t hash = hash_of(key.last_name, key.first_name, key.date_of_birth);
            std::size_t at = hash & mask;
            while (slots[at].place != 0) {
                at = (at + 1) & mask;
            }
            slots[at] = {tag_of(hash), static_cast<std::uint32_t>(i + 1)};
        }
        slots_ = std::move(slots);
    }

    std::vector<std::pair<ClientKey, Value>> entries_;
    std::vector<Slot> slots_;
};

}  // namespace aud

#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "dsm5/assessment.h"
#include "history/client_key.h"

namespace aud {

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
        const ClientWords words = words_of(client);
        const std::size_t hash = Hash{}(words);
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
            Slot& slot = slots_[at];
            if (slot.place == 0) {
                entries_.emplace_back(key_of(client), Value{});
                slot = {tag_of(hash), static_cast<std::uint32_t>(entries_.size())};
                return entries_.back().second;
            }
            if (slot.tag == tag_of(hash)) {
                auto& [key, value] = entries_[slot.place - 1];
                if (key.words() == words) {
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

    static std::uint32_t tag_of(std::size_t hash) { return static_cast<std::uint32_t>(hash >> 32); }

    // Twice the slots, every client put in again: at most half are taken.
    void grow()
    {
        std::vector<Slot> slots(std::max<std::size_t>(slots_.size() * 2, 1024));
        const std::size_t mask = slots.size() - 1;
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            const std::size_t hash = Hash{}(entries_[i].first.words());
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

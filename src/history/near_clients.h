#pragma once

#include <set>
#include <string>
#include <utility>

#include "history/clients.h"

namespace aud {

// The clients a practitioner may have meant when the one asked for has no
// screening: those whose three words match it but for letter case (ASCII),
// and those with one word that differs beyond that.
class NearClients {
public:
    explicit NearClients(ClientKey wanted) : wanted_(std::move(wanted)) {}

    // Keeps `client` when it is near the one wanted and not that one.
    void add(const ClientKey& client);

    // "did you mean Doe Jane 01/02/1980?", naming the ones that differ only
    // in case first, then the others, each in key order, at most
    // `shown_at_most` by name ("..., E or 3 others?"); empty when none is near.
    std::string question() const;

    static constexpr std::size_t shown_at_most = 5;

private:
    ClientKey wanted_;
    std::set<ClientKey> by_case_;
    std::set<ClientKey> by_one_word_;
};

}  // namespace aud

/*
 * Collects, from clients that are not the one asked for, those close enough to it to suggest, and
 * turns them into a question. add compares the three words ignoring ASCII letter case. A client
 * matching in all three goes into by_case_, and one differing in exactly one goes into
 * by_one_word_; any further off is dropped. question names by_case_ first, then by_one_word_, each
 * in set order, up to shown_at_most of them, and counts the rest.
 */
#include "history/near_clients.h"

#include <string_view>
#include <vector>

#include "history/columns.h"
#include "util/text.h"

namespace aud {
namespace {

bool same_but_case(std::string_view a, std::string_view b)
{
    // Only A to Z are lowered. Other bytes, including those of non-ASCII letters, must be equal,
    // so "É" and "é" differ.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

// The client as the question names it: the three words, as they may be typed.
std::string typed_client(const ClientKey& client)
{
    return shown_text(client.last_name) + " " + shown_text(client.first_name) + " " +
           shown_text(client.date_of_birth);
}

}  // namespace

void NearClients::add(const ClientKey& client)
{
    // The set drops repeats, so a client seen in many reports is named once.
    if (client == wanted_) {
        return;
    }
    // With Doe,Jane,01/02/1980 wanted, DOE,jane,01/02/1980 gives 0 and Doe,Joan,01/02/1980 gives
    // 1. Roe,Joan,01/02/1980 gives 2 and is dropped.
    const int words_off = (same_but_case(client.last_name, wanted_.last_name) ? 0 : 1) +
                          (same_but_case(client.first_name, wanted_.first_name) ? 0 : 1) +
                          (same_but_case(client.date_of_birth, wanted_.date_of_birth) ? 0 : 1);
    if (words_off == 0) {
        by_case_.insert(client);
    } else if (words_off == 1) {
        by_one_word_.insert(client);
    }
}

std::string NearClients::question() const
{
    // Pointers into the two sets, which outlive this call, with the case-only matches put first.
    std::vector<const ClientKey*> near;
    for (const auto* group : {&by_case_, &by_one_word_}) {
        for (const ClientKey& client : *group) {
            near.push_back(&client);
        }
    }
    if (near.empty()) {
        return {};
    }
    const std::size_t named = near.size() > shown_at_most ? shown_at_most : near.size();
    std::string text = "did you mean ";
    for (std::size_t i = 0; i < named; ++i) {
        if (i > 0) {
            // " or " comes only before the last name when all are named. Otherwise the tail says
            // how many others: with 7 near and 5 shown, "A, B, C, D, E or 2 others?"; with 2 near,
            // "A or B?".
            text += i + 1 == named && named == near.size() ? " or " : ", ";
        }
        text += typed_client(*near[i]);
    }
    if (const std::size_t others = near.size() - named; others > 0) {
        text += " or " + std::to_string(others) + (others == 1 ? " other" : " others");
    }
    return text + "?";
}

}  // namespace aud

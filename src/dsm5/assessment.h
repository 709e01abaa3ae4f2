#pragma once

#include <array>
#include <cstddef>
#include <string>

namespace aud {

inline constexpr std::size_t criterion_count = 11;
inline constexpr std::size_t specifier_count = 3;

// What an answer holds until it is read: visible in the record, and neither
// 'y' nor 'n' nor whitespace, so an answer never given stands out plainly.
inline constexpr char unread_answer = '-';

inline constexpr char yes_answer = 'y';
inline constexpr char no_answer = 'n';

template <std::size_t N>
constexpr std::array<char, N> unread_answers()
{
    std::array<char, N> answers{};
    answers.fill(unread_answer);
    return answers;
}

struct ClientDetails {
    std::string today;
    std::string first_name;
    std::string last_name;
    std::string date_of_birth;
};

struct Assessment {
    ClientDetails client;
    std::array<char, criterion_count> answers = unread_answers<criterion_count>();
    int score = 0;
    std::array<char, specifier_count> specifier_answers = unread_answers<specifier_count>();
    int uncounted_answers = 0;  // answers read that were neither 'y' nor 'n'
};

// An answer as people are shown it: itself when printable (0x21-0x7e),
// otherwise \xNN with two lower-case hex digits.
std::string shown_answer(char answer);

}  // namespace aud

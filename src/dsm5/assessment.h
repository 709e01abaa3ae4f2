#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <string>
#include <string_view>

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
    std::string today;  // the screening date, as typed: not the computer's clock
    std::string first_name;
    std::string last_name;
    std::string date_of_birth;
};

// What makes a screening unsound besides its answers: a date that cannot be
// right, or an answer read where its question was not asked.
enum class Finding : std::size_t {
    screening_date_not_real,
    date_of_birth_not_real,
    born_after_screening,
    born_over_120_years_before_screening,
    screening_date_in_future,   // by the computer's clock, beyond a day's grace
    early_remission_not_asked,  // a 'y' read where the score hid the question
};
inline constexpr std::size_t finding_count = 6;

// A set of findings, one bit each.
class Findings {
public:
    void add(Finding finding) { bits_.set(static_cast<std::size_t>(finding)); }
    void add(const Findings& other) { bits_ |= other.bits_; }
    bool has(Finding finding) const { return bits_.test(static_cast<std::size_t>(finding)); }
    bool any() const { return bits_.any(); }
    bool operator==(const Findings&) const = default;

    // Each finding in the set, in the order of the enumeration.
    template <typename Visit>
    void for_each(Visit&& visit) const
    {
        for (std::size_t i = 0; i < finding_count; ++i) {
            if (bits_.test(i)) {
                visit(static_cast<Finding>(i));
            }
        }
    }

private:
    std::bitset<finding_count> bits_;
};

struct Assessment {
    ClientDetails client;
    std::array<char, criterion_count> answers = unread_answers<criterion_count>();
    int score = 0;
    std::array<char, specifier_count> specifier_answers = unread_answers<specifier_count>();
    int uncounted_answers = 0;  // answers read that were neither 'y' nor 'n'
    Findings findings;          // found as the answers were read
};

// An answer as people are shown it, byte by byte (`shown_bytes`): itself
// when printable (0x21-0x7e), otherwise \xNN with two lower-case hex digits.
std::string shown_answer(char answer);

}  // namespace aud

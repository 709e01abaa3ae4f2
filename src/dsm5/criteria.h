#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

#include "dsm5/assessment.h"

namespace aud {

// Criterion wording as the console shows it: up to three lines.
// The record writes the same words on one line, joined by single spaces.
struct Wording {
    std::array<std::string_view, 3> console_lines{};
    std::size_t line_count = 0;

    constexpr Wording() = default;
    constexpr Wording(std::string_view a) : console_lines{a}, line_count(1) {}
    constexpr Wording(std::string_view a, std::string_view b) : console_lines{a, b}, line_count(2) {}
    constexpr Wording(std::string_view a, std::string_view b, std::string_view c)
        : console_lines{a, b, c}, line_count(3) {}

    std::string single_line() const;
};

// Criteria 1 to 9: one statement.
struct Statement {
    Wording text{};
    std::string_view console_ending{};    // after the last console line
    std::string_view record_separator{};  // between the wording and the answer label
};

// Criteria 10 and 11: a heading and two sub-items, either of which suffices.
struct Group {
    std::string_view heading{};  // name and lead-in
    Wording item_a{};
    Wording item_b{};
    std::string_view console_item_a_ending{};  // after the last console line of item a
    std::string_view record_item_ending{};     // after each sub-item in the record
    std::string_view record_answer_label{};
};

// One criterion, with the small differences in punctuation that the console
// and the record show for it: stored reports rely on them.
struct Criterion {
    int number = 0;
    std::variant<Statement, Group> kind{};
    std::string_view record_ending{};  // what follows the answer in the record
};

using CriterionTable = std::array<Criterion, criterion_count>;

// The eleven criteria in order. The console shows them and the record writes
// them: the texts stay exactly as stored records and operators know them.

const CriterionTable& criterion_table();

}  // namespace aud

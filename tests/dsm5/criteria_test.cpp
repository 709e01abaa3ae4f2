/*
 * Checks the criterion table row by row against how many console lines each part of its wording
 * has, and checks what those lines hold. statement_of and group_of return the row's Statement or
 * Group, or an empty one of that kind when the row holds the other. That lets all_lines and the
 * count checks treat every row alike without branching on its kind.
 */
#include "dsm5/criteria.h"

#include <gtest/gtest.h>

namespace aud {
namespace {

// Lines per wording part: statement text, group heading (0 or 1), and the group's two items. Each
// row has either text alone or the other three.
struct LineCounts {
    std::size_t text, heading, item_a, item_b;
};

// Console line counts of each criterion's wording.
constexpr LineCounts expected_lines[criterion_count] = {
    {2, 0, 0, 0}, {2, 0, 0, 0}, {2, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}, {2, 0, 0, 0},
    {2, 0, 0, 0}, {1, 0, 0, 0}, {3, 0, 0, 0}, {0, 1, 2, 2}, {0, 1, 1, 2},
};

// Returned for rows of the other kind, these wordings have line_count zero and an empty heading,
// as the expected zeros below need.
const Statement no_statement{};
const Group no_group{};

const Statement& statement_of(const Criterion& c)
{
    const auto* statement = std::get_if<Statement>(&c.kind);
    return statement != nullptr ? *statement : no_statement;
}

const Group& group_of(const Criterion& c)
{
    const auto* group = std::get_if<Group>(&c.kind);
    return group != nullptr ? *group : no_group;
}

std::vector<std::string_view> all_lines(const Criterion& c)
{
    std::vector<std::string_view> lines;
    for (const Wording* w : {&statement_of(c).text, &group_of(c).item_a, &group_of(c).item_b}) {
        // Only the first line_count entries of console_lines are lines of the wording.
        lines.insert(lines.end(), w->console_lines.begin(), w->console_lines.begin() + static_cast<long>(w->line_count));
    }
    if (!group_of(c).heading.empty()) {
        lines.push_back(group_of(c).heading);
    }
    return lines;
}

TEST(CriterionTable, RowsAreInOrderWithTheirConsoleLineCounts)
{
    for (std::size_t i = 0; i < criterion_count; ++i) {
        const Criterion& c = criterion_table()[i];
        SCOPED_TRACE(c.number);
        EXPECT_EQ(c.number, static_cast<int>(i) + 1);
        // Rows 1 to 9 are single statements and rows 10 and 11 are groups, matching the expected
        // counts.
        EXPECT_EQ(std::holds_alternative<Statement>(c.kind), i < 9);
        EXPECT_EQ(statement_of(c).text.line_count, expected_lines[i].text);
        // The heading is one string, so it counts as one line when it is not empty.
        EXPECT_EQ(group_of(c).heading.empty() ? 0u : 1u, expected_lines[i].heading);
        EXPECT_EQ(group_of(c).item_a.line_count, expected_lines[i].item_a);
        EXPECT_EQ(group_of(c).item_b.line_count, expected_lines[i].item_b);
    }
}

TEST(CriterionTable, NoLineIsEmptyOrStartsOrEndsWithASpace)
{
    for (const Criterion& c : criterion_table()) {
        for (std::string_view line : all_lines(c)) {
            SCOPED_TRACE(line);
            ASSERT_FALSE(line.empty());
            EXPECT_NE(line.front(), ' ');
            EXPECT_NE(line.back(), ' ');
            // Each entry is exactly one console line, so it may hold no tab or newline.
            EXPECT_EQ(line.find_first_of("\t\n"), std::string_view::npos);
        }
    }
}

TEST(CriterionTable, GroupsCarryTheLeadInAndWithdrawalHasNoCrossReference)
{
    // "Tolerance" has 9 characters, so the heading must begin with that word.
    EXPECT_EQ(group_of(criterion_table()[9]).heading.substr(0, 9), "Tolerance");
    EXPECT_EQ(group_of(criterion_table()[10]).heading.substr(0, 10), "Withdrawal");
    for (std::size_t i : {9u, 10u}) {
        EXPECT_NE(group_of(criterion_table()[i]).heading.find("either of the following"), std::string_view::npos);
    }
    const std::string item_a = group_of(criterion_table()[10]).item_a.single_line();
    EXPECT_NE(item_a.find("withdrawal syndrome"), std::string::npos);
    // The withdrawal item must stand on its own wording, with no reference to other criteria.
    EXPECT_EQ(item_a.find("refer"), std::string::npos);
    EXPECT_EQ(item_a.find("Criteria"), std::string::npos);
}

TEST(Wording, SingleLineJoinsTheConsoleLinesWithOneSpace)
{
    EXPECT_EQ(Wording("one").single_line(), "one");
    // Three console lines become "one two three four.", each joined by a single space.
    EXPECT_EQ(Wording("one two", "three", "four.").single_line(), "one two three four.");
}

}  // namespace
}  // namespace aud
